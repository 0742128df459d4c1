#pragma once

// A recording whole, as the detector reads it.

#include <vector>

namespace tonewick::pitch {

struct MonoSound {
    std::vector<float> samples; // channels averaged, in [-1, 1]
    double rate = 0;
};

} // namespace tonewick::pitch
