#pragma once

// Hears the four strings at once, as a strum sounds them: for each string its
// fundamental, or nothing where it does not sound. It knows the four targets,
// so it measures four known neighbourhoods rather than guessing notes.
// Standard C++ only: no toolkit, no sound library.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tonewick::pitch {

// A string read this far from its target is not that string.
inline constexpr double kStrumReadCents = 50;
// Strings that sound within this of the loudest make a strum; quieter ones
// ring in sympathy with the plucked string.
inline constexpr double kStrumLevelDb = -24;

class StrumDetector {
public:
    // By string index (A, E, C, G): strings::Targets, which this library,
    // beneath the strings' facts, does not include.
    using Targets = std::array<double, 4>;
    using Readings = std::array<std::optional<double>, 4>;

    // targets: the four strings' (the tone files' pitches); sampleRate 8000 to 192000 frames
    // a second (at any other it reads nothing). Chooses here, from the
    // targets, the partial each string is measured at; holds no buffers and
    // does no work until the first feed.
    StrumDetector(const Targets& targets, double sampleRate);
    ~StrumDetector();
    StrumDetector(StrumDetector&&) noexcept;
    StrumDetector& operator=(StrumDetector&&) noexcept;

    // Takes the next mono samples in [-1, 1], a block of any size, and gives
    // each string's fundamental in Hz for the newest audio, or nothing: the
    // string is damped, not plucked, drowned, or not yet sure.
    const Readings& feed(std::span<const float> samples);

    // Each read string's level in dB against the loudest string heard in the
    // latest analysis, read or not yet sure (0 for that one); nothing for a
    // string not read.
    std::array<std::optional<double>, 4> levels() const;

    // Two or more strings sound together, each within kStrumLevelDb of the
    // loudest: a strum, not one pluck with the others ringing in sympathy.
    bool strum() const;

    // Forgets everything heard.
    void reset();

    double sampleRate() const;
    const Targets& targets() const;

    // The partial each string is measured at (1 is the fundamental): the
    // lowest that no other string's partial lies near.
    int measuredPartial(int string) const;

    // The stretch of input frames, since the first feed (or reset), that the
    // latest analysis used. Analyses run every 10 ms of audio.
    std::int64_t readingStart() const;
    std::int64_t readingEnd() const;

private:
    struct State;
    Targets targets_;
    double rate_;
    std::array<int, 4> partial_{};
    // shadow_[i][j]: the partial of string j that lies on string i's
    // measured one, where no clear partial was found; 0 for none.
    std::array<std::array<int, 4>, 4> shadow_{};
    Readings readings_{};
    std::unique_ptr<State> state_;
};

} // namespace tonewick::pitch
