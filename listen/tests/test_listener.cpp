// The listening core on a made-up clock and a made-up device: the faults,
// each told once and in the window until the device gives sound again, a
// fault that follows another told too, the device watched for silence and
// stalls, our own tone kept out, the window cleared at each opening, and the
// meter's shapes. Standard C++ only, so that it runs on every target.
#include "Check.h"
#include "ListenLayout.h"
#include "Listener.h"
#include "MeterShapes.h"

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace tonewick::listen;

namespace {

const Targets kEqual{440.0, 329.6275569, 261.6255653, 391.9954360};

TimePoint at(int ms)
{
    return TimePoint{} + Milliseconds(ms);
}

struct FakeCapture : Capture {
    CaptureEvents* events = nullptr;
    bool canStart = true;
    int starts = 0, stops = 0;
    std::vector<bool> tones;
    bool start(CaptureEvents& e, Fault* kind, std::string* words) override
    {
        ++starts;
        if (!canStart) {
            *kind = Fault::NoThread;
            *words = "Resource temporarily unavailable";
            return false;
        }
        events = &e;
        return true;
    }
    void stop() override
    {
        ++stops;
        events = nullptr;
    }
    void ourTone(bool playing) override { tones.push_back(playing); }
};

// A core with its device, its clock, what it said on stderr, and the calls
// it posted to the window's thread, run when the test says (as Qt's queue).
struct Core {
    int nowMs = 0;
    FakeCapture* device = nullptr;
    int made = 0;
    std::vector<std::string> said;
    std::deque<std::function<void()>> posted;
    Listener listener{{[] { return kEqual; },
                       [this] {
                           ++made;
                           auto d = std::make_unique<FakeCapture>();
                           device = d.get();
                           return d;
                       },
                       [this](std::function<void()> call) { posted.push_back(std::move(call)); },
                       [this](const std::string& line) { said.push_back(line); },
                       {},
                       [this] { return at(nowMs); }}};

    void run()
    {
        while (!posted.empty()) {
            auto call = std::move(posted.front());
            posted.pop_front();
            call();
        }
    }
    CaptureEvents& events() { return *device->events; }
    // Blocks of 20 ms of a steady tone (0 Hz: exact zeros) until ms.
    void blocksUntil(int ms, double hz)
    {
        while (nowMs < ms) {
            nowMs += 20;
            std::vector<float> samples(960);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = hz > 0
                    ? static_cast<float>(
                          0.3
                          * std::sin(2 * std::numbers::pi * hz
                                     * (static_cast<double>(nowMs) / 1000 + static_cast<double>(i) / 48000)))
                    : 0.0f;
            if (device->events)
                events().block(samples, at(nowMs));
            run();
        }
    }
    // Nothing from the device until ms: the empty blocks it gives meanwhile,
    // more often than it must.
    CaptureEvents::Next quietUntil(int ms)
    {
        CaptureEvents::Next next = CaptureEvents::Next::Gather;
        while (nowMs < ms && next != CaptureEvents::Next::Reopen) {
            nowMs += 100;
            next = events().block({}, at(nowMs));
            run();
        }
        return next;
    }
    std::string status() { return listener.step(at(nowMs)).display.statusText; }
    // One block of 20 ms of the four strings at these cents from their
    // targets, each with a few harmonics, at these gains (0: not sounding).
    void chordBlock(const std::array<double, 4>& cents, const std::array<double, 4>& gains)
    {
        nowMs += 20;
        std::vector<float> samples(960);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = static_cast<double>(nowMs - 20) / 1000 + static_cast<double>(i) / 48000;
            double v = 0;
            for (std::size_t s = 0; s < 4; ++s)
                for (int h = 1; h <= 3 && gains[s] > 0; ++h)
                    v += gains[s] * 0.2 / h
                        * std::sin(2 * std::numbers::pi * h * kEqual[s] * std::exp2(cents[s] / 1200) * t);
            samples[i] = static_cast<float>(v);
        }
        if (device->events)
            events().block(samples, at(nowMs));
        run();
    }
};

std::string line(Fault kind)
{
    return faultLine(kind);
}

void theTableOfFaults()
{
    // Every kind has its own words, and a line short enough for the window.
    std::set<std::string_view> lines;
    for (const FaultFacts& f : kFaults) {
        tonewick::testing::Row row(std::string(f.line));
        CHECK(lines.insert(f.line).second);
        CHECK(&factsOf(f.kind) == &f);
        CHECK(f.line.size() <= 80);
    }
    CHECK_EQ(line(Fault::NoDevice), std::string("No microphone found. Listening once one is connected."));
}

