// The strum detector on strums whose pitches are known exactly: sums of
// harmonic partials with decay, each string detuned on its own, plucked one
// after another as a hand strums. The partials that nearly coincide, a damped
// string, strings 20 dB apart, noise, a string far off, the low G, a string
// whose place another string's partial covers, and one pluck ringing the
// others in sympathy.
#include "Check.h"
#include "CountedAllocations.h"
#include "StrumDetector.h"
#include "Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

using tonewick::pitch::StrumDetector;
using tonewick::strings::Targets;

// A window holds a detector from the start: it must cost nothing until
// listening starts.
using tonewick::testing::allocations;

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

const Targets highG = tonewick::strings::equalTempered();
const Targets lowG{highG[0], highG[1], highG[2], highG[3] / 2};
// A 4th string tuned to C3: its 2nd harmonic is the 3rd string's place.
const Targets lowC{highG[0], highG[1], highG[2], highG[2] / 2};

struct Pluck {
    double cents = 0;   // from the string's target; NAN: not plucked
    double db = 0;      // level
    double onset = 0.1; // seconds
};

struct Strum {
    const char* name;
    Targets targets;
    std::array<Pluck, 4> plucks;
    double noiseDb = -200; // white noise against the strum's RMS
    std::vector<double> partials{1, 0.6, 0.4, 0.3, 0.2, 0.12};
    double rate = 48000;
    double seconds = 1.3;
    // |error| over the steady part, median and worst: clean, only the
    // analysis' own error is left; in noise, the noise's, near its bound for
    // strings 20 dB under (the bench holds the goal figures).
    double median = 0.02, worst = 0.05;
};

constexpr double no = NAN;

double pluckHz(const Strum& s, int string)
{
    return s.targets[string] * std::exp2(s.plucks[string].cents / 1200);
}

std::vector<float> render(const Strum& s)
{
    std::vector<double> x(static_cast<std::size_t>(s.seconds * s.rate));
    for (int string = 0; string < 4; ++string) {
        const Pluck& p = s.plucks[string];
        if (std::isnan(p.cents))
            continue;
        const double hz = pluckHz(s, string);
        const double gain = 0.15 * std::pow(10, p.db / 20);
        for (std::size_t i = static_cast<std::size_t>(p.onset * s.rate); i < x.size(); ++i) {
            const double t = i / s.rate - p.onset;
            const double envelope = std::min(1.0, t / 0.002) * std::exp(-t / 0.9);
            double v = 0;
            for (std::size_t k = 1; k <= s.partials.size(); ++k)
                if (k * hz < s.rate / 2)
                    v += s.partials[k - 1] * std::exp(-t * k / 2.0) * std::sin(twoPi * k * hz * t + string + k);
            x[i] += gain * envelope * v;
        }
    }
    double energy = 0;
    for (const double v : x)
        energy += v * v;
    const double noise = std::sqrt(energy / x.size()) * std::pow(10, s.noiseDb / 20);
    std::mt19937 random(3);
    std::normal_distribution<double> normal;
    std::vector<float> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<float>(x[i] + noise * normal(random));
    return out;
}

struct Analysis {
    double end; // seconds
    StrumDetector::Readings readings;
    bool strum;
};

std::vector<Analysis> listen(const std::vector<float>& x, const Targets& targets, double rate, std::size_t block)
{
    StrumDetector detector(targets, rate);
    std::vector<Analysis> out;
    std::int64_t last = 0;
    for (std::size_t at = 0; at < x.size(); at += block) {
        const auto& readings = detector.feed({x.data() + at, std::min(block, x.size() - at)});
        if (detector.readingEnd() != last) {
            last = detector.readingEnd();
            out.push_back({last / rate, readings, detector.strum()});
        }
    }
    return out;
}

