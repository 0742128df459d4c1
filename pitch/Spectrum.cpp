/*
 * Measures the level and exact frequency of a partial by summing a windowed block directly at any
 * frequency, not just at FFT bins. A block is first windowed and stored by assign; amplitudeAt and
 * peakNear then read that stored copy through evaluate, so they describe the latest block
 * assigned. Each evaluation walks the whole block.
 */
#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tonewick::pitch {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

} // namespace

// Omega is in radians per sample. Slope and bend stay 0 unless derivatives are asked for.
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
    // The mean is weighted by the window, so the windowed samples sum to zero and DC cannot leak
    // into low partials.
    const double mean = weighted / sum;
    for (std::size_t i = 0; i < n; ++i)
        windowed_[i] *= x[i] - mean;
    windowSum_ = sum;
}

HannSpectrum::Value HannSpectrum::evaluate(double omega, bool derivatives) const
{
    // X(w) = sum x[n] e^{-i w (n - c)}, centred so that the derivatives'
    // weights (n - c) stay small.
    const std::size_t n = windowed_.size();
    const double centre = (static_cast<double>(n) - 1) / 2;
    const std::complex<double> turn{std::cos(omega), -std::sin(omega)};
    // The phase of sample 0, e^{+i w c}; each turn then moves it on by one sample.
    std::complex<double> phase = std::polar(1.0, omega * centre);
    std::complex<double> x0, x1, x2;
    if (!derivatives) {
        for (std::size_t i = 0; i < n; ++i) {
            x0 += windowed_[i] * phase;
            phase *= turn;
        }
        return {std::norm(x0), 0, 0};
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) - centre;
        const std::complex<double> term = windowed_[i] * phase;
        x0 += term;
        x1 += t * term;
        x2 += t * t * term;
        phase *= turn;
    }
    // dX/dw = -i x1, d2X/dw2 = -x2.
    const std::complex<double> d1{x1.imag(), -x1.real()};
    const std::complex<double> d2 = -x2;
    // Product rule on |X|^2 = conj(X) X.
    const double slope = 2 * (std::conj(x0) * d1).real();
    const double bend = 2 * (std::norm(d1) + (std::conj(x0) * d2).real());
    return {std::norm(x0), slope, bend};
}

double HannSpectrum::amplitudeAt(double hz) const
{
    if (windowed_.empty())
        return 0;
    // A sine of amplitude A gives |X| near A windowSum / 2, hence the factor 2.
    return 2 * std::sqrt(evaluate(twoPi * hz / rate_, false).power) / windowSum_;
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
    // At 48000 Hz and n = 4800 a bin is 10 Hz: a search of 3 Hz widens to 10, giving five points 5
    // Hz apart. The cap of 8 limits the grid to four bins each side.
    const int half = std::min(8, static_cast<int>(std::ceil(search / (bin / 2))));
    double best = guess;
    double bestPower = -1;
    for (int k = -half; k <= half; ++k) {
        const double omega = guess + k * bin / 2;
        if (omega <= 0 || omega >= std::numbers::pi)
            continue;
        const double power = evaluate(omega, false).power;
        if (power > bestPower) {
            bestPower = power;
            best = omega;
        }
    }
    // Still -1 if no grid point lay between 0 and half the rate, 0 for an all-zero block.
    if (bestPower <= 0)
        return std::nullopt;
    double omega = best;
    Value v{};
    for (int iteration = 0; iteration < 12; ++iteration) {
        v = evaluate(omega, true);
        // Where the curve bends upwards Newton would head for a minimum, so go a quarter bin
        // uphill instead.
        double step = v.bend < 0 ? -v.slope / v.bend : std::copysign(bin / 4, v.slope);
        step = std::clamp(step, -bin / 2, bin / 2);
        omega += step;
        if (std::abs(step) < 1e-10 * omega)
            break;
    }
    if (std::abs(omega - guess) > search + bin / 2 || omega <= 0 || omega >= std::numbers::pi)
        return std::nullopt;
    // The last step moved omega after v was taken.
    v = evaluate(omega, true);
    if (v.bend >= 0)
        return std::nullopt;
    return Peak{omega * rate_ / twoPi, 2 * std::sqrt(v.power) / windowSum_};
}

} // namespace tonewick::pitch
