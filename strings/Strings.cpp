#include "Strings.h"

#include <cmath>
#include <limits>

namespace tonewick::pitch {

Targets equalTempered()
{
    const auto fromA4 = [](int semitones) { return 440.0 * std::exp2(semitones / 12.0); };
    return {fromA4(0), fromA4(-5), fromA4(-9), fromA4(-2)};
}

const char* stringName(int stringIndex)
{
    static constexpr const char* names[] = {"1st - A", "2nd - E", "3rd - C", "4th - G"};
    return stringIndex >= 0 && stringIndex < 4 ? names[stringIndex] : "";
}

Nearest nearestString(double hz, const Targets& targets)
{
    Nearest best{0, std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 4; ++i) {
        const double cents = 1200.0 * std::log2(hz / targets[i]);
        if (std::abs(cents) < std::abs(best.cents))
            best = {i, cents};
    }
    return best;
}

} // namespace tonewick::pitch