void synthetic()
{
    // Detunes within +-40 cents, each string its own.
    const std::vector<Strum> strums{
        {"four strings down, 15 ms apart", highG, {{{13, 0, 0.145}, {-31, 0, 0.13}, {22, 0, 0.115}, {-8, 0, 0.1}}}},
        {"four strings up, 40 ms apart", highG, {{{-37, 0, 0.1}, {4, -3, 0.14}, {-19, -2, 0.18}, {36, -1, 0.22}}}},
        // G4's 2nd and C4's 3rd 2 cents apart, then nearly on each other.
        {"G4's 2nd on C4's 3rd", highG, {{{no}, {no}, {0, 0, 0.1}, {-2, 0, 0.12}}}},
        {"G4's 2nd on C4's 3rd, detuned", highG, {{{no}, {no}, {-25, 0, 0.1}, {29, 0, 0.12}}}},
        // A4's 3rd and E4's 4th.
        {"A4's 3rd on E4's 4th", highG, {{{0, 0, 0.12}, {-2, 0, 0.1}, {no}, {no}}}},
        // A4 flat and G4 sharp: their fundamentals 29 Hz apart.
        {"A4 and G4 pushed together", highG, {{{-40, 0, 0.1}, {no}, {no}, {40, 0, 0.12}}}},
        {"A4 and G4 together, 20 dB apart",
         highG,
         {{{-40, -20, 0.1}, {no}, {no}, {40, 0, 0.12}}},
         -200,
         {1, 0.6, 0.4, 0.3, 0.2, 0.12},
         48000,
         1.3,
         0.1,
         0.3},
        {"one string damped", highG, {{{17, 0, 0.1}, {-12, 0, 0.12}, {no}, {-26, 0, 0.14}}}},
        {"one string damped, noise 20 dB under",
         highG,
         {{{-6, 0, 0.14}, {no}, {33, 0, 0.12}, {9, 0, 0.1}}},
         -20,
         {1, 0.6, 0.4, 0.3, 0.2, 0.12},
         48000,
         1.3,
         0.1,
         0.5},
        {"one string 20 dB under the others",
         highG,
         {{{5, 0, 0.1}, {-15, -20, 0.12}, {28, 0, 0.14}, {-33, 0, 0.16}}},
         -200,
         {1, 0.6, 0.4, 0.3, 0.2, 0.12},
         48000,
         1.3,
         0.02,
         0.1},
        {"two strings 20 dB under, noise 20 dB under",
         highG,
         {{{-22, -20, 0.1}, {11, 0, 0.13}, {-4, -20, 0.16}, {38, 0, 0.19}}},
         -20,
         {1, 0.6, 0.4, 0.3, 0.2, 0.12},
         48000,
         1.3,
         0.6,
         2},
        // The E string 80 cents sharp and the C 70 flat: neither read.
        {"two strings far off", highG, {{{10, 0, 0.1}, {80, 0, 0.12}, {-70, 0, 0.14}, {-20, 0, 0.16}}}},
        // Its 2nd on G4's place, its 4th on G5, which no target names.
        {"the low G", lowG, {{{-14, 0, 0.16}, {21, 0, 0.14}, {-9, 0, 0.12}, {32, 0, 0.1}}}},
        {"the 4th string damped, high-G targets", highG, {{{3, 0, 0.1}, {-5, 0, 0.12}, {12, 0, 0.14}, {no}}}},
        // Every partial of the C4 lies on one of the C3's: the C4 is read
        // only where the C3 does not explain it.
        {"C3's 2nd on the C4's place, the C4 damped", lowC, {{{-12, 0, 0.1}, {7, 0, 0.12}, {no}, {18, 0, 0.14}}}},
        {"C3's 2nd on the C4's place, the C3 damped", lowC, {{{-12, 0, 0.1}, {7, 0, 0.12}, {-24, 0, 0.14}, {no}}}},
        {"44.1 kHz",
         highG,
         {{{-20, 0, 0.1}, {20, 0, 0.12}, {-10, 0, 0.14}, {10, 0, 0.16}}},
         -200,
         {1, 0.6, 0.4, 0.3},
         44100},
        {"8 kHz",
         highG,
         {{{6, 0, 0.1}, {-16, 0, 0.12}, {26, 0, 0.14}, {-36, 0, 0.16}}},
         -200,
         {1, 0.6, 0.4, 0.3},
         8000},
        {"96 kHz",
         highG,
         {{{-6, 0, 0.1}, {16, 0, 0.12}, {-26, 0, 0.14}, {36, 0, 0.16}}},
         -200,
         {1, 0.6, 0.4, 0.3},
         96000},
    };
    for (const Strum& s : strums) {
        tonewick::testing::Row row(s.name);
        const auto x = render(s);
        double lastOnset = 0;
        int plucked = 0;
        for (const Pluck& p : s.plucks)
            if (!std::isnan(p.cents)) {
                lastOnset = std::max(lastOnset, p.onset);
                ++plucked;
            }
        const auto analyses = listen(x, s.targets, s.rate, 256);
        for (int string = 0; string < 4; ++string) {
            tonewick::testing::Row stringRow(std::string(tonewick::strings::name(string)));
            if (std::getenv("STRUM_TRACE"))
                std::printf("%s, %s\n", s.name, std::string(tonewick::strings::name(string)).c_str());
            const Pluck& p = s.plucks[string];
            const bool heard = !std::isnan(p.cents) && std::abs(p.cents) <= 50;
            int steady = 0, read = 0;
            double worst = 0;
            std::vector<double> errors;
            for (const Analysis& a : analyses) {
                const auto& hz = a.readings[string];
                if (!heard) {
                    if (!CHECK(!hz))
                        std::printf("  at %.3f s: %.3f Hz\n", a.end, *hz);
                    continue;
                }
                // Never a wrong reading, even early.
                if (hz && !CHECK(std::abs(cents(*hz, pluckHz(s, string))) < 10))
                    std::printf("  at %.3f s: %.3f Hz for %.3f\n", a.end, *hz, pluckHz(s, string));
                if (a.end < lastOnset + 0.3)
                    continue;
                ++steady;
                if (std::getenv("STRUM_TRACE") && hz)
                    std::printf("  %.3f %+.3f\n", a.end, cents(*hz, pluckHz(s, string)));
                if (hz) {
                    ++read;
                    errors.push_back(std::abs(cents(*hz, pluckHz(s, string))));
                    worst = std::max(worst, std::abs(cents(*hz, pluckHz(s, string))));
                }
            }
            if (!heard)
                continue;
            if (!CHECK(read == steady && steady > 0))
                std::printf("  read %d of %d\n", read, steady);
            std::sort(errors.begin(), errors.end());
            const double median = errors.empty() ? NAN : errors[errors.size() / 2];
            if (std::getenv("STRUM_TRACE"))
                std::printf("  median %.4f, worst %.4f cents\n", median, worst);
            if (!CHECK(median <= s.median) | !CHECK(worst <= s.worst))
                std::printf("  median %.4f, worst %.4f cents\n", median, worst);
        }
        for (const Analysis& a : analyses)
            if (a.end >= lastOnset + 0.3)
                CHECK_EQ(a.strum, plucked >= 2);
    }
}

