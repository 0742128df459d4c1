#pragma once

// What ALSA's file plugin recorded of a play, against the tone file played.

#include "Bytes.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace played {

// ~/.asoundrc for a HOME whose default device writes 16-bit mono at 44.1 kHz,
// the tones' own format, raw into `file` instead of a sound card.
inline QByteArray asoundrc(const QByteArray& file)
{
    return "pcm.!default {\n"
           "    type plug\n"
           "    slave { pcm \"tonewick_tap\" format S16_LE channels 1 rate 44100 }\n"
           "}\n"
           "pcm.tonewick_tap {\n"
           "    type file\n"
           "    slave.pcm \"null\"\n"
           "    file \""
        + file
        + "\"\n"
          "    format \"raw\"\n"
          "}\n";
}

// The samples of a WAV file's data chunk.
inline QByteArray toneData(const QByteArray& wav)
{
    const qsizetype data = wav.indexOf("data");
    return data > 0 ? wav.mid(data + 8) : QByteArray();
}

// 16-bit samples without the silence around them, which is the device's.
inline std::vector<int> samples(const QByteArray& bytes)
{
    std::vector<int> s;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(std::int16_t(tonewick::bytes::readLe(bytes.constData() + i, 2)));
    while (!s.empty() && s.back() == 0)
        s.pop_back();
    const auto first = std::find_if(s.begin(), s.end(), [](int v) { return v != 0; });
    s.erase(s.begin(), first);
    return s;
}

// Empty when the recording is the tone whole, to one step of rounding
// between the player's float and 16 bits; else what differs.
inline QString differences(const QByteArray& recorded, const QByteArray& wav)
{
    const std::vector<int> want = samples(toneData(wav)), got = samples(recorded);
    if (want.empty())
        return QStringLiteral("the tone file holds no samples");
    if (got.size() != want.size())
        return QString("played %1 samples of the tone's %2").arg(got.size()).arg(want.size());
    int worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]));
    return worst <= 1 ? QString() : QString("samples differ by up to %1").arg(worst);
}

} // namespace played
