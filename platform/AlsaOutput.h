#pragma once

#include "Clock.h"
#include "Pcm.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace tonewick {

// One playback stream that never waits past a deadline: a device that stops
// taking samples (a suspended sink, a stuck sound server) blocks ALSA's own
// blocking write and drain for good. Open and close have no deadline here;
// the player runs them where it need not wait for them.
class AlsaOutput {
public:
    using time_point = Clock::time_point;

    // Lost: the device was suspended or went away in the middle of the sound.
    enum class Result { Done, Stalled, Lost, Failed };

    AlsaOutput(Pcm& pcm, Clock& clock) : pcm_(pcm), clock_(clock) {}
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    // Both return 0 or a negative error code for snd_strerror.
    int open(const char* device) { return pcm_.open(device); }
    // ALSA's conversion layer adapts rate and channels where the device
    // needs it.
    int configure(int rate, int channels);

    // Hands every frame of interleaved samples to the device, waiting for room.
    Result write(std::span<const float> samples, time_point deadline);
    // Waits until everything written has been heard.
    Result finish(time_point deadline);

    // How much the device holds ahead: half a second, so that a loaded
    // machine that starves this thread for a few hundred milliseconds
    // cannot leave the device short mid-sound (an underrun, heard as the
    // sound in two pieces). finish() follows the device's own count of what
    // is unheard, so the end is caught as closely as with a short buffer.
    // Not more: a stopped device shows only by taking no more samples, as
    // PulseAudio's plugin goes on counting a suspended sink's samples down.
    static constexpr unsigned bufferMicroseconds = 500000;

private:
    // Silence queued after a sound, to push out a last part quantum.
    static constexpr unsigned silenceMicroseconds = 100000;
    // How long a count of unheard frames may stand still past the time it
    // claims, once the device has taken the whole sound, before it is
    // taken for stale.
    static constexpr std::chrono::milliseconds staleCountMargin{100};

    // What an error from the device means for the play.
    Result failure(int error) const;
    // Waits until the stream has run for as long as its frames last.
    Result waitOutLength(time_point deadline);
    int millisecondsUntil(time_point deadline);

    Pcm& pcm_;
    Clock& clock_;
    int rate_ = 0;
    int channels_ = 0;
    // When the device could first have started playing, and what it was
    // given: no sound ends before the first plus the length of the second.
    time_point started_{};
    std::int64_t frames_ = 0;
};

} // namespace tonewick
