#pragma once

// The four strings' facts, each written once: the names the buttons say, the
// tone files' names, the equal-tempered pitches, where the tone files lie and
// the string nearest a pitch. Standard C++; the constants are constexpr so
// that the control table and the tone generator build on them.

#include <array>
#include <string>
#include <string_view>

namespace tonewick::strings {

inline constexpr int kCount = 4;

// By string index 0 to 3: A, E, C, G.
inline constexpr std::array<std::string_view, kCount> kNames{"1st - A", "2nd - E", "3rd - C", "4th - G"};
inline constexpr std::array<const char*, kCount> kToneFiles{"a.wav", "e.wav", "c.wav", "g.wav"};
// A4, E4, C4 and the re-entrant G4, in semitones from A4.
inline constexpr std::array<int, kCount> kSemitonesFromA4{0, -5, -9, -2};

// Target frequencies by string index.
using Targets = std::array<double, kCount>;

// Equal temperament at A4 = 440 Hz: the pitches of the tones the build writes.
Targets equalTempered();

// The string as its button names it; empty for an index outside 0 to 3.
std::string_view name(int stringIndex);

// The string's tone file in folder, appended as it stands: a folder that
// ends in "/" gives "//a.wav".
std::string toneFile(const std::string& folder, int stringIndex);
std::array<std::string, kCount> toneFiles(const std::string& folder);

struct Nearest {
    int stringIndex; // 0 to 3
    double cents;    // above (+) or below (-) that string's target
};

// The string whose target is nearest to hz in cents.
Nearest nearest(double hz, const Targets& targets);

} // namespace tonewick::strings
