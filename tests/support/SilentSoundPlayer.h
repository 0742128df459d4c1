#pragma once

// A sound output that plays nothing, for window tests that do not listen.

#include "SoundPlayer.h"

#include <string>

namespace tonewick::testing {

class SilentSoundPlayer : public SoundPlayer {
public:
    void play(const std::string&) override {}
};

} // namespace tonewick::testing
