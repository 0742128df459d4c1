#pragma once

// The four tones' file names, strings 1 (A) to 4 (G), as the program looks for
// them beside itself and the build and the packages put them there. Standard
// C++, for every test that names them.

#include <array>

namespace tonewick::testing {

inline constexpr std::array<const char*, 4> kToneFiles{"a.wav", "e.wav", "c.wav", "g.wav"};

} // namespace tonewick::testing
