// The ear on a made-up clock: what it passes on to the window from a pluck,
// from silence, and around our own tone. Standard C++ only.
#include "Check.h"
#include "Ear.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace tonewick::listen;

namespace {

constexpr unsigned kRate = 48000;

TimePoint at(int ms)
{
    return TimePoint{} + Milliseconds(ms);
}

// A string's sound: a few harmonics, steady; or silence at 0 Hz.
std::vector<float> sound(double hz, unsigned rate, int frames, long& phase)
{
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (float& s : out) {
        const double t = static_cast<double>(phase++) / rate;
        double v = 0;
        for (int h = 1; h <= 4 && hz > 0; ++h)
            v += 0.3 / h * std::sin(2 * std::numbers::pi * h * hz * t);
        s = static_cast<float>(v);
    }
    return out;
}

// An ear on a gate of its own, and what it passed on.
struct Heard {
    ToneGate gate;
    std::vector<Ear::Reading> readings;
    std::vector<std::string> events; // "fault KIND WORDS", "back"
    std::vector<Ear::Strum> strums;
    Ear ear{gate,
            {[this](Ear::Reading r, TimePoint) { readings.push_back(r); },
             [this](Fault kind, const std::string& words) {
                 events.push_back("fault " + std::string(factsOf(kind).line) + " " + words);
             },
             [this] { events.push_back("back"); },
             {},
             [this](const Ear::Strum& hz, TimePoint) { strums.push_back(hz); }}};
    Heard(unsigned rate = kRate) { ear.opened(rate); }
    void deafen() { gate.shut(); }
    void hearFrom(TimePoint t) { gate.openFrom(t); }
};

// Feeds blocks, as captured, of one sound; what the ear passed on.
struct Feeder {
    Heard& h;
    unsigned rate = kRate;
    long phase = 0;
    int ms = 0;
    int blockMs = 80;

