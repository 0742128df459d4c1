/*
 * Measures the pitch of each string's tone file, keeps equal temperament where that fails, and
 * gathers the failures into one notice. measureToneFolder does this for a folder, prints the
 * notice and returns only the frequencies.
 */
#include "ToneTargets.h"

#include "PitchDetector.h"

#include <cstdio>

namespace tonewick::strings {

ToneTargets measureToneTargets(const std::array<std::string, kCount>& paths, const ReadMono& read)
{
    ToneTargets targets;
    targets.hz = equalTempered();
    std::string unread, unclear, strings;
    for (int i = 0; i < kCount; ++i) {
        const auto sound = read(paths[i]);
        const auto hz = sound ? pitch::measurePitch(sound->samples, sound->rate) : std::nullopt;
        if (hz) {
            targets.hz[i] = *hz;
            targets.measured[i] = true;
            continue;
        }
        // An empty sound means the file was not read; otherwise it was read but gave no pitch.
        // strings collects both kinds, so when it is empty nothing fell back.
        std::string& list = sound ? unclear : unread;
        list += (list.empty() ? "" : ", ") + paths[i];
        strings += (strings.empty() ? "" : ", ") + std::string(name(i));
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

Targets measureToneFolder(const std::string& folder, const ReadMono& read, std::string_view program)
{
    const ToneTargets t = measureToneTargets(toneFiles(folder), read);
    // A string_view need not end in a null character, hence the explicit length.
    if (!t.notice.empty())
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), t.notice.c_str());
    return t.hz;
}

} // namespace tonewick::strings
