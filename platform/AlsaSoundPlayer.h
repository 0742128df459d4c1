#pragma once

#include "Clock.h"
#include "Pcm.h"
#include "SoundPlayer.h"

#include <functional>
#include <memory>
#include <string>

namespace tonewick {

// Plays sound files through ALSA's "default" device and returns once the
// sound has finished: the synchronous sound call the controller relies on.
//
// A play never blocks for longer than the sound's length plus 2 s, whatever
// the device does. ALSA has no time limit on opening, configuring or closing
// a device, and a sound server that stops answering holds those calls for
// half a minute or more; so each play's device work runs on a thread of its
// own, and a play whose attempt overruns returns and leaves it behind. While
// an abandoned attempt is still stuck, later plays return at once, silently:
// the stall was told when it began.
class AlsaSoundPlayer : public SoundPlayer {
public:
    // Null when there is no sound library to play through: a play then
    // returns at once, said once where the library failed.
    using PcmMaker = std::function<std::unique_ptr<Pcm>()>;

    // ALSA's default device and the machine's clock.
    AlsaSoundPlayer();
    // The clock is shared with the device work of each play, which may
    // outlive the player.
    AlsaSoundPlayer(PcmMaker makePcm, std::shared_ptr<Clock> clock);
    // Waits for nothing: an attempt stuck in the device owns all it uses,
    // the clock included, and is left to the end of the process.
    ~AlsaSoundPlayer() override;

    AlsaSoundPlayer(const AlsaSoundPlayer&) = delete;
    AlsaSoundPlayer& operator=(const AlsaSoundPlayer&) = delete;

    void play(const std::string& path) override;

    // Shared between a play and the thread that does its device work.
    struct Attempt;

private:
    PcmMaker makePcm_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Attempt> last_;
    // Each trouble is told once until a play succeeds again: the window
    // plays again and again, and a line per play would bury the first one.
    bool saidNoDevice_ = false;
    bool saidNoThread_ = false;
    bool saidStalled_ = false;
    bool saidStuck_ = false;
    bool saidLost_ = false;
    bool saidFailed_ = false;
};

} // namespace tonewick
