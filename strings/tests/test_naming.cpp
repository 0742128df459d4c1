// What a pitch is called: the string it is read against, at which octave,
// and the note, with and without a chosen string.

#include "Check.h"
#include "Naming.h"

#include <cmath>
#include <string>

using namespace tonewick::strings;

namespace {

// 1200 cents double hz, and -1200 halve it.
double shifted(double hz, double cents)
{
    return hz * std::exp2(cents / 1200.0);
}

// The fields up to chosen go into nameOf; those after it are the Naming expected back.
struct Case {
    const char* what;
    double hz;
    Targets targets;
    int chosen;
    int stringIndex;
    int octaves;
    double cents;
    const char* note;
    double noteCents;
};

void table()
{
    const Targets et = equalTempered();
    Targets lowG = et;
    // An octave down, from about 392 Hz to 196 Hz, so a G4 must be read at octave +1.
    lowG[3] = et[3] / 2;
    Targets a442 = et;
    for (double& t : a442)
        t *= 442.0 / 440.0;
    // The note columns follow from the distance to targets[0]. C4 raised by 260 cents lies 640
    // below A4, which rounds to -600: D#4, 40 cents flat. 1000 Hz lies 1421.3 cents above 440 Hz,
    // so 14 semitones up, B5, and 21.3 over. B3 covers a negative count from C4: -1 must wrap to
    // 11 and drop the octave to 3.
    const Case cases[] = {
        {"a string in tune", et[1], et, -1, 1, 0, 0.0, "E4", 0.0},
        {"a little sharp", shifted(et[2], 12.0), et, -1, 2, 0, 12.0, "C4", 12.0},
        {"a low G against high-G tones", shifted(et[3] / 2, -3.3), et, -1, 3, -1, -3.3, "G3", -3.3},
        {"a high G against low-G tones", shifted(et[3], 4.0), lowG, -1, 3, 1, 4.0, "G4", 4.0},
        {"an A string 400 cents flat names no string", shifted(et[0], -400.0), et, -1, -1, 0, 0.0, "F4", 0.0},
        {"... unless it is chosen", shifted(et[0], -400.0), et, 0, 0, 0, -400.0, "F4", 0.0},
        {"a chosen string far sharp", shifted(et[2], 260.0), et, 2, 2, 0, 260.0, "D#4", -40.0},
        {"a chosen string an octave down", shifted(et[3] / 2, 7.0), et, 3, 3, -1, 7.0, "G3", 7.0},
        {"a chosen string read against it, not the nearer one", et[1], et, 0, 0, 0, -500.0, "E4", 0.0},
        {"just inside reach", shifted(et[0], 49.0), et, -1, 0, 0, 49.0, "A4", 49.0},
        {"just beyond reach", shifted(et[0], 60.0), et, -1, -1, 0, 0.0, "A#4", -40.0},
        {"far above every string", 1000.0, et, -1, -1, 0, 0.0, "B5", 21.3},
        {"notes counted from the A string's target", 442.0, a442, -1, 0, 0, 0.0, "A4", 0.0},
        {"below C4 is octave 3", shifted(et[2], -100.0), et, -1, -1, 0, 0.0, "B3", 0.0},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.what);
        const Naming n = nameOf(c.hz, c.targets, c.chosen);
        CHECK_EQ(n.stringIndex, c.stringIndex);
        CHECK_EQ(n.octaves, c.octaves);
        // Tight, because these cents undo the very shift that made hz. noteCents below gets 0.05,
        // since the 21.3 in the table is rounded to one decimal.
        CHECK(std::abs(n.cents - c.cents) < 1e-6);
        CHECK_EQ(n.note, std::string(c.note));
        CHECK(std::abs(n.noteCents - c.noteCents) < 0.05);
    }
}

} // namespace

int main()
{
    return tonewick::testing::run({{"naming", table}});
}
