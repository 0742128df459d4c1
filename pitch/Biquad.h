#pragma once

// One second-order filter section, and the Butterworth sections both
// detectors low- and high-pass with. Standard C++ only.

#include <cmath>
#include <numbers>

namespace tonewick::pitch {

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    double step(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    // After the sound stops, the state decays into subnormal numbers, where
    // a rounding cycle can keep it for good and each step costs a hundred
    // times more. Far under anything heard, so zero.
    void flushTiny()
    {
        constexpr double kTiny = 1e-20;
        if (std::abs(z1) < kTiny)
            z1 = 0;
        if (std::abs(z2) < kTiny)
            z2 = 0;
    }
};

// One Butterworth section (Q as given) of a low- or high-pass.
inline Biquad butterworth(double cutoffHz, double rate, double q, bool high)
{
    const double w = 2 * std::numbers::pi * cutoffHz / rate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0 = (high ? (1 + c) : (1 - c)) / 2 / a0;
    f.b1 = (high ? -(1 + c) : (1 - c)) / a0;
    f.b2 = f.b0;
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

// The Q of each section of a fourth- and an eighth-order Butterworth filter.
inline constexpr double kButterworth4[] = {0.54119610, 1.30656296};
inline constexpr double kButterworth8[] = {0.50979558, 0.60134489, 0.89997622, 2.56291545};

} // namespace tonewick::pitch
