#pragma once

#include "SoundPlayer.h"

#include <string>

namespace tonewick {

// The system's own sound call, sndPlaySoundW with flags 0: synchronous, and
// the default sound stands in for a file it cannot play.
class SystemSoundPlayer : public SoundPlayer {
public:
    void play(const std::string& path) override;
};

// The path as the sound call can open it: Windows separators, and where the
// path is too long for MAX_PATH or has a character the ANSI code page lacks,
// the file's short (8.3) name.
std::wstring soundCallPath(const std::string& utf8Path);

} // namespace tonewick
