#pragma once

#include <memory>
#include <string>

namespace tonewick {

// One playback stream of a sound device, in the terms of ALSA's PCM calls
// (errors are negative errno values, as ALSA returns them). The seam between
// the sound facility and ALSA, so that devices that hang, stall or vanish can
// be played against in tests.
class Pcm {
public:
    enum class State { Prepared, Running, Underrun, Suspended, Disconnected, Other };

    virtual ~Pcm() = default;

    // Opened non-blocking: writes return -EAGAIN instead of waiting. The
    // open itself may still block inside a plugin.
    virtual int open(const char* device) = 0;
    // Interleaved float samples, with latency the most the device holds ahead.
    virtual int configure(int rate, int channels, unsigned latencyMicroseconds) = 0;
    // Frames taken, or a negative error.
    virtual long write(const float* samples, unsigned long frames) = 0;
    // Waits up to timeoutMs for room: above 0 ready, 0 timed out, below 0 an error.
    virtual int wait(int timeoutMs) = 0;
    virtual State state() = 0;
    // Frames written but not yet heard.
    virtual int delay(long& frames) = 0;
    // Frames written that the device has not yet taken out of its buffer, by
    // its own pointer, or a negative error. Not estimated from the clock, as
    // delay() may be: PulseAudio's plugin counts a suspended sink's delay
    // down all the same.
    virtual long queued() = 0;
    virtual int start() = 0;
    // Picks up after an underrun; negative when the stream cannot go on.
    virtual int recover(int error) = 0;
    // Drops what is queued and closes; does nothing when not open.
    virtual void close() = 0;
    // Whether the end of the sound shows as the stream running dry, as
    // through PulseAudio's plugin: silence after the sound would hide it.
    virtual bool showsEndByRunningDry() = 0;
    // What the library itself said of the last failed open, which may name
    // the cause (a plugin that could not be loaded); empty when nothing.
    virtual std::string problem() const { return {}; }
};

// The real thing: ALSA's PCM API. Null when ALSA's library cannot be loaded.
std::unique_ptr<Pcm> makeAlsaPcm();

} // namespace tonewick
