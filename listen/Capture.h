#pragma once

// What listening needs of a sound device, for both platforms: it opens,
// hands on blocks of samples, or fails. ALSA's capture and waveIn implement
// it; the program's main gives one to the listening core. Standard C++ only.

#include "Faults.h"

#include <chrono>
#include <span>
#include <string>

namespace tonewick::listen {

using TimePoint = std::chrono::steady_clock::time_point;

// What a device tells, on the thread where its sound is read (its own on
// Linux, the window's on Windows), one call at a time, never after
// Capture::stop has returned.
class CaptureEvents {
public:
    virtual ~CaptureEvents() = default;

    // The device listens at `rate` Hz. False: the rate will not do, and the
    // device is closed and opened again later, as after a failure.
    virtual bool opened(unsigned rate) = 0;

    enum class Next {
        Gather, // the next samples may wait, gathered
        AtOnce, // a sound has just begun: the next samples as soon as they come
        Reopen, // the device is stuck: closed, and opened again later
    };
    // Mono samples in [-1, 1], valid during the call, the last of them read
    // at `end`. While the device is open a block comes at least every
    // kQuietBlockEvery, empty when no sound came: so a device that stops is
    // noticed.
    virtual Next block(std::span<const float> samples, TimePoint end) = 0;

    // The device cannot be listened to, or has failed; `words` are the
    // sound system's own. It is opened again after kRetryEvery where the
    // fault's row says so.
    virtual void failed(Fault kind, const std::string& words) = 0;
};

inline constexpr std::chrono::milliseconds kQuietBlockEvery{250};

class Capture {
public:
    virtual ~Capture() = default;

    // Starts listening and keeps at it, telling `events`, until stop().
    // False when it cannot even start (no thread for it): nothing is told
    // then, and *kind and *words say why.
    virtual bool start(CaptureEvents& events, Fault* kind, std::string* words) = 0;
    // No event comes after this returns.
    virtual void stop() = 0;
    // Our own tone plays or has ended: a device that would overflow while
    // the window's thread is held may stop hearing meanwhile.
    virtual void ourTone(bool playing) { (void)playing; }
};

} // namespace tonewick::listen
