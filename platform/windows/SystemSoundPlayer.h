#pragma once

#include "SoundPlayer.h"

#include <string>

namespace tonewick {

// The system's own sound call, sndPlaySoundW with flags 0: synchronous, and
// the default sound stands in for a file it cannot play. winmm, which has it,
// is loaded from the system's folder at the first play; without it, the
// player says so once and every play returns at once.
class SystemSoundPlayer : public SoundPlayer {
public:
    // Another library than winmm.dll only for a test.
    explicit SystemSoundPlayer(const wchar_t* library = L"winmm.dll");
    void play(const std::string& path) override;

private:
    using PlayCall = int __stdcall(const wchar_t*, unsigned);
    const wchar_t* library_;
    bool tried_ = false;
    PlayCall* call_ = nullptr;
};

// The path as the sound call can open it: Windows separators, and where the
// path is too long for MAX_PATH or has a character the ANSI code page lacks,
// the file's short (8.3) name.
std::wstring soundCallPath(const std::string& utf8Path);

} // namespace tonewick
