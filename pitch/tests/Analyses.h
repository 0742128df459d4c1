#pragma once

// Feeding a detector as a capture does, in blocks, and looking at each of
// its analyses once: a block that ends no analysis repeats the last one.

#include "PitchDetector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tonewick::pitch::testing {

// each(hz, start, end): the reading (or none) of every new analysis, and
// the frames it was made from.
template <class Each>
void eachAnalysis(PitchDetector& detector, std::span<const float> samples, std::size_t block, Each each)
{
    std::int64_t last = 0;
    for (std::size_t i = 0; i < samples.size(); i += block) {
        const std::optional<double> hz = detector.feed(samples.subspan(i, std::min(block, samples.size() - i)));
        if (detector.readingEnd() == last)
            continue;
        last = detector.readingEnd();
        each(hz, detector.readingStart(), last);
    }
}

} // namespace tonewick::pitch::testing