// Nothing is made, measured or opened before the first open; closed, the
// device is stopped; opened again, the same device starts again.
void openAndClose()
{
    Core c;
    CHECK_EQ(c.made, 0);
    CHECK(!c.listener.active());
    c.listener.open(at(0));
    CHECK_EQ(c.made, 1);
    CHECK_EQ(c.device->starts, 1);
    CHECK(c.listener.active());
    CHECK_EQ(c.status(), std::string("Pluck a string"));
    c.listener.close();
    CHECK_EQ(c.device->stops, 1);
    CHECK(!c.listener.active());
    c.listener.open(at(10));
    CHECK_EQ(c.made, 1);
    CHECK_EQ(c.device->starts, 2);
}

// A reading heard, the window closed, and opened ten minutes later: it
// shows nothing of it. And what was on its way from the device as the
// window closed is dropped.
void aReopenedWindowShowsNothingStale()
{
    Core c;
    c.listener.open(at(0));
    c.events().opened(48000);
    c.blocksUntil(1000, 329.63);
    CHECK_EQ(c.listener.step(at(c.nowMs)).display.stringText, std::string("2nd - E"));
    c.nowMs += 20;
    std::vector<float> more(960, 0.25f);
    c.events().block(more, at(c.nowMs));
    c.listener.close();
    c.nowMs = 600000;
    c.listener.open(at(c.nowMs));
    c.run();
    const Display d = c.listener.step(at(c.nowMs)).display;
    CHECK(d.phase == Phase::Waiting);
    CHECK_EQ(d.stringText, std::string());
    CHECK(!d.dimmed);
}

// Each fault in the window and once on stderr, with the sound system's
// words; a failing retry says nothing new; the first sound clears it.
void faultsToldOnce()
{
    Core c;
    c.listener.open(at(0));
    c.events().failed(Fault::CannotOpen, "PulseAudio: Connection refused");
    c.run();
    // The window in a person's words; the sound system's own on stderr only.
    const std::string opening = "Cannot listen: the microphone would not open.";
    CHECK_EQ(c.status(), opening);
    c.events().failed(Fault::CannotOpen, "PulseAudio: Connection refused");
    c.events().failed(Fault::NoDevice, "none");
    c.run();
    CHECK_EQ(c.status(), opening);
    CHECK(c.said == std::vector<std::string>{opening + " (PulseAudio: Connection refused)"});
    // Opened: the line stays until sound comes.
    c.events().opened(48000);
    c.run();
    CHECK_EQ(c.status(), opening);
    c.blocksUntil(20, 440);
    CHECK_EQ(c.status(), std::string("Pluck a string"));

    // The device gone: told with its words.
    c.events().failed(Fault::Gone, "No such device");
    c.run();
    CHECK_EQ(c.status(), line(Fault::Gone));
    CHECK_EQ(c.said.back(), line(Fault::Gone) + " (No such device)");
    CHECK_EQ(c.said.size(), std::size_t(2));
}

// With "only silence" showing, the microphone pulled out: that is told,
// in the window and on stderr.
void oneFaultNeverHidesTheNext()
{
    Core c;
    c.listener.open(at(0));
    c.events().opened(48000);
    c.blocksUntil(2980, 0);
    CHECK_EQ(c.status(), std::string("Pluck a string"));
    c.blocksUntil(3020, 0);
    CHECK_EQ(c.status(), line(Fault::Silence));
    CHECK_EQ(c.said.size(), std::size_t(1));
    c.events().failed(Fault::Gone, "the device took no block back");
    c.run();
    CHECK_EQ(c.status(), line(Fault::Gone));
    CHECK_EQ(c.said.size(), std::size_t(2));
    CHECK_EQ(c.said.back(), line(Fault::Gone) + " (the device took no block back)");
    // Its retries failing say nothing more.
    c.events().failed(Fault::NoDevice, "none listed");
    c.run();
    CHECK_EQ(c.status(), line(Fault::Gone));
    CHECK_EQ(c.said.size(), std::size_t(2));
}

// A rate the detector cannot take: told, and the device given up for now.
void aRateOutOfRange()
{
    struct Case {
        unsigned rate;
        bool taken;
    };
    for (const Case& k :
         {Case{4000, false}, Case{7999, false}, Case{8000, true}, Case{192000, true}, Case{384000, false}}) {
        tonewick::testing::Row row(std::to_string(k.rate) + " Hz");
        Core c;
        c.listener.open(at(0));
        CHECK_EQ(c.events().opened(k.rate), k.taken);
        c.run();
        CHECK_EQ(c.status(), k.taken ? std::string("Pluck a string") : line(Fault::BadRate));
    }
}

