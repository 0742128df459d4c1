#pragma once

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tonewick {

// One playback stream on an ALSA device that never waits past a deadline:
// a device that stops taking samples (a suspended sink, a stuck sound
// server) blocks ALSA's own blocking write and drain for good.
class AlsaOutput {
public:
    using Clock = std::chrono::steady_clock;

    enum class Result { Done, Stalled, Failed };

    AlsaOutput() = default;
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;
    // Drops whatever is still queued.
    ~AlsaOutput();

    // Both return 0 or a negative error code for snd_strerror.
    int open(const char* device);
    // Interleaved float samples; ALSA's conversion layer adapts rate and
    // channels where the device needs it.
    int configure(int rate, int channels);

    // Hands every frame of samples to the device, waiting for room.
    Result write(std::span<const float> samples, Clock::time_point deadline);
    // Waits until everything written has been heard.
    Result finish(Clock::time_point deadline);

private:
    // How much the device holds ahead: short, so that finish() returns close
    // to the sound's real end.
    static constexpr unsigned latencyMicroseconds = 100000;

    // Waits until the stream has run for as long as its frames last.
    Result waitOutLength(Clock::time_point deadline) const;

    snd_pcm_t* pcm_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    // When the device could first have started playing, and what it was
    // given: no sound ends before the first plus the length of the second.
    Clock::time_point started_{};
    std::int64_t frames_ = 0;
};

} // namespace tonewick