// One pluck, the other strings ringing in sympathy 30 to 40 dB under it: the
// plucked string read, and no strum.
void sympathetic()
{
    for (int plucked = 0; plucked < 4; ++plucked) {
        tonewick::testing::Row row(std::string(tonewick::strings::name(plucked)));
        Strum s{"", highG, {{{no}, {no}, {no}, {no}}}};
        const double quiet[] = {-30, -34, -37, -40};
        for (int string = 0; string < 4; ++string)
            s.plucks[string] = {8.0 * string - 12, string == plucked ? 0 : quiet[(string + plucked) % 4], 0.1};
        const auto analyses = listen(render(s), s.targets, s.rate, 256);
        int steady = 0, read = 0, strums = 0;
        for (const Analysis& a : analyses) {
            strums += a.strum;
            if (a.end < 0.4)
                continue;
            ++steady;
            read += a.readings[plucked] && std::abs(cents(*a.readings[plucked], pluckHz(s, plucked))) < 0.05;
        }
        CHECK_EQ(strums, 0);
        CHECK(steady > 0 && read == steady);
    }
}

// The block size is the capture's: any gives the same readings at the same
// times, and one block gives the readings of its last analysis.
void anyBlockSize()
{
    const Strum s{"", highG, {{{13, 0, 0.145}, {-31, 0, 0.13}, {22, 0, 0.115}, {-8, 0, 0.1}}}};
    const auto x = render(s);
    const auto reference = listen(x, s.targets, s.rate, 256);
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1920}, std::size_t{4096}, x.size()}) {
        tonewick::testing::Row row("block " + std::to_string(block));
        const auto analyses = listen(x, s.targets, s.rate, block);
        CHECK(!analyses.empty());
        if (block <= 256)
            CHECK_EQ(analyses.size(), reference.size());
        for (const Analysis& a : analyses) {
            const auto same = std::find_if(reference.begin(), reference.end(),
                                           [&](const Analysis& other) { return other.end == a.end; });
            CHECK(same != reference.end() && same->readings == a.readings && same->strum == a.strum);
        }
    }
}

