#include "ToneTargets.h"

#include "PitchDetector.h"

namespace tonewick {

ToneTargets measureToneTargets(const std::array<std::string, 4>& paths)
{
    ToneTargets targets;
    targets.hz = pitch::equalTempered();
    std::string unread, unclear, strings;
    for (int i = 0; i < 4; ++i) {
        const auto sound = readMono(paths[i]);
        const auto hz = sound ? pitch::measurePitch(sound->samples, sound->rate) : std::nullopt;
        if (hz) {
            targets.hz[i] = *hz;
            targets.measured[i] = true;
            continue;
        }
        std::string& list = sound ? unclear : unread;
        list += (list.empty() ? "" : ", ") + paths[i];
        strings += (strings.empty() ? "" : ", ") + std::string(pitch::stringName(i));
    }
    if (strings.empty())
        return targets;
    std::string& notice = targets.notice;
    if (!unread.empty())
        notice = "cannot read " + unread;
    if (!unclear.empty())
        notice += (notice.empty() ? "" : "; ") + std::string("no clear pitch in ") + unclear;
    notice += ": " + strings + " listened for at equal temperament, A4 = 440 Hz";
    return targets;
}

} // namespace tonewick
