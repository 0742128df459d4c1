#pragma once

// The four tones' file names, strings 1 (A) to 4 (G), as the program looks for
// them beside itself and the build and the packages put them there: the
// program's own list (strings/Strings.h), for every test that names them.

#include "Strings.h"

namespace tonewick::testing {

using strings::kToneFiles;

} // namespace tonewick::testing
