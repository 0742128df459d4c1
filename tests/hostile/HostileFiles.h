#pragma once

// Tone files that anyone able to write to the program's folder could leave
// there, and what play must make of each: the default sound, or the part of
// the file that decodes. Shared by the sound-facility and whole-program
// tests, so both face the same table.

#include "WavFixtures.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace tonewick::testing {

enum class Expect {
    DefaultSound,
    // The first `frames` frames of the reference tone.
    DecodablePart,
    // A genuinely long sound: it plays on, streamed, for as long as it lasts.
    PlaysOn,
};

struct HostileFile {
    const char* name;
    Expect expect;
    std::int64_t frames;
    // Makes the file at path; may leave helpers beside it (path + ".*").
    std::function<bool(const QString& path)> make;
};

// The reference tone the damaged files start from.
constexpr int referenceChannels = 2;
constexpr int referenceRate = 48000;
constexpr std::int64_t referenceFrames = 9600; // 0.2 s
constexpr qint64 twoGigabytes = qint64(2) << 30;

inline bool writeReferenceTone(const QString& path)
{
    return writeTone(path, SF_FORMAT_PCM_16, referenceChannels, referenceRate, double(referenceFrames) / referenceRate);
}

inline std::vector<float> referenceSamples(const QString& scratchFolder, std::int64_t frames)
{
    const QString path = scratchFolder + QStringLiteral("/reference.wav");
    if (!writeReferenceTone(path))
        return {};
    std::vector<float> all = decodeAll(path);
    all.resize(std::min<std::size_t>(all.size(), frames * referenceChannels));
    return all;
}

namespace hostile {

// The reference tone with its bytes changed by edit, which gets the offsets
// of the "fmt " chunk's body and of the "data" chunk's header.
inline bool editedTone(const QString& path, const std::function<void(QByteArray&, qsizetype fmt, qsizetype data)>& edit)
{
    if (!writeReferenceTone(path))
        return false;
    QByteArray wav = readFile(path);
    const qsizetype fmt = wav.indexOf("fmt ");
    const qsizetype data = wav.indexOf("data");
    if (fmt < 0 || data < 0)
        return false;
    edit(wav, fmt + 8, data);
    return writeFile(path, wav);
}

inline std::function<bool(const QString&)> fmtField(int offset, quint32 value, int size)
{
    return [=](const QString& path) {
        return editedTone(path,
                          [=](QByteArray& wav, qsizetype fmt, qsizetype) { putLe(wav, fmt + offset, value, size); });
    };
}

inline bool grownTo(const QString& path, qint64 size)
{
    return QFile(path).resize(size); // sparse: costs no disk
}

inline bool link(const char* target, const QString& path)
{
    return ::symlink(target, QFile::encodeName(path).constData()) == 0;
}

} // namespace hostile