// Only zeros since it opened: told at 3 s; the first sound clears it; and a
// quiet room after some sound is only quiet.
void onlyZeros()
{
    Core c;
    c.listener.open(at(0));
    c.events().opened(48000);
    c.blocksUntil(3000, 0);
    CHECK_EQ(c.status(), line(Fault::Silence));
    c.blocksUntil(3100, 440);
    CHECK_EQ(c.status(), std::string("In tune"));
    c.blocksUntil(20000, 0);
    CHECK_EQ(c.status(), std::string("Pluck a string"));
    CHECK_EQ(c.said.size(), std::size_t(1));
}

// A device that sends nothing for 2 s has stalled: told, and reopened; not
// while our tone plays, when the device may be held.
void aStall()
{
    Core c;
    c.listener.open(at(0));
    c.events().opened(48000);
    c.blocksUntil(100, 440);
    CHECK(c.quietUntil(2000) == CaptureEvents::Next::Gather);
    CHECK_EQ(c.status(), std::string("In tune"));
    CHECK(c.quietUntil(2200) == CaptureEvents::Next::Reopen);
    CHECK_EQ(c.status(), line(Fault::Stalled));

    Core t;
    t.listener.open(at(0));
    t.events().opened(48000);
    t.blocksUntil(100, 440);
    t.listener.playStarting(0, at(t.nowMs));
    CHECK(t.device->tones == std::vector<bool>{true});
    CHECK(t.quietUntil(5000) == CaptureEvents::Next::Gather);
    t.listener.playEnded(at(t.nowMs));
    CHECK(t.device->tones == (std::vector<bool>{true, false}));
    // Held by the play: the watch starts afresh after it.
    CHECK(t.quietUntil(6500) == CaptureEvents::Next::Gather);
    CHECK(t.quietUntil(8000) == CaptureEvents::Next::Reopen);
}

// No thread for the device: told on the window's thread, at the opening.
void noThread()
{
    Core c;
    c.listener.onChange([] {});
    c.made = 0;
    Listener l{{[] { return kEqual; },
                [] {
                    auto d = std::make_unique<FakeCapture>();
                    d->canStart = false;
                    return d;
                },
                [&c](std::function<void()> call) { c.posted.push_back(std::move(call)); },
                [&c](const std::string& said) { c.said.push_back(said); },
                {},
                {}}};
    l.open(at(0));
    CHECK(c.posted.empty());
    CHECK_EQ(l.step(at(0)).display.statusText, line(Fault::NoThread));
    CHECK_EQ(c.said.size(), std::size_t(1));
    CHECK(!l.active());
}

// Our tone: shown as playing; what the device hears meanwhile never read.
void ourTone()
{
    Core c;
    c.listener.open(at(0));
    c.events().opened(48000);
    c.listener.playStarting(2, at(0));
    CHECK_EQ(c.status(), std::string("Playing 3rd - C"));
    c.blocksUntil(1000, 261.63);
    c.listener.playEnded(at(1000));
    c.blocksUntil(1140, 261.63);
    CHECK_EQ(c.status(), std::string("Playing 3rd - C"));
    c.blocksUntil(1160, 0);
    CHECK_EQ(c.status(), std::string("Pluck a string"));
}

// What the step says a screen reader is told: a reading at once, a held
// reading once, that it is held, and the wake-up at the moment the display
// changes.
void stepsTellAndWake()
{
    Core c;
    c.listener.open(at(0));
    c.events().opened(48000);
    CHECK(!c.listener.step(at(0)).told);
    c.blocksUntil(500, 440);
    const Listener::Step s = c.listener.step(at(c.nowMs));
    // Told as it came, in blocksUntil's steps? No: only when asked.
    CHECK_EQ(s.told.value_or(""), std::string("1st - A, Note A4, 0.0 cents, In tune"));
    c.blocksUntil(600, 0);
    std::optional<TimePoint> wake = c.listener.step(at(c.nowMs)).wake;
    CHECK(wake.has_value());
    std::vector<std::string> told;
    while (wake) {
        const Listener::Step next = c.listener.step(*wake);
        if (next.told)
            told.push_back(*next.told);
        wake = next.wake;
    }
    CHECK(told == (std::vector<std::string>{"1st - A, Note A4, 0.0 cents, In tune, last heard", "Pluck a string"}));
}

