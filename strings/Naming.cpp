#include "Naming.h"

#include <array>
#include <cmath>

namespace tonewick::strings {

namespace {

constexpr std::array<const char*, 12> kNotesFromC{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// A4 is the tenth note of the octave that begins at C4.
constexpr int kA4FromC4 = 9;

double centsBetween(double hz, double target)
{
    return 1200.0 * std::log2(hz / target);
}

// The octave shift (-1, 0, +1) that puts cents within kNamingCents of the
// tone, the tone itself first; 2 for none.
int octaveWithin(double cents)
{
    for (const int k : {0, -1, 1})
        if (std::abs(cents - 1200.0 * k) <= kNamingCents)
            return k;
    return 2;
}

} // namespace

std::string noteName(double hz, double a4)
{
    const long semitones = std::lround(12.0 * std::log2(hz / a4)) + kA4FromC4;
    const long inOctave = ((semitones % 12) + 12) % 12;
    const long octave = 4 + (semitones - inOctave) / 12;
    return std::string(kNotesFromC[static_cast<std::size_t>(inOctave)]) + std::to_string(octave);
}

Naming nameOf(double hz, const Targets& targets, int chosen)
{
    Naming n;
    const double fromA4 = centsBetween(hz, targets[0]);
    n.note = noteName(hz, targets[0]);
    n.noteCents = fromA4 - 100.0 * std::round(fromA4 / 100.0);

    if (chosen >= 0 && chosen < kCount) {
        const double cents = centsBetween(hz, targets[static_cast<std::size_t>(chosen)]);
        const int k = octaveWithin(cents);
        n.stringIndex = chosen;
        n.octaves = k == 2 ? 0 : k;
        n.cents = cents - 1200.0 * n.octaves;
        return n;
    }
    // The string whose tone, or octave of it, lies nearest, if within reach.
    double best = kNamingCents;
    for (int i = 0; i < kCount; ++i) {
        const double cents = centsBetween(hz, targets[static_cast<std::size_t>(i)]);
        const int k = octaveWithin(cents);
        if (k == 2)
            continue;
        const double off = cents - 1200.0 * k;
        if (n.stringIndex < 0 || std::abs(off) < std::abs(best)) {
            n.stringIndex = i;
            n.octaves = k;
            n.cents = off;
            best = off;
        }
    }
    return n;
}

} // namespace tonewick::strings
