#pragma once

// For the sound tests: small WAV files made with libsndfile, libsndfile's own
// decode of them to compare against, ToneSource's decode, and byte and memory
// helpers.

#include "ToneSource.h"

#include <sndfile.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tonewick::testing {

// A tone with a different pitch on each channel, so that swapped or dropped
// channels show. Returns false when libsndfile cannot write that format.
inline bool writeTone(const QString& path, int format, int channels, int rate, double seconds, double amplitude = 0.5)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<float>(
                amplitude * std::sin(2 * std::numbers::pi * (440.0 + 110.0 * c) * i / rate));
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// The whole of a file as libsndfile decodes it to float, limited to [-1, 1].
inline std::vector<float> decodeAll(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples;
    std::vector<float> block(4096 * info.channels);
    sf_count_t got;
    while ((got = sf_readf_float(file, block.data(), 4096)) > 0)
        samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    for (float& s : samples)
        s = std::clamp(s, -1.0f, 1.0f);
    return samples;
}

// Every sample a source yields, block by block as play reads them.
inline std::vector<float> readAll(ToneSource& source)
{
    std::vector<float> all;
    std::vector<float> block(ToneSource::blockFrames * source.channels());
    while (const std::size_t frames = source.read(block))
        all.insert(all.end(), block.begin(), block.begin() + frames * source.channels());
    return all;
}

// This process's peak resident memory, to show that a file's claimed size is
// never held at once.
inline long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes value little-endian over size bytes at at, as WAV headers hold it.
inline void putLe(QByteArray& data, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        data[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace tonewick::testing
