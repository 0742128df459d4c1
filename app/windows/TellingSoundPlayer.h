#pragma once

#include "SoundPlayer.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace tonewick {

// Our tones, wrapped: whoever listens is told which string plays before the
// play blocks, and when it has ended, so that it never takes our own tone
// for the string.
class TellingSoundPlayer : public SoundPlayer {
public:
    explicit TellingSoundPlayer(SoundPlayer& inner) : inner_(inner) {}

    // The four tone files by string index, as the controller names them.
    std::array<std::string, 4> toneFiles;
    // The string's index, or -1 for a file not among them.
    std::function<void(int)> playing;
    std::function<void()> played;

    void play(const std::string& path) override
    {
        const auto at = std::find(toneFiles.begin(), toneFiles.end(), path);
        if (playing)
            playing(at == toneFiles.end() ? -1 : static_cast<int>(at - toneFiles.begin()));
        inner_.play(path);
        if (played)
            played();
    }

private:
    SoundPlayer& inner_;
};

} // namespace tonewick
