#pragma once

#include "SoundPlayer.h"

#include <string>

namespace tonewick {

// Plays sound files through ALSA's "default" device and returns once the
// sound has finished: the synchronous sound call the controller relies on.
class AlsaSoundPlayer : public SoundPlayer {
public:
    void play(const std::string& path) override;
};

} // namespace tonewick
