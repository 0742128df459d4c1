#include "HannSpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tonewick::pitch {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

} // namespace

struct HannSpectrum::Value {
    double power; // |X|^2
    double slope; // d|X|^2 / d omega
    double bend;  // d2|X|^2 / d omega^2
};

void HannSpectrum::assign(std::span<const double> x, double sampleRate)
{
    rate_ = sampleRate;
    const std::size_t n = x.size();
    windowed_.resize(n);
    once_.resize(n);
    twice_.resize(n);
    if (n == 0)
        return;
    // The window by a rotating phasor: one cosine per call, not per sample.
    const double step = twoPi / static_cast<double>(n + 1);
    const std::complex<double> turn{std::cos(step), std::sin(step)};
    std::complex<double> phase = turn;
    double sum = 0, weighted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * phase.real();
        windowed_[i] = w;
        sum += w;
        weighted += w * x[i];
        phase *= turn;
    }
    const double mean = weighted / sum;
    // Centred, so that the derivatives' weights stay small.
    const double centre = (static_cast<double>(n) - 1) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) - centre;
        windowed_[i] *= x[i] - mean;
        once_[i] = t * windowed_[i];
        twice_[i] = t * once_[i];
    }
    windowSum_ = sum;
}

// Goertzel's recurrence: s[i] = x[i] + 2 cos(w) s[i-1] - s[i-2]. At the end,
// s[n-1] - e^{-iw} s[n-2] is X(w) = sum x[i] e^{-iwi} turned by a phase that
// depends on w and n only: one multiplication a sample rather than a complex
// one, and the same phase for the three sums below, which cancels in |X|^2
// and in the products that give its derivatives.

HannSpectrum::Value HannSpectrum::evaluate(double omega) const
{
    // X(w) = sum x[i] e^{-i w (i - c)}; its derivatives weigh each term by
    // (i - c): dX/dw = -i x1, d2X/dw2 = -x2.
    const std::size_t n = windowed_.size();
    const double coefficient = 2 * std::cos(omega);
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0, c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = windowed_[i] + coefficient * a1 - a2;
        const double b = once_[i] + coefficient * b1 - b2;
        const double c = twice_[i] + coefficient * c1 - c2;
        a2 = a1;
        a1 = a;
        b2 = b1;
        b1 = b;
        c2 = c1;
        c1 = c;
    }
    const std::complex<double> back{std::cos(omega), -std::sin(omega)};
    const std::complex<double> x0 = a1 - back * a2;
    const std::complex<double> x1 = b1 - back * b2;
    const std::complex<double> x2 = c1 - back * c2;
    const std::complex<double> d1{x1.imag(), -x1.real()};
    const std::complex<double> d2 = -x2;
    const double slope = 2 * (std::conj(x0) * d1).real();
    const double bend = 2 * (std::norm(d1) + (std::conj(x0) * d2).real());
    return {std::norm(x0), slope, bend};
}

void HannSpectrum::powers(std::span<const double> omegas, std::span<double> power) const
{
    // Four frequencies a pass: their recurrences run side by side.
    constexpr std::size_t kLanes = 4;
    const std::size_t n = windowed_.size();
    for (std::size_t from = 0; from < omegas.size(); from += kLanes) {
        double coefficient[kLanes] = {}, s1[kLanes] = {}, s2[kLanes] = {};
        const std::size_t lanes = std::min(kLanes, omegas.size() - from);
        for (std::size_t k = 0; k < lanes; ++k)
            coefficient[k] = 2 * std::cos(omegas[from + k]);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = windowed_[i];
            for (std::size_t k = 0; k < kLanes; ++k) {
                const double s = x + coefficient[k] * s1[k] - s2[k];
                s2[k] = s1[k];
                s1[k] = s;
            }
        }
        for (std::size_t k = 0; k < lanes; ++k)
            power[from + k] = s1[k] * s1[k] + s2[k] * s2[k] - coefficient[k] * s1[k] * s2[k];
    }
}

double HannSpectrum::amplitudeAt(double hz) const
{
    if (windowed_.empty())
        return 0;
    const double omega = twoPi * hz / rate_;
    double power = 0;
    powers({&omega, 1}, {&power, 1});
    return 2 * std::sqrt(std::max(0.0, power)) / windowSum_;
}

void HannSpectrum::amplitudesAt(std::span<const double> hz, std::span<double> amplitudes) const
{
    constexpr std::size_t kMost = 16;
    double omegas[kMost], power[kMost];
    const std::size_t n = std::min({hz.size(), amplitudes.size(), kMost});
    for (std::size_t k = 0; k < n; ++k)
        omegas[k] = std::clamp(twoPi * hz[k] / rate_, 0.0, std::numbers::pi);
    if (windowed_.empty()) {
        std::fill(amplitudes.begin(), amplitudes.begin() + n, 0.0);
        return;
    }
    powers({omegas, n}, {power, n});
    for (std::size_t k = 0; k < n; ++k)
        amplitudes[k] = 2 * std::sqrt(std::max(0.0, power[k])) / windowSum_;
}

std::optional<Peak> HannSpectrum::peakNear(double guessHz, double searchHz) const
{
    const std::size_t n = windowed_.size();
    if (n < 8)
        return std::nullopt;
    // A grid of half bins over the search, then Newton from its best point,
    // each step held within half a bin so that it cannot jump to another
    // peak.
    const double bin = twoPi / static_cast<double>(n);
    const double guess = twoPi * guessHz / rate_;
    const double search = std::max(twoPi * searchHz / rate_, bin);
    const int half = std::min(8, static_cast<int>(std::ceil(search / (bin / 2))));
    double grid[17], power[17];
    std::size_t points = 0;
    for (int k = -half; k <= half; ++k) {
        const double omega = guess + k * bin / 2;
        if (omega > 0 && omega < std::numbers::pi)
            grid[points++] = omega;
    }
    powers({grid, points}, {power, points});
    double best = guess;
    double bestPower = -1;
    for (std::size_t k = 0; k < points; ++k) {
        if (power[k] > bestPower) {
            bestPower = power[k];
            best = grid[k];
        }
    }
    if (bestPower <= 0)
        return std::nullopt;
    double omega = best;
    Value v{};
    for (int iteration = 0; iteration < 12; ++iteration) {
        v = evaluate(omega);
        double step = v.bend < 0 ? -v.slope / v.bend : std::copysign(bin / 4, v.slope);
        step = std::clamp(step, -bin / 2, bin / 2);
        omega += step;
        if (std::abs(step) < 1e-10 * omega)
            break;
    }
    if (std::abs(omega - guess) > search + bin / 2 || omega <= 0 || omega >= std::numbers::pi)
        return std::nullopt;
    v = evaluate(omega);
    if (v.bend >= 0)
        return std::nullopt;
    return Peak{omega * rate_ / twoPi, 2 * std::sqrt(v.power) / windowSum_};
}

} // namespace tonewick::pitch
