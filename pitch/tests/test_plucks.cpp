// The detector on real plucks rendered from a soundfont (tests/plucks),
// judged against the pitch of the same stretch of audio measured offline by
// two independent methods (Reference.h). The plucks glide and their samples
// are off their nominal notes, so nothing here assumes a note.
#include "Analyses.h"
#include "Check.h"
#include "PitchDetector.h"
#include "Reference.h"
#include "Strings.h"
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tonewick::pitch;
using tonewick::pitch::testing::eachAnalysis;

namespace {

std::string folder, roomFolder;

double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

struct Pluck {
    const char* file;
    int string; // the string it is heard as
    bool lowG;  // tuned with a low 4th string
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

void plucks()
{
    const Pluck cases[] = {{"nylon-a4", 0, false}, {"nylon-e4", 1, false}, {"nylon-c4", 2, false},
                           {"nylon-g4", 3, false}, {"nylon-g3", 3, true},  {"steel-a4", 0, false}};
    for (const Pluck& p : cases) {
        tonewick::testing::Row row(p.file);
        std::ifstream in(folder + "/" + p.file + ".wav", std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto sound = tonewick::wav::decodeMono(bytes);
        if (!CHECK(sound))
            continue;
        const double rate = sound->rate;
        const std::span<const float> x = sound->samples;
        float peak = 0;
        for (const float v : x)
            peak = std::max(peak, std::abs(v));
        const auto onsetAt = std::find_if(x.begin(), x.end(), [&](float v) { return std::abs(v) > 0.05f * peak; });
        const double onset = static_cast<double>(onsetAt - x.begin()) / rate;

        // The note roughly, for the references' search.
        const auto steady = x.subspan(static_cast<std::size_t>((onset + 0.3) * rate),
                                      static_cast<std::size_t>(1.0 * rate));
        auto targets = tonewick::strings::equalTempered();
        if (p.lowG)
            targets[3] /= 2;
        const double note = reference::spectral(steady, rate, targets[p.string] * std::exp2(0.0));
        const auto band = reference::bandPassed(x, rate, note);

        PitchDetector detector(rate);
        std::vector<double> errors, agreement, outside, settled;
        std::optional<double> first, firstSure;
        const std::size_t block = static_cast<std::size_t>(rate / 100);
        for (std::size_t at = 0; at + block <= x.size(); at += block) {
            const auto hz = detector.feed(x.subspan(at, block));
            const double t = static_cast<double>(at + block) / rate;
            // Judged against the audio the reading was made from.
            const auto to = static_cast<std::size_t>(detector.readingEnd());
            const auto from = std::max(static_cast<std::size_t>(detector.readingStart()),
                                       static_cast<std::size_t>(onset * rate));
            const auto truth = reference::crossingsIn(band, rate, from, to);
            if (!hz || t < onset || !truth)
                continue;
            // Never a wrong reading, from the onset on (the bench asks it from
            // 50 ms): within a quarter tone, and the right string.
            if (!CHECK(std::abs(cents(*hz, *truth)) < 50)
                | !CHECK_EQ(tonewick::strings::nearest(*hz, targets).stringIndex, p.string))
                std::printf("  at %.3f s: %.3f Hz, reference %.3f Hz\n", t - onset, *hz, *truth);
            if (!first)
                first = *hz;
            if (!firstSure && std::abs(cents(*hz, *truth)) < 1)
                firstSure = t - onset;
            if (t >= onset + 0.3 && t <= onset + 1.4) {
                const double error = cents(*hz, *truth);
                const double other = cents(reference::spectral(x.subspan(from, to - from), rate, *truth), *truth);
                errors.push_back(std::abs(error));
                settled.push_back(*hz);
                agreement.push_back(std::abs(other));
                // Across the nylon sample's loop seam the pitch moves by
                // 9 cents within a window, and the two references, which
                // weigh the window differently, part: there the reading
                // must lie between them.
                outside.push_back(std::max(0.0, std::abs(error - other / 2) - std::abs(other) / 2));
                if (std::getenv("PLUCK_TRACE"))
                    std::printf("  %.3f %.3f %+.3f %+.3f\n", t - onset, *hz, error, other);
            }
        }
        const double median = percentile(errors, 0.5), worst = percentile(errors, 0.95);
        const double agree = percentile(agreement, 0.5), apart = percentile(agreement, 0.95);
        const double beyond = percentile(outside, 0.95);
        const double from = first ? cents(*first, percentile(settled, 0.5)) : NAN;
        std::printf("  %s: %.3f Hz; |error| median %.3f, 95th %.3f cent; references agree to %.3f (median), "
                    "%.3f cent (95th); within 1 cent after %.0f ms; first reading %+.2f cent from the settled pitch\n",
                    p.file, note, median, worst, agree, apart, firstSure.value_or(NAN) * 1000, from);
        CHECK(errors.size() > 100);
        // Bounds with room over what the bench measures; the bench holds the
        // goal figures.
        CHECK(median < 0.15);
        CHECK(beyond < 0.1);
        CHECK(agree < 0.15);
        CHECK(firstSure && *firstSure < 0.2);
        // The needle's first place is near where the string settles, not in
        // the attack's glide.
        CHECK(std::abs(from) < 10);
    }
}

std::vector<float> loaded(const char* file, const std::string& from = folder)
{
    std::ifstream in(from + "/" + file + ".wav", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto sound = tonewick::wav::decodeMono(bytes);
    return sound ? sound->samples : std::vector<float>{};
}

// A real pluck over another still ringing, as loud or quieter, each rendered
// alone and added:
// the new one is read within 150 ms of its onset, within a cent of its own
// render over the same stretch, and the old one never again.
void overRinging()
{
    struct Over {
        const char* old;
        const char* fresh;
        double delay; // seconds
        float gain;   // of the new pluck
    };
    const Over cases[] = {{"nylon-e4", "nylon-g4", 0.7, 1},
                          {"nylon-g4", "nylon-e4", 0.6, 0.25},
                          {"nylon-a4", "nylon-c4", 0.8, 0.1},
                          {"nylon-c4", "steel-a4", 0.9, 0.5}};
    const double rate = 48000;
    for (const Over& c : cases) {
        tonewick::testing::Row row(std::string(c.fresh) + " over " + c.old);
        const auto old = loaded(c.old), fresh = loaded(c.fresh);
        if (!CHECK(!old.empty() && !fresh.empty()))
            continue;
        const auto at = static_cast<std::size_t>(c.delay * rate);
        std::vector<float> alone(at + fresh.size(), 0.0f);
        for (std::size_t i = 0; i < fresh.size(); ++i)
            alone[at + i] = c.gain * fresh[i];
        std::vector<float> mix = alone;
        for (std::size_t i = 0; i < old.size(); ++i)
            mix[i] += old[i];
        // Onsets 0.1 s into each file (README.md).
        const auto onset = static_cast<std::int64_t>(at + 0.1 * rate);
        const double oldHz = measurePitch(old, rate).value_or(0), newHz = measurePitch(fresh, rate).value_or(0);
        const auto band = reference::bandPassed(alone, rate, newHz);
        PitchDetector detector(rate);
        std::int64_t firstRight = -1;
        int oldAfter = 0;
        eachAnalysis(detector, mix, 256, [&](std::optional<double> hz, std::int64_t start, std::int64_t last) {
            if (!hz || last <= onset + 480)
                return;
            if (std::abs(cents(*hz, oldHz)) < std::abs(cents(*hz, newHz)))
                ++oldAfter;
            const auto truth = reference::crossingsIn(band, rate, static_cast<std::size_t>(std::max(onset, start)),
                                                      static_cast<std::size_t>(last));
            if (firstRight < 0 && truth && std::abs(cents(*hz, *truth)) <= 1)
                firstRight = last;
        });
        CHECK(oldHz > 0 && newHz > 0);
        CHECK_EQ(oldAfter, 0);
        if (!CHECK(firstRight > 0 && firstRight - onset <= static_cast<std::int64_t>(0.15 * rate)))
            std::printf("  first right %.0f ms after the onset\n", (firstRight - double(onset)) / rate * 1000);
    }
}

// A pluck in a room (pitch/tests/room: the pluck alone, and through sox's
// reverb 40 with pink noise 15 dB under its first 100 ms, each cut to
// 0.75 s): from 50 ms after the onset, never a reading more than 10 cents
// off the pluck alone over the same stretch. The reverb spreads the partial
// as noise does where the floor's noise could not.
void inARoom()
{
    struct Room {
        const char* dry;
        const char* wet;
    };
    // A steel G3 rendered as bench/pitch does (program 25, note 55, 5 cents
    // flat): its reverb left a 120 ms reading 12 cents flat 0.53 s in, between
    // readings over longer stretches.
    const Room cases[] = {{"steel-g3", "steel-g3-room"}};
    for (const Room& c : cases) {
        tonewick::testing::Row row(c.wet);
        const auto dry = loaded(c.dry, roomFolder), wet = loaded(c.wet, roomFolder);
        if (!CHECK(!dry.empty() && dry.size() == wet.size()))
            continue;
        const double rate = 48000;
        float peak = 0;
        for (const float v : dry)
            peak = std::max(peak, std::abs(v));
        const auto onset = static_cast<std::int64_t>(
            std::find_if(dry.begin(), dry.end(), [&](float v) { return std::abs(v) > 0.05f * peak; }) - dry.begin());
        const auto from = static_cast<std::size_t>(onset + 0.2 * rate);
        const double note = reference::spectral(std::span<const float>(dry).subspan(from), rate, 196);
        const auto band = reference::bandPassed(dry, rate, note);
        PitchDetector detector(rate);
        int judged = 0;
        eachAnalysis(detector, wet, 256, [&](std::optional<double> hz, std::int64_t start, std::int64_t last) {
            if (!hz || last < onset + static_cast<std::int64_t>(0.05 * rate))
                return;
            const auto truth = reference::crossingsIn(band, rate, static_cast<std::size_t>(std::max(onset, start)),
                                                      static_cast<std::size_t>(last));
            if (!truth)
                return;
            ++judged;
            if (!CHECK(std::abs(cents(*hz, *truth)) <= 10))
                std::printf("  at %.3f s over %.3f s: %.3f Hz, the pluck alone %.3f Hz\n", (last - onset) / rate,
                            (last - start) / rate, *hz, *truth);
        });
        // Read most of the way, or the row shows nothing.
        CHECK(judged * 10 >= static_cast<int>((wet.size() - onset) / 480) * 8);
    }
}

} // namespace

int main(int argc, char** argv)
{
    folder = argc > 1 ? argv[1] : "tests/plucks";
    roomFolder = argc > 2 ? argv[2] : "pitch/tests/room";
    return tonewick::testing::run({{"plucks", plucks}, {"overRinging", overRinging}, {"inARoom", inARoom}});
}
