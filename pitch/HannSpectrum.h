#pragma once

// The exact peak of a Hann-windowed spectrum near a guess. Rather than an
// FFT's bins and an interpolation between them (whose bias is a fraction of
// a bin, tens of cents on a short window), the windowed transform and its
// first two derivatives are evaluated at the frequency itself, and Newton's
// method climbs to the top of the peak.

#include <optional>
#include <span>
#include <vector>

namespace tonewick::pitch {

struct Peak {
    double hz;
    // The amplitude of a sinusoid that would make this peak.
    double amplitude;
};

class HannSpectrum {
public:
    // Windows x (its weighted mean taken off, so that DC leaks nothing).
    // Reuses its storage from one call to the next.
    void assign(std::span<const double> x, double sampleRate);

    // The amplitude at hz.
    double amplitudeAt(double hz) const;
    // The same at each of hz, into amplitudes: four at once cost one.
    void amplitudesAt(std::span<const double> hz, std::span<double> amplitudes) const;

    // The highest point of the peak within searchHz of guessHz; nothing
    // where the spectrum has no peak there.
    std::optional<Peak> peakNear(double guessHz, double searchHz) const;

    std::size_t size() const { return windowed_.size(); }

private:
    struct Value;
    Value evaluate(double omega) const;
    // |X|^2 at each of omegas, into power.
    void powers(std::span<const double> omegas, std::span<double> power) const;

    std::vector<double> windowed_;
    // The windowed samples weighted by their distance from the centre, and
    // by its square: the derivatives' sums.
    std::vector<double> once_, twice_;
    double rate_ = 1;
    double windowSum_ = 1;
};

} // namespace tonewick::pitch
