#pragma once

#include <string>

namespace tonewick {

// One capture stream of a sound device, in the terms of ALSA's PCM calls
// (errors are negative errno values). The seam between listening and ALSA,
// so that devices that refuse, stall or vanish can be listened to in tests.
class CapturePcm {
public:
    virtual ~CapturePcm() = default;

    // Opened non-blocking: reads return -EAGAIN instead of waiting. The open
    // itself may still block inside a plugin.
    virtual int open(const char* device) = 0;
    // Float samples, interleaved. Asks for rate and channels and gets the
    // nearest the device offers, written back; periodFrames is how many
    // frames each wake-up brings.
    virtual int configure(unsigned& rate, unsigned& channels, unsigned periodFrames) = 0;
    virtual int start() = 0;
    // Waits up to timeoutMs for samples: above 0 ready, 0 timed out, below 0
    // an error.
    virtual int wait(int timeoutMs) = 0;
    // All there is, up to frames frames; -EAGAIN while less than a period is
    // there; or an error.
    virtual long read(float* samples, unsigned long frames) = 0;
    // Picks up after an overrun; negative when the stream cannot go on.
    virtual int recover(int error) = 0;
    // Does nothing when not open.
    virtual void close() = 0;
    // What the library itself said of the last failed open; may be empty.
    virtual std::string problem() const { return {}; }
};

} // namespace tonewick