    std::vector<Ear::Reading> feed(double hz, int blocks)
    {
        std::vector<Ear::Reading> passed;
        const int frames = static_cast<int>(rate * blockMs / 1000);
        for (int b = 0; b < blocks; ++b) {
            ms += blockMs;
            const auto samples = sound(hz, rate, frames, phase);
            const std::size_t before = h.readings.size();
            h.ear.block(samples, at(ms));
            passed.insert(passed.end(), h.readings.begin() + static_cast<long>(before), h.readings.end());
        }
        return passed;
    }
};

bool near(const Ear::Reading& r, double hz)
{
    return r && std::abs(1200 * std::log2(*r / hz)) < 1;
}

void aPluckThenSilence()
{
    Heard h;
    Feeder f{h};
    // A quiet room before: the window is never woken.
    CHECK(f.feed(0, 10).empty());
    const auto ringing = f.feed(440, 10);
    CHECK(!ringing.empty());
    for (const auto& r : ringing)
        CHECK(near(r, 440));
    // The note stops: "none" once, then nothing however long the quiet.
    const auto after = f.feed(0, 20);
    CHECK_EQ(after.size(), std::size_t(1));
    CHECK(!after.empty() && !after.front());
}

void settlingFromAPluckToItsReading()
{
    // What decides whether the next audio is wanted at once: only between a
    // pluck and its first reading.
    Heard h;
    Feeder f{h};
    f.blockMs = 20;
    CHECK(f.feed(0, 10).empty());
    CHECK(!h.ear.settling());
    CHECK(f.feed(440, 1).empty());
    CHECK(h.ear.settling());
    int blocks = 1;
    while (f.feed(440, 1).empty() && blocks < 20)
        ++blocks;
    CHECK(blocks < 6);
    CHECK(!h.ear.settling());
    f.feed(440, 20);
    CHECK(!h.ear.settling());
    f.feed(0, 20);
    CHECK(!h.ear.settling());
}

void ourToneIsDropped()
{
    Heard h;
    Feeder f{h};
    CHECK(!f.feed(261.63, 10).empty());
    // Our tone plays (no block of it need come here), then its echo.
    h.deafen();
    h.hearFrom(at(f.ms + 1000));
    CHECK(f.feed(392, 12).empty()); // up to 960 ms: ours
    // What follows is a new sound: a quiet room after the tone passes
    // nothing, not even the end of the note heard before it.
    CHECK(f.feed(0, 5).empty());
    const auto next = f.feed(329.63, 10);
    CHECK(!next.empty());
    for (const auto& r : next)
        CHECK(near(r, 329.63));
}

void aToneBetweenTwoBlocks()
{
    // The play came and went between two blocks: the note heard before it
    // is over, and its "none" is not owed.
    Heard h;
    Feeder f{h};
    CHECK(!f.feed(440, 10).empty());
    h.deafen();
    h.hearFrom(at(f.ms));
    CHECK(f.feed(0, 3).empty());
}

void aRestartAndANewRate()
{
    Heard h;
    Feeder f{h};
    CHECK(!f.feed(440, 10).empty());
    // The device failed and came back at another rate.
    h.ear.failed(Fault::Gone, "pulled out");
    h.ear.opened(44100);
    f.rate = 44100;
    CHECK(f.feed(0, 3).empty());
    const auto back = f.feed(392, 10);
    CHECK(!back.empty());
    for (const auto& r : back)
        CHECK(near(r, 392));
}

// The input's level: passed on as it moves, never more often than every
// kLevelEvery, and not at all while it stands, so that a steady room does
// not wake the window; it falls at kLevelFall once the sound stops.
void theLevel()
{
    ToneGate gate;
    std::vector<std::pair<int, double>> levels;
    Ear ear{gate,
            {[](Ear::Reading, TimePoint) {},
             [](Fault, const std::string&) {},
             [] {},
             [&](double db) { levels.emplace_back(-1, db); },
             {}}};
    ear.opened(kRate);
    long phase = 0;
    int ms = 0;
    const auto feed = [&](double hz, double gain, int until) {
        while (ms < until) {
            ms += 10;
            std::vector<float> block = sound(hz, kRate, static_cast<int>(kRate / 100), phase);
            for (float& v : block)
                v *= static_cast<float>(gain);
            const std::size_t before = levels.size();
            ear.block(block, at(ms));
            for (std::size_t k = before; k < levels.size(); ++k)
                levels[k].first = ms;
        }
    };
    feed(440.0, 1.0, 2000);
    // A steady sound: told once.
    CHECK_EQ(levels.size(), std::size_t(1));
    feed(440.0, 0.1, 2500); // 20 dB quieter: it falls, told as it goes
    feed(440.0, 1.0, 3000); // and rises at once
    for (std::size_t k = 1; k < levels.size(); ++k)
        CHECK(levels[k].first - levels[k - 1].first >= Ear::kLevelEvery.count());
    CHECK(!levels.empty() && levels.back().first <= 2600);
    if (levels.size() > 2) {
        CHECK(levels[1].second < levels[0].second);
        CHECK(std::abs(levels.back().second - levels[0].second) < 0.5);
    }
    feed(0.0, 1.0, 6000);
    CHECK(levels.back().second <= Ear::kLevelFloor + Ear::kLevelStep);
}

// Strings at these cents from equal temperament, each with a few harmonics,
// at these gains (0 for a string not sounding).
std::vector<float> strings(const std::array<double, 4>& cents, const std::array<double, 4>& gains, int frames,
                           long& phase)
{
    const Targets t = tonewick::strings::equalTempered();
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (float& s : out) {
        const double time = static_cast<double>(phase++) / kRate;
        double v = 0;
        for (int i = 0; i < 4; ++i)
            for (int h = 1; h <= 3 && gains[i] > 0; ++h)
                v += gains[i] * 0.2 / h
                    * std::sin(2 * std::numbers::pi * h * t[i] * std::pow(2.0, cents[i] / 1200.0) * time);
        s = static_cast<float>(v);
    }
    return out;
}

// The strum detector beside the single one: a strum is passed on with each
// string's pitch; one string over quiet sympathetic ringing, a quiet room,
// and our own tone pass on none.
void aStrumIsPassedOn()
{
    const Targets t = tonewick::strings::equalTempered();
    const std::array<double, 4> cents{-12.0, 7.0, 0.0, 20.0};
    struct Case {
        const char* name;
        std::array<double, 4> gains;
        bool deaf;
        bool strum;
    };
    const Case cases[] = {
        {"four strings", {1, 1, 1, 1}, false, true},
        {"three strings, the 3rd damped", {1, 0.5, 0, 1}, false, true},
        {"one string, the others ringing 40 dB under", {1, 0.01, 0.01, 0.01}, false, false},
        {"a quiet room", {0, 0, 0, 0}, false, false},
        {"our tone playing", {1, 1, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        Heard h;
        if (c.deaf)
            h.deafen();
        long phase = 0;
        for (int b = 1; b <= 50; ++b)
            h.ear.block(strings(cents, c.gains, kRate / 100, phase), at(10 * b));
        CHECK_EQ(!h.strums.empty(), c.strum);
        if (h.strums.empty())
            continue;
        const Ear::Strum& last = h.strums.back();
        for (int i = 0; i < 4; ++i) {
            CHECK_EQ(last[i].has_value(), c.gains[i] > 0);
            if (last[i])
                CHECK(near(last[i], t[i] * std::pow(2.0, cents[i] / 1200.0)));
        }
    }
}

} // namespace

int main()
{
    return tonewick::testing::run({
        {"a pluck, then silence", aPluckThenSilence},
        {"settling from a pluck to its reading", settlingFromAPluckToItsReading},
        {"our tone is dropped", ourToneIsDropped},
        {"a tone between two blocks", aToneBetweenTwoBlocks},
        {"a restart and a new rate", aRestartAndANewRate},
        {"the level", theLevel},
        {"a strum is passed on", aStrumIsPassedOn},
    });
}
