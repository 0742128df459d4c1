#pragma once

#include <string>

namespace tonewick {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Plays the sound file at path and returns only once it has finished.
    // A file that cannot be played gives a default sound instead; nothing is
    // reported back.
    virtual void play(const std::string& path) = 0;
};

} // namespace tonewick