// A reset forgets the strum; a new one is read afresh. Rates outside the
// range and targets that are no frequency read nothing, and break nothing.
void resetAndBadInput()
{
    const Strum first{"", highG, {{{13, 0, 0.1}, {-31, 0, 0.11}, {22, 0, 0.12}, {-8, 0, 0.13}}}};
    const Strum second{"", highG, {{{-20, 0, 0.1}, {no}, {no}, {30, 0, 0.12}}}};
    StrumDetector detector(highG, 48000);
    auto x = render(first);
    CHECK(detector.feed(x)[1].has_value());
    detector.reset();
    CHECK_EQ(detector.readingEnd(), std::int64_t{0});
    CHECK(!detector.feed({x.data(), 480})[1].has_value());
    const auto y = render(second);
    const auto& readings = detector.feed(y);
    CHECK(readings[0] && std::abs(cents(*readings[0], pluckHz(second, 0))) < 0.05);
    CHECK(!readings[1] && !readings[2]);
    CHECK(readings[3] && std::abs(cents(*readings[3], pluckHz(second, 3))) < 0.05);
    // Samples that are no number pass without poisoning what follows.
    x[30000] = std::numeric_limits<float>::quiet_NaN();
    x[30001] = std::numeric_limits<float>::infinity();
    detector.reset();
    const auto& afterNaN = detector.feed(x);
    CHECK(afterNaN[0] && afterNaN[1] && afterNaN[2] && afterNaN[3]);
    for (const double rate : {0.0, -1.0, 4000.0, 384000.0, std::numeric_limits<double>::quiet_NaN()}) {
        tonewick::testing::Row row("rate " + std::to_string(rate));
        StrumDetector bad(highG, rate);
        const auto& none = bad.feed(x);
        CHECK(!none[0] && !none[1] && !none[2] && !none[3]);
    }
    Targets broken = highG;
    broken[2] = std::numeric_limits<double>::quiet_NaN();
    broken[3] = -1;
    StrumDetector partly(broken, 48000);
    const auto& two = partly.feed(x);
    CHECK(two[0] && two[1] && !two[2] && !two[3]);
}

// Where each string is measured, chosen from the targets: the fundamental,
// which no other string's partial lies near in the usual tunings, high G and
// low (the rows above read them all there, and their collisions elsewhere).
void measuredPartials()
{
    for (const Targets& t : {highG, lowG}) {
        const StrumDetector d(t, 48000);
        for (int string = 0; string < 4; ++string)
            CHECK_EQ(d.measuredPartial(string), 1);
    }
}

void nothingUntilTheFirstFeed()
{
    const std::size_t before = allocations;
    StrumDetector detector(highG, 48000);
    StrumDetector moved = std::move(detector);
    moved.reset();
    CHECK_EQ(moved.readingEnd(), std::int64_t{0});
    CHECK(!moved.strum());
    CHECK(!moved.levels()[0].has_value());
    CHECK_EQ(allocations - before, std::size_t{0});
    const float one[1] = {0.5f};
    CHECK(!moved.feed(one)[0].has_value());
    CHECK(allocations > before);
}

} // namespace

int main()
{
    return tonewick::testing::run({
        {"synthetic", synthetic},
        {"sympathetic", sympathetic},
        {"anyBlockSize", anyBlockSize},
        {"resetAndBadInput", resetAndBadInput},
        {"measuredPartials", measuredPartials},
        {"nothingUntilTheFirstFeed", nothingUntilTheFirstFeed},
    });
}
