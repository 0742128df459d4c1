#pragma once

// The four strings as targets for what is heard.

#include <array>

namespace tonewick::pitch {

// Target frequencies by string index 0 to 3 (A, E, C, G).
using Targets = std::array<double, 4>;

// Equal temperament at A4 = 440 Hz: A4, E4, C4 and the re-entrant G4, the
// pitches of the tones the build writes.
Targets equalTempered();

// The string as its button names it: "1st - A" to "4th - G".
const char* stringName(int stringIndex);

struct Nearest {
    int stringIndex; // 0 to 3
    double cents;    // above (+) or below (-) that string's target
};

// The string whose target is nearest to hz in cents.
Nearest nearestString(double hz, const Targets& targets);

} // namespace tonewick::pitch
