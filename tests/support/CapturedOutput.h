#pragma once

// ALSA's "default" device made the file plugin, through an .asoundrc in a
// test-owned HOME: what play hands to the device lands in a file as raw
// floats, to be compared sample for sample.

#include "ToneSource.h"
#include "WavFixtures.h"

#include <alsa/asoundlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstring>
#include <vector>

namespace tonewick::testing {

// Gives home (which must exist) an .asoundrc whose default device writes to
// captured.
inline bool writeCaptureConfig(const QString& home, const QString& captured)
{
    return writeFile(home + "/.asoundrc",
                     QStringLiteral("pcm.!default {\n"
                                    "    type file\n"
                                    "    slave.pcm \"null\"\n"
                                    "    file \"%1\"\n"
                                    "    format \"raw\"\n"
                                    "}\n")
                         .arg(captured)
                         .toUtf8());
}

// Points this process's default device at captured, with home as HOME.
// Returns why not, or an empty string. Must come before the first ALSA call,
// which reads the configuration for good.
inline QString captureDefaultDevice(const QString& home, const QString& captured)
{
    if (!QDir().mkpath(home) || !writeCaptureConfig(home, captured))
        return QStringLiteral("cannot write %1/.asoundrc").arg(home);
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("ALSA_CONFIG_PATH");

    snd_pcm_t* pcm = nullptr;
    if (const int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK))
        return QStringLiteral("cannot open ALSA's default device: %1").arg(snd_strerror(error));
    const snd_pcm_type_t type = snd_pcm_type(pcm);
    snd_pcm_close(pcm);
    return type == SND_PCM_TYPE_FILE ? QString()
                                     : QStringLiteral("ALSA's default device is not the test's file plugin");
}

// The samples the file plugin wrote to captured.
inline std::vector<float> capturedSamples(const QString& captured)
{
    const QByteArray raw = readFile(captured);
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// What play hands to the device for a file it cannot play.
inline std::vector<float> defaultSoundSamples()
{
    return readAll(*ToneSource::defaultSound());
}

} // namespace tonewick::testing
