#pragma once

// The true pitch of a stretch of recorded audio, measured offline by two
// independent methods, for the tests and the bench to judge readings by:
//   - spectral: a Hann window zero-padded to 2^21 points, the highest bin
//     near the guess, and a parabola through the log magnitudes of it and
//     its neighbours (the bins are computed one by one, as the FFT would
//     give them, since only a few near the peak are needed);
//   - crossings: the whole recording band-passed around the fundamental
//     without phase shift (an FFT, a flat band of +-15 % with raised-cosine
//     edges to +-35 %), then a least-squares fit of the times of its
//     upward zero crossings within the stretch.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace tonewick::pitch::reference {

inline double spectral(std::span<const float> x, double rate, double guessHz)
{
    constexpr double padded = 1 << 21;
    const std::size_t n = x.size();
    std::vector<double> w(n);
    double mean = 0, sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
        mean += w[i] * x[i];
        sum += w[i];
    }
    mean /= sum;
    for (std::size_t i = 0; i < n; ++i)
        w[i] *= x[i] - mean;
    const auto logMagnitude = [&](long bin) {
        const double omega = 2 * std::numbers::pi * bin / padded;
        std::complex<double> acc, phase = 1;
        const std::complex<double> turn = std::polar(1.0, -omega);
        for (std::size_t i = 0; i < n; ++i) {
            acc += w[i] * phase;
            if ((i & 1023) == 1023)
                phase = std::polar(1.0, -omega * (i + 1));
            else
                phase *= turn;
        }
        return std::log(std::abs(acc) + 1e-300);
    };
    // The highest bin within 3 % of the guess: the main lobe is unimodal,
    // so a coarse scan and a ternary search find it.
    const double binHz = rate / padded;
    long low = std::lround(guessHz * 0.97 / binHz), high = std::lround(guessHz * 1.03 / binHz);
    const long step = std::max(1L, std::lround(rate / n / 4 / binHz));
    long best = low;
    double bestValue = -1e300;
    for (long b = low; b <= high; b += step) {
        const double v = logMagnitude(b);
        if (v > bestValue)
            bestValue = v, best = b;
    }
    low = best - step, high = best + step;
    while (high - low > 2) {
        const long m1 = low + (high - low) / 3, m2 = high - (high - low) / 3;
        if (logMagnitude(m1) < logMagnitude(m2))
            low = m1;
        else
            high = m2;
    }
    best = low;
    for (long b = low + 1; b <= high; ++b)
        if (logMagnitude(b) > logMagnitude(best))
            best = b;
    const double a = logMagnitude(best - 1), b = logMagnitude(best), c = logMagnitude(best + 1);
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return (best + shift) * binHz;
}

// The recording band-passed around guessHz, for crossingsIn.
inline std::vector<double> bandPassed(std::span<const float> x, double rate, double guessHz)
{
    std::size_t size = 1;
    while (size < 2 * x.size())
        size <<= 1;
    std::vector<std::complex<double>> a(size);
    std::copy(x.begin(), x.end(), a.begin());
    const auto fft = [&](bool inverse) {
        for (std::size_t i = 1, j = 0; i < size; ++i) {
            std::size_t bit = size >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(a[i], a[j]);
        }
        for (std::size_t len = 2; len <= size; len <<= 1) {
            const double angle = 2 * std::numbers::pi / len * (inverse ? 1 : -1);
            for (std::size_t i = 0; i < size; i += len)
                for (std::size_t k = 0; k < len / 2; ++k) {
                    const auto turn = std::polar(1.0, angle * k);
                    const auto u = a[i + k], v = a[i + k + len / 2] * turn;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
        }
    };
    fft(false);
    for (std::size_t k = 0; k < size; ++k) {
        const double hz = rate * static_cast<double>(std::min(k, size - k)) / size;
        const double off = std::abs(hz / guessHz - 1);
        double gain = 0;
        if (off <= 0.15)
            gain = 1;
        else if (off < 0.35)
            gain = 0.5 + 0.5 * std::cos(std::numbers::pi * (off - 0.15) / 0.2);
        a[k] *= gain / size;
    }
    fft(true);
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = a[i].real();
    return out;
}

// The frequency from the upward zero crossings of the band-passed recording
// between samples from and to.
inline std::optional<double> crossingsIn(const std::vector<double>& y, double rate, std::size_t from, std::size_t to)
{
    std::vector<double> times;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, y.size()); ++i)
        if (y[i - 1] < 0 && y[i] >= 0)
            times.push_back(static_cast<double>(i - 1) + y[i - 1] / (y[i - 1] - y[i]));
    if (times.size() < 3)
        return std::nullopt;
    const double k = (times.size() - 1) / 2.0;
    double tMean = 0;
    for (const double t : times)
        tMean += t;
    tMean /= times.size();
    double num = 0, den = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        num += (i - k) * (times[i] - tMean);
        den += (i - k) * (i - k);
    }
    return rate * den / num;
}

} // namespace tonewick::pitch::reference