// Both front ends fill these, on a meter 216 pixels wide at 96 dpi and at
// 1.5 times that.
void meterShapesAtTwoScales()
{
    Display reading;
    reading.needleShown = true;
    reading.needleCents = 0;
    reading.inTune = true;
    const std::vector<Shape> at96 = meterShapes(reading, 216, 70, 1.0);
    // The background, the band, eleven ticks, the base line, the needle.
    CHECK_EQ(at96.size(), std::size_t(15));
    CHECK(at96.front() == (Shape{0, 0, 216, 70, layout::meterBackground}));
    // The band from -3 to +3 cents, whole below the base line.
    CHECK(at96[1] == (Shape{102, 28, 12, 6, layout::inTuneBandColour}));
    CHECK(at96[2] == (Shape{8, 14, 1, 14, layout::scaleColour}));
    CHECK(at96[3] == (Shape{28, 14, 1, 8, layout::scaleColour}));
    CHECK(at96[13] == (Shape{8, 27, 200, 1, layout::scaleColour}));
    CHECK(at96[14] == (Shape{107, 14, 2, 36, layout::inTuneNeedleColour}));

    const std::vector<Shape> at144 = meterShapes(reading, 324, 105, 1.5);
    CHECK(at144[1] == (Shape{152, 42, 19, 9, layout::inTuneBandColour}));
    CHECK(at144[13] == (Shape{11, 40, 301, 2, layout::scaleColour}));
    CHECK(at144[14] == (Shape{161, 21, 3, 54, layout::inTuneNeedleColour}));

    // A held reading's needle dimmed; none without a reading.
    reading.dimmed = true;
    const Shape needle = meterShapes(reading, 216, 70, 1.0).back();
    CHECK(needle == (Shape{needle.left, needle.top, needle.width, needle.height, layout::dimmedColour}));
    CHECK_EQ(meterShapes(Display{}, 216, 70, 1.0).size(), std::size_t(14));

    // Beyond the scale's end: the needle at the end, a wedge outside it
    // pointing off the scale, its widest column against the needle.
    reading.dimmed = false;
    reading.inTune = false;
    reading.needleCents = -50;
    reading.beyond = -1;
    const std::vector<Shape> flat = meterShapes(reading, 216, 70, 1.0);
    CHECK_EQ(flat.size(), std::size_t(15 + layout::kBeyondMark));
    CHECK(flat[14] == (Shape{7, 14, 2, 36, layout::needleColour}));
    CHECK(flat[15] == (Shape{6, 38, 1, 12, layout::needleColour}));
    CHECK(flat.back() == (Shape{1, 43, 1, 2, layout::needleColour}));
    reading.needleCents = 50;
    reading.beyond = 1;
    const std::vector<Shape> sharp = meterShapes(reading, 216, 70, 1.0);
    CHECK(sharp[15] == (Shape{208, 38, 1, 12, layout::needleColour}));
    CHECK(sharp.back().left + sharp.back().width <= 216);

    // The scale's numbers and its ends' words, inside the meter at each
    // scale, flat at the left and sharp at the right.
    for (const double ratio : {1.0, 1.5, 2.0}) {
        tonewick::testing::Row row("ratio " + std::to_string(ratio));
        const int w = devicePixels(216, ratio), h = devicePixels(70, ratio);
        const std::vector<MeterText> texts = meterTexts(w, h, ratio);
        CHECK_EQ(texts.size(), std::size_t(5));
        for (const MeterText& t : texts) {
            CHECK(t.left >= 0 && t.top >= 0 && t.left + t.width <= w && t.top + t.height <= h);
            // Clear of the needle's span, but for the numbers above it.
            CHECK(t.top + t.height <= devicePixels(layout::kNeedleTop, ratio)
                  || t.top >= devicePixels(layout::kNeedleBottom, ratio));
        }
        CHECK_EQ(texts[3].text, std::string(layout::kFlatEnd));
        CHECK(texts[3].align == layout::Align::Left);
        CHECK_EQ(texts[4].text, std::string(layout::kSharpEnd));
        CHECK(texts[4].align == layout::Align::Right);
    }

    // The level's bar: its frame, its ground, and -30 dBFS half filled.
    Display level;
    CHECK_EQ(levelShapes(level, 110, 10, 1.0).size(), std::size_t(2));
    level.levelDb = -30.0;
    CHECK(levelShapes(level, 110, 10, 1.0).back() == (Shape{1, 1, 54, 8, layout::levelColour}));
    level.levelDb = 6.0;
    CHECK(levelShapes(level, 220, 20, 2.0).back() == (Shape{2, 2, 216, 16, layout::levelColour}));

    // What both windows tell of the level: whole dB, or nothing yet.
    const struct {
        std::optional<double> db;
        const char* said;
    } told[] = {{std::nullopt, "Nothing heard"}, {-30.0, "-30 dB"}, {-14.5, "-15 dB"}, {-0.4, "0 dB"}, {6.0, "6 dB"}};
    for (const auto& t : told) {
        level.levelDb = t.db;
        CHECK_EQ(levelText(level), std::string(t.said));
    }
}

