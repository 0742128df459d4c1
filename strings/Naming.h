#pragma once

// What a heard pitch is called: the note, as a chromatic tuner names it, and
// the string it is read against. A player who has put on a new string is
// far off its tone; naming it after whichever tone lies nearest would send
// them the wrong way, so a string is named only when it is chosen, or when
// the pitch lies close to its tone or to that tone an octave away.

#include "Strings.h"

#include <string>

namespace tonewick::strings {

// Within this many cents of a string's tone (or of an octave of it), a
// pitch is that string's when no string is chosen.
inline constexpr double kNamingCents = 50.0;

struct Naming {
    // The nearest note in equal temperament, counted from the A string's
    // target as A4: "G3", "A#4"; and the cents from it.
    std::string note;
    double noteCents = 0.0;
    // The string read against, 0 to 3, or -1 when none is named.
    int stringIndex = -1;
    // The octave of the string's tone the pitch is read against: -1 an
    // octave below, +1 above; 0 the tone itself.
    int octaves = 0;
    // From the string's tone at that octave; 0 when no string is named.
    double cents = 0.0;
};

// chosen: the string the player chose (0 to 3), read against however far
// off it is, but for a pitch an octave from its tone; -1 for none.
// hz must be finite and above 0.
Naming nameOf(double hz, const Targets& targets, int chosen = -1);

// The note nearest hz, with A4 at a4.
std::string noteName(double hz, double a4);

} // namespace tonewick::strings
