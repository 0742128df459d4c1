/*
 * Turns string indices into pitches, button names and tone file paths, and matches a pitch to a
 * string by its distance in cents.
 */
#include "Strings.h"

#include <cmath>

namespace tonewick::strings {

Targets equalTempered()
{
    Targets t{};
    for (int i = 0; i < kCount; ++i)
        t[i] = 440.0 * std::exp2(kSemitonesFromA4[i] / 12.0);
    return t;
}

std::string_view name(int stringIndex)
{
    return stringIndex >= 0 && stringIndex < kCount ? kNames[stringIndex] : std::string_view();
}

std::string toneFile(const std::string& folder, int stringIndex)
{
    // An index outside 0 to 3 throws std::out_of_range here, a negative one too, as it turns into
    // a huge size_t; name returns an empty view instead.
    return folder + "/" + kToneFiles.at(static_cast<std::size_t>(stringIndex));
}

std::array<std::string, kCount> toneFiles(const std::string& folder)
{
    std::array<std::string, kCount> files;
    for (int i = 0; i < kCount; ++i)
        files[i] = toneFile(folder, i);
    return files;
}

Nearest nearest(double hz, const Targets& targets)
{
    const auto centsFrom = [hz, &targets](int i) { return 1200.0 * std::log2(hz / targets[i]); };
    Nearest best{0, centsFrom(0)};
    // The strict comparison leaves a tie with the lower index.
    for (int i = 1; i < kCount; ++i)
        if (const double cents = centsFrom(i); std::abs(cents) < std::abs(best.cents))
            best = {i, cents};
    return best;
}

} // namespace tonewick::strings
