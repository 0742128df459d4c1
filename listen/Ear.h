#pragma once

// Hears the string where the sound is captured, on the capture's own thread:
// runs the detector there and passes on only what the window shows, so that
// a quiet room never wakes the window. Standard C++ only.

#include "ListenModel.h"
#include "PitchDetector.h"

#include <atomic>
#include <limits>
#include <optional>
#include <span>

namespace tonewick::listen {

class Ear {
public:
    // What ListenModel::reading takes: a pitch in Hz, or none.
    using Reading = std::optional<double>;

    // The window's thread. Our own tone starts: nothing is heard until
    // hearFrom() says from when (the tone's end and its echo).
    void deafen();
    void hearFrom(TimePoint from);

    // The capture's thread: mono samples of a block whose last was read at
    // `end`. The reading to pass on, where the window needs one: every
    // pitch, and "none" once after a pitch. Blocks from before hearFrom() are
    // our own tone; what follows them is a new sound.
    std::optional<Reading> heard(std::span<const float> samples, unsigned rate, TimePoint end);

    // The capture's thread: a string was just plucked and gives no reading
    // yet, so its next audio is worth having at once rather than gathered.
    bool settling() const;

    // The capture's thread: the sound broke off (the device failed, or is
    // back); what follows is a new sound.
    void restart();

private:
    static constexpr TimePoint::rep kNever = std::numeric_limits<TimePoint::rep>::max();

    std::atomic<TimePoint::rep> from_{std::numeric_limits<TimePoint::rep>::min()};
    std::atomic<unsigned> deafenings_{0};

    // The capture's thread only.
    std::optional<pitch::PitchDetector> detector_;
    unsigned seenDeafenings_ = 0;
    bool passedPitch_ = false;
};

} // namespace tonewick::listen