// The string chosen in the tuning window, told before the window opened,
// leads: a far-off note is read against it. The input's level comes with
// the sound.
void theChosenStringAndTheLevel()
{
    Core c;
    c.listener.choose(0);
    c.listener.open(at(0));
    c.events().opened(48000);
    c.blocksUntil(600, 329.63);
    Display d = c.listener.step(at(c.nowMs)).display;
    CHECK_EQ(d.stringText, std::string("1st - A"));
    CHECK_EQ(d.centsText, std::string("-500.0 cents"));
    CHECK_EQ(d.statusText, std::string("Tune up"));
    // A sine of amplitude 0.3: -13.5 dBFS.
    CHECK(d.levelDb && std::abs(*d.levelDb - 20 * std::log10(0.3 / std::sqrt(2.0))) < 0.5);
    // Stop put the dot out: the nearest rule again, and E is E.
    c.listener.choose(-1);
    d = c.listener.step(at(c.nowMs)).display;
    CHECK_EQ(d.stringText, std::string("2nd - E"));
}

// A strum reaches the window: the ear's strum readings, taken to the
// window's thread, become step()'s four rows and its one sentence; a single
// pluck, its other strings ringing 40 dB under, never shows the rows.
void aStrumReachesTheWindow()
{
    const std::array<double, 4> cents{-12.0, 7.0, 0.0, 20.0};
    struct Case {
        const char* name;
        std::array<double, 4> gains;
        bool strum;
        std::array<const char*, 4> rows; // each row's start
        const char* told;                // the last sentence told
    };
    const Case cases[] = {
        {"three strings, the 3rd damped",
         {1, 1, 0, 1},
         true,
         {"1st - A: -12.", "2nd - E: +7.", "3rd - C: not heard", "4th - G: +20."},
         "1st - A 12 cents flat, 2nd - E 7 cents sharp, 4th - G 20 cents sharp; 3rd not heard"},
        {"four strings",
         {1, 1, 1, 1},
         true,
         {"1st - A: -12.", "2nd - E: +7.", "3rd - C: ", "4th - G: +20."},
         "1st - A 12 cents flat, 2nd - E 7 cents sharp, 4th - G 20 cents sharp; 3rd in tune"},
        {"a single pluck", {1, 0.01, 0.01, 0.01}, false, {}, "1st - A, Note A4, "},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        Core core;
        core.listener.open(at(0));
        core.events().opened(48000);
        bool everShown = false;
        std::string told;
        Display d;
        while (core.nowMs < 600) {
            core.chordBlock(cents, c.gains);
            const Listener::Step s = core.listener.step(at(core.nowMs));
            everShown = everShown || s.display.strumShown;
            if (s.told)
                told = *s.told;
            d = s.display;
        }
        CHECK_EQ(everShown, c.strum);
        CHECK_EQ(d.strumShown, c.strum);
        CHECK_EQ(told.substr(0, std::string(c.told).size()), std::string(c.told));
        if (!c.strum) {
            CHECK_EQ(d.stringText, std::string("1st - A"));
            continue;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string start(c.rows[i]);
            CHECK_EQ(d.strumRows[i].text.substr(0, start.size()), start);
            CHECK_EQ(d.strumRows[i].heard, c.gains[i] > 0);
        }
    }
}

} // namespace

int main()
{
    return tonewick::testing::run({
        {"the table of faults", theTableOfFaults},
        {"open and close", openAndClose},
        {"a reopened window shows nothing stale", aReopenedWindowShowsNothingStale},
        {"faults told once", faultsToldOnce},
        {"one fault never hides the next", oneFaultNeverHidesTheNext},
        {"a rate out of range", aRateOutOfRange},
        {"only zeros", onlyZeros},
        {"a stall", aStall},
        {"no thread", noThread},
        {"our tone", ourTone},
        {"steps tell and wake", stepsTellAndWake},
        {"the meter's shapes at two scales", meterShapesAtTwoScales},
        {"the chosen string and the level", theChosenStringAndTheLevel},
        {"a strum reaches the window", aStrumReachesTheWindow},
    });
}
