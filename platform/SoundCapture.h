#pragma once

#include "Capture.h"
#include "CapturePcm.h"
#include "Clock.h"

#include <functional>
#include <memory>
#include <string>

namespace tonewick {

// Listens to ALSA's "default" capture device, 48 kHz mono where it offers
// that, and hands on what it hears as mono blocks: all that came since the
// last wake-up.
//
// All device work runs on a thread of its own, where the events are told: a
// sound server that stops answering holds ALSA's open, drop and close for
// half a minute or more, and the windows must never wait for it. A device
// that fails is told, then tried again as the listening core's table says.
class SoundCapture : public listen::Capture {
public:
    using PcmMaker = std::function<std::unique_ptr<CapturePcm>()>;
    // Runs the device's work on a new thread; throws std::system_error when
    // none can be made.
    using ThreadMaker = std::function<void(std::function<void()>)>;

    struct Timing {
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

    // ALSA's default device.
    SoundCapture();
    SoundCapture(PcmMaker makePcm, std::shared_ptr<Clock> clock, Timing timing, ThreadMaker makeThread = {});
    ~SoundCapture() override;

    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    bool start(listen::CaptureEvents& events, listen::Fault* kind, std::string* words) override;
    // Waits a moment for the device to close, never longer: a device stuck
    // in the sound server is left to its thread, which tells nothing more.
    void stop() override;

    struct Shared;

private:
    PcmMaker makePcm_;
    std::shared_ptr<Clock> clock_;
    Timing timing_;
    ThreadMaker makeThread_;
    std::shared_ptr<Shared> shared_;
};

} // namespace tonewick