inline std::vector<HostileFile> hostileFiles()
{
    using namespace hostile;
    const int frameBytes = 2 * referenceChannels;
    return {
        {"fifo", Expect::DefaultSound, 0,
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"directory", Expect::DefaultSound, 0, [](const QString& p) { return QDir().mkdir(p); }},
        {"symlink loop", Expect::DefaultSound, 0,
         [](const QString& p) {
             return link(QFile::encodeName(p + ".loop").constData(), p)
                 && link(QFile::encodeName(p).constData(), p + ".loop");
         }},
        {"link to /dev/zero", Expect::DefaultSound, 0, [](const QString& p) { return link("/dev/zero", p); }},
        {"link to /dev/urandom", Expect::DefaultSound, 0, [](const QString& p) { return link("/dev/urandom", p); }},
        {"dangling link", Expect::DefaultSound, 0, [](const QString& p) { return link("nowhere/a.wav", p); }},
        {"zero bytes", Expect::DefaultSound, 0, [](const QString& p) { return writeFile(p, {}); }},
        {"64 KB of noise", Expect::DefaultSound, 0,
         [](const QString& p) {
             std::mt19937 random(7); // fixed, so that the bytes never happen to decode
             QByteArray noise(64 * 1024, Qt::Uninitialized);
             for (char& c : noise)
                 c = static_cast<char>(random());
             return writeFile(p, noise);
         }},
        {"header only", Expect::DefaultSound, 0,
         [](const QString& p) { return writeTone(p, SF_FORMAT_PCM_16, 2, 48000, 0); }},
        {"data size larger than the file", Expect::DecodablePart, referenceFrames,
         [](const QString& p) {
             return editedTone(p,
                               [](QByteArray& wav, qsizetype, qsizetype data) { putLe(wav, data + 4, 0x7fffff00, 4); });
         }},
        {"RIFF and data sizes 0xffffffff", Expect::DecodablePart, referenceFrames,
         [](const QString& p) {
             return editedTone(p, [](QByteArray& wav, qsizetype, qsizetype data) {
                 putLe(wav, 4, 0xffffffff, 4);
                 putLe(wav, data + 4, 0xffffffff, 4);
             });
         }},
        // Once sent libsndfile's parser round in circles for good: the
        // sub-chunk's length reads as -8 and jumps back onto itself.
        {"LIST sub-chunk of length -8", Expect::DecodablePart, referenceFrames,
         [](const QString& p) {
             return editedTone(p, [](QByteArray& wav, qsizetype, qsizetype data) {
                 QByteArray list("LIST\x10\0\0\0\xff\xff\xff\xff\xf7\xff\xff\xff", 16);
                 list.append(8, '\0');
                 wav.insert(data, list);
                 putLe(wav, 4, quint32(wav.size() - 8), 4);
             });
         }},
        {"zero channels", Expect::DefaultSound, 0, fmtField(2, 0, 2)},
        {"65535 channels", Expect::DefaultSound, 0, fmtField(2, 0xffff, 2)},
        {"rate 0", Expect::DefaultSound, 0, fmtField(4, 0, 4)},
        {"rate 2^31-1", Expect::DefaultSound, 0, fmtField(4, 0x7fffffff, 4)},
        {"rate 4294967295", Expect::DefaultSound, 0, fmtField(4, 0xffffffff, 4)},
        {"cut mid-sample", Expect::DecodablePart, referenceFrames / 2,
         [=](const QString& p) {
             if (!writeReferenceTone(p))
                 return false;
             const QByteArray wav = readFile(p);
             const qsizetype data = wav.indexOf("data") + 8;
             return writeFile(p, wav.left(data + referenceFrames / 2 * frameBytes + 1));
         }},
        {"2 GB of zeros", Expect::DefaultSound, 0,
         [](const QString& p) { return writeFile(p, {}) && grownTo(p, twoGigabytes); }},
        {"2 GB: a short tone, then zeros", Expect::DecodablePart, referenceFrames,
         [](const QString& p) { return writeReferenceTone(p) && grownTo(p, twoGigabytes); }},
        {"2 GB: zero channels, data size 2 GB", Expect::DefaultSound, 0,
         [](const QString& p) {
             return editedTone(p,
                               [](QByteArray& wav, qsizetype fmt, qsizetype data) {
                                   putLe(wav, fmt + 2, 0, 2);
                                   putLe(wav, data + 4, quint32(twoGigabytes - data - 8), 4);
                               })
                 && grownTo(p, twoGigabytes);
         }},
        // A valid header over 2 GB of silence: three hours of sound at
        // 48 kHz stereo. It is no fault to play it to its end; what matters
        // is that it streams, in bounded memory.
        {"2 GB of valid PCM", Expect::PlaysOn, 0,
         [](const QString& p) {
             return editedTone(p,
                               [](QByteArray& wav, qsizetype, qsizetype data) {
                                   putLe(wav, 4, quint32(twoGigabytes - 8), 4);
                                   putLe(wav, data + 4, quint32(twoGigabytes - data - 8), 4);
                                   wav.truncate(data + 8);
                               })
                 && grownTo(p, twoGigabytes);
         }},
    };
}

} // namespace tonewick::testing
