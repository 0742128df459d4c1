#pragma once

// Hears the fundamental of a plucked string in captured audio. Standard C++
// only: no toolkit, no sound library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tonewick::pitch {

// Readings lie in this range: mains hum (50, 60 Hz) and its first harmonics
// below it are never a reading.
inline constexpr double kLowestHz = 100.0;
inline constexpr double kHighestHz = 1200.0;

class PitchDetector {
public:
    // sampleRate: 8000 to 192000 frames a second (at any other it gives no
    // reading). Holds no buffers and does no work until the first feed.
    explicit PitchDetector(double sampleRate);
    ~PitchDetector();
    PitchDetector(PitchDetector&&) noexcept;
    PitchDetector& operator=(PitchDetector&&) noexcept;

    // Takes the next mono samples in [-1, 1], a block of any size, as they
    // were captured, and gives the fundamental of the newest audio in Hz, or
    // nothing: silence, noise, hum, or a sound not yet sure.
    std::optional<double> feed(std::span<const float> samples);

    // A sound began lately, within the longest window, and gives no reading
    // yet: more of it soon gives the earliest reading.
    bool settling() const;

    // Forgets everything heard: what follows is a new sound (after our own
    // tone has played, say).
    void reset();

    double sampleRate() const;

    // Frames fed since the first feed (or reset) up to the end of the audio
    // that the latest analysis used: the time of the reading feed returns.
    // Analyses run every 10 ms of audio, whatever the block size.
    std::int64_t readingEnd() const;
    // Where the audio of that analysis began, likewise: a reading covers
    // readingStart() to readingEnd(), at most 120 ms, or up to 0.96 s while
    // it follows a string deep in noise.
    std::int64_t readingStart() const;

private:
    struct State;
    double rate_;
    std::unique_ptr<State> state_;
};

// The pitch of a whole recording, a tone file's say; nothing where it has no
// clear pitch.
std::optional<double> measurePitch(std::span<const float> samples, double sampleRate);

} // namespace tonewick::pitch
