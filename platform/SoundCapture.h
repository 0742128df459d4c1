#pragma once

#include "CapturePcm.h"
#include "Clock.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tonewick {

// Listens to ALSA's "default" capture device, 48 kHz mono where it offers
// that, and hands on what it hears as mono blocks: all that came since the
// last wake-up.
//
// All device work runs on a thread of its own: a sound server that stops
// answering holds ALSA's open, drop and close for half a minute or more,
// and the windows must never wait for it. A device that fails or vanishes
// is said once, then tried again every second until it is back.
class SoundCapture {
public:
    using PcmMaker = std::function<std::unique_ptr<CapturePcm>()>;

    // Called on the capture thread, one at a time, never after the
    // destructor has returned.
    struct Listener {
        // Mono samples in [-1, 1], valid during the call, and the moment the
        // last of them was read. Returns whether the next are wanted as soon
        // as they come (a sound has just begun) rather than gathered.
        std::function<bool(std::span<const float> samples, unsigned rate, Clock::time_point end)> audio;
        // One plain line: the device cannot be listened to, or has gone.
        std::function<void(const std::string& line)> fault;
        // Listening again after a fault.
        std::function<void()> back;
    };

    struct Timing {
        int retryMs = 1000;   // between attempts to open a failed device
        int stalledMs = 3000; // a device that sends nothing for this long has stopped
        // 50 ms at 48 kHz, the largest piece PulseAudio sends here. Each
        // wake-up reads all there is, never a set block: a piece left
        // part-read is held by libpulse, whose teardown then deadlocks if the
        // server is killed (its thread waits for the piece, the reader for
        // its lock).
        int periodFrames = 2400;
        // Audio is gathered this long between wake-ups, unless the listener
        // wants it at once: the reader and the window wake half as often as
        // at the pieces' pace, and a pluck's first reading still comes as
        // early as the pieces allow.
        int gatherMs = 100;
    };

    // Starts listening to ALSA's default device at once.
    explicit SoundCapture(Listener listener);
    SoundCapture(Listener listener, PcmMaker makePcm, std::shared_ptr<Clock> clock, Timing timing);
    // Stops listening. Waits a moment for the device to close, never longer:
    // a device stuck in the sound server is left to its thread.
    ~SoundCapture();

    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // While set, what is captured is thrown away (our own tone is playing);
    // an overrun then is expected.
    void setDiscarding(bool discarding);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace tonewick
