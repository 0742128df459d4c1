// The Listen window's display model on a made-up clock: what it shows for a
// reading, how a reading is held and dropped, our own tone and its echo, the
// screen reader's announcements, and where the window opens. Standard C++
// only, so that it runs on every target.
#include "Check.h"
#include "ListenLayout.h"
#include "ListenModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace tonewick::listen;

namespace {

const Targets kEqual{440.0, 329.6275569, 261.6255653, 391.9954360};

TimePoint at(int ms)
{
    return TimePoint{} + Milliseconds(ms);
}

double off(double hz, double cents)
{
    return hz * std::pow(2.0, cents / 1200.0);
}

// The rules of a reading: the chosen string leads, however far off; with
// none chosen a string is named only near its tone or an octave of it; the
// note heard is always named; outside the in-tune band the way to turn is
// always said.
void textsOfAReading()
{
    struct Case {
        const char* name;
        int chosen;
        double hz;
        const char* string;
        const char* note;
        const char* cents;
        const char* hzText;
        const char* status;
        std::string_view advice;
        bool inTune;
        double needle;
        int beyond;
    };
    const std::string_view none;
    const Case cases[] = {
        {"right on", -1, 440.0, "1st - A", "Note A4", "0.0 cents", "440.0 Hz", "In tune", none, true, 0.0, 0},
        {"a hair flat shows no minus", -1, off(kEqual[2], -0.04), "3rd - C", "Note C4", "0.0 cents", "261.6 Hz",
         "In tune", none, true, 0.0, 0},
        {"3.04 shows 3.0, in tune", -1, off(kEqual[1], 3.04), "2nd - E", "Note E4", "+3.0 cents", "330.2 Hz", "In tune",
         none, true, 3.0, 0},
        {"3.06 shows 3.1: which way is said", -1, off(kEqual[1], 3.06), "2nd - E", "Note E4", "+3.1 cents", "330.2 Hz",
         "Tune down", none, false, 3.1, 0},
        {"flat", -1, off(kEqual[3], -12.34), "4th - G", "Note G4", "-12.3 cents", "389.2 Hz", "Tune up", none, false,
         -12.3, 0},
        {"at the scale's end", -1, off(kEqual[3], 49.96), "4th - G", "Note G4", "+50.0 cents", "403.5 Hz", "Tune down",
         none, false, 50.0, 0},
        {"a low G against the high G's tone", -1, off(kEqual[3] / 2, -3.3), "4th - G", "Note G3", "-3.3 cents",
         "195.6 Hz", "Tune up", kOctaveBelow, false, -3.3, 0},
        {"an A an octave up", -1, off(880.0, 10.0), "1st - A", "Note A5", "+10.0 cents", "885.1 Hz", "Tune down",
         kOctaveAbove, false, 10.0, 0},
        {"far from every string: the note alone", -1, 1100.0, "", "Note C#6", "", "1100.0 Hz", "", kChooseString, false,
         0.0, 0},
        {"a new A string 400 cents flat, none chosen", -1, off(440.0, -400.0), "", "Note F4", "", "349.2 Hz", "",
         kChooseString, false, 0.0, 0},
        {"the same, its string chosen", 0, off(440.0, -400.0), "1st - A", "Note F4", "-400.0 cents", "349.2 Hz",
         "Tune up", none, false, -50.0, -1},
        {"an E against the chosen A", 0, kEqual[1], "1st - A", "Note E4", "-500.0 cents", "329.6 Hz", "Tune up", none,
         false, -50.0, -1},
        {"an A against the chosen E", 1, 440.0, "2nd - E", "Note A4", "+500.0 cents", "440.0 Hz", "Tune down", none,
         false, 50.0, 1},
        {"the chosen string heard an octave low", 3, off(kEqual[3] / 2, -3.3), "4th - G", "Note G3", "-3.3 cents",
         "195.6 Hz", "Tune up", kOctaveBelow, false, -3.3, 0},
        {"another string's tone, its own string chosen", 2, kEqual[3], "3rd - C", "Note G4", "+700.0 cents", "392.0 Hz",
         "Tune down", none, false, 50.0, 1},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        ListenModel m(kEqual);
        m.choose(c.chosen);
        m.reading(c.hz, at(0));
        const Display d = m.display(at(0));
        CHECK(d.phase == Phase::Reading);
        CHECK_EQ(d.stringText, std::string(c.string));
        CHECK_EQ(d.noteText, std::string(c.note));
        CHECK_EQ(d.centsText, std::string(c.cents));
        CHECK_EQ(d.hzText, std::string(c.hzText));
        CHECK_EQ(d.statusText, std::string(c.status));
        CHECK_EQ(d.adviceText, std::string(c.advice));
        CHECK_EQ(d.inTune, c.inTune);
        CHECK_EQ(d.needleShown, *c.string != 0);
        CHECK(std::abs(d.needleCents - c.needle) < 1e-9);
        CHECK_EQ(d.beyond, c.beyond);
        CHECK(!d.dimmed);
    }

    // Choosing a string, and Stop putting its dot out, read the sound heard
    // again at once.
    ListenModel m(kEqual);
    m.reading(off(440.0, -400.0), at(0));
    m.choose(0);
    CHECK_EQ(m.display(at(10)).stringText, std::string("1st - A"));
    m.choose(-1);
    CHECK_EQ(m.display(at(20)).stringText, std::string());
    CHECK_EQ(m.display(at(20)).adviceText, std::string(kChooseString));

    // The targets are what the buttons play: a 442 Hz tone set tunes to 442.
    Targets high = kEqual;
    for (double& t : high)
        t *= 442.0 / 440.0;
    ListenModel tuned(high);
    tuned.reading(442.0, at(0));
    CHECK_EQ(tuned.display(at(0)).centsText, std::string("0.0 cents"));
}

// A script of events and of what the window shows at given moments.
enum class Do { Hz, None, PlayStart, PlayEnd, Fault, FaultGone, Expect };
struct Step {
    int ms;
    Do what;
    double hz = 0;           // Hz; for PlayStart the string index
    Phase phase = {};        // for Expect
    const char* status = ""; // for Expect, Fault
};

void runScript(const std::vector<Step>& script)
{
    ListenModel m(kEqual);
    for (const Step& s : script) {
        tonewick::testing::Row row("at " + std::to_string(s.ms) + " ms");
        switch (s.what) {
        case Do::Hz: m.reading(s.hz, at(s.ms)); break;
        case Do::None: m.reading(std::nullopt, at(s.ms)); break;
        case Do::PlayStart: m.playStarted(static_cast<int>(s.hz), at(s.ms)); break;
        case Do::PlayEnd: m.playEnded(at(s.ms)); break;
        case Do::Fault: m.fault(s.status, at(s.ms)); break;
        case Do::FaultGone: m.faultCleared(at(s.ms)); break;
        case Do::Expect: {
            const Display d = m.display(at(s.ms));
            CHECK(d.phase == s.phase);
            CHECK_EQ(d.statusText, std::string(s.status));
            CHECK_EQ(d.dimmed, s.phase == Phase::Held);
            CHECK_EQ(d.needleShown, s.phase == Phase::Reading || s.phase == Phase::Held);
            CHECK_EQ(m.hearing(at(s.ms)), s.phase != Phase::Playing);
            break;
        }
        }
    }
}

void aNoteHeldThenDropped()
{
    runScript({
        {0, Do::Expect, 0, Phase::Waiting, "Pluck a string"},
        {0, Do::None},
        {5, Do::Expect, 0, Phase::Waiting, "Pluck a string"},
        {10, Do::Hz, 440.0},
        {10, Do::Expect, 0, Phase::Reading, "In tune"},
        // One unsure block in a sounding note changes nothing.
        {20, Do::None},
        {100, Do::Expect, 0, Phase::Reading, "In tune"},
        {110, Do::Hz, 440.5},
        {1000, Do::None},
        {1119, Do::Expect, 0, Phase::Reading, "In tune"},
        {1120, Do::Expect, 0, Phase::Held, "In tune, last heard"},
        {1500, Do::None},
        {2999, Do::Expect, 0, Phase::Held, "In tune, last heard"},
        {3000, Do::Expect, 0, Phase::Waiting, "Pluck a string"},
        // A new note while the last one is held shows at once, undimmed.
        {4000, Do::Hz, 440.0},
        {4100, Do::None},
        {4500, Do::Hz, 335.0},
        {4500, Do::Expect, 0, Phase::Reading, "Tune down"},
    });
}

void numbersReadable()
{
    // A note going sharp by 0.5 cents a block, read every 80 ms: the needle
    // follows every reading, the numbers change at most every 200 ms.
    ListenModel m(kEqual);
    std::string numbers;
    int numbersChangedAt = -1000;
    double lastNeedle = -100;
    bool wasInTune = false;
    for (int ms = 0; ms <= 1600; ms += 80) {
        tonewick::testing::Row row("at " + std::to_string(ms) + " ms");
        const double cents = -10.0 + ms / 160.0;
        m.reading(off(440.0, cents), at(ms));
        const Display d = m.display(at(ms));
        CHECK(std::abs(d.needleCents - cents) < 0.051);
        CHECK(d.needleCents > lastNeedle);
        lastNeedle = d.needleCents;
        // Whether it is in tune follows the latest reading, at once, and
        // the numbers with it.
        CHECK_EQ(d.inTune, std::abs(cents) <= kInTuneCents + 0.05);
        CHECK_EQ(d.statusText, std::string(d.inTune ? "In tune" : cents < 0 ? "Tune up" : "Tune down"));
        if (d.centsText + d.hzText != numbers) {
            CHECK(ms == 0 || d.inTune != wasInTune || ms - numbersChangedAt >= kNumbersEvery.count());
            numbers = d.centsText + d.hzText;
            numbersChangedAt = ms;
        }
        // Numbers that change are this reading's, never a stale one's.
        if (ms == numbersChangedAt)
            CHECK_EQ(d.centsText, ListenModel::centsText(cents));
        wasInTune = d.inTune;
    }
    // Another string shows at once; so does the last reading once the note
    // stops.
    m.reading(off(391.9954, 4.0), at(1680));
    CHECK_EQ(m.display(at(1680)).stringText, std::string("4th - G"));
    m.reading(off(391.9954, 4.4), at(1760));
    CHECK_EQ(m.display(at(1760)).centsText, std::string("+4.0 cents"));
    m.reading(std::nullopt, at(1840));
    CHECK_EQ(m.display(at(1840)).centsText, std::string("+4.4 cents"));
}

void ourToneIsNotHeard()
{
    runScript({
        {0, Do::Hz, 440.0},
        {10, Do::PlayStart, 2},
        {10, Do::Expect, 0, Phase::Playing, "Playing 3rd - C"},
        // Our tone in the microphone: never a reading.
        {500, Do::Hz, 261.6},
        {1010, Do::PlayEnd},
        {1100, Do::Hz, 261.6},
        {1159, Do::Expect, 0, Phase::Playing, "Playing 3rd - C"},
        {1160, Do::Expect, 0, Phase::Waiting, "Pluck a string"},
        {1170, Do::Hz, 329.6},
        {1170, Do::Expect, 0, Phase::Reading, "In tune"},
        // The gap between two plays of a repeat is heard.
        {1200, Do::PlayStart, 1},
        {2200, Do::PlayEnd},
        {2400, Do::Hz, 440.0},
        {2400, Do::Expect, 0, Phase::Reading, "In tune"},
        {4200, Do::PlayStart, 1},
        {4200, Do::Expect, 0, Phase::Playing, "Playing 2nd - E"},
    });
}

void aFaultAndItsEnd()
{
    const char* line = "No sound input: the sound server refused";
    runScript({
        {0, Do::Hz, 440.0},
        {10, Do::Fault, 0, {}, line},
        {10, Do::Expect, 0, Phase::Fault, line},
        {5000, Do::Expect, 0, Phase::Fault, line},
        {6000, Do::FaultGone},
        {6000, Do::Expect, 0, Phase::Waiting, "Pluck a string"},
        {6010, Do::Hz, 261.63},
        {6010, Do::Expect, 0, Phase::Reading, "In tune"},
    });
}

// Everything the screen reader is told, when the model is asked after every
// event and at every moment nextChange names, as a front end asks.
struct Told {
    int ms;
    std::string text;
};
struct Feed {
    int ms;
    std::optional<double> hz;
};
std::vector<Told> announcements(const std::vector<Feed>& feeds, int until)
{
    ListenModel m(kEqual);
    std::vector<Told> told;
    const auto ask = [&](int ms) {
        if (auto text = m.announcement(at(ms)))
            told.push_back({ms, *text});
    };
    ask(0);
    std::size_t i = 0;
    int now = 0;
    while (now <= until) {
        const std::optional<TimePoint> wake = m.nextChange(at(now));
        const int nextFeed = i < feeds.size() ? feeds[i].ms : until + 1;
        int wakeMs = until + 1;
        if (wake)
            wakeMs = static_cast<int>(std::chrono::duration_cast<Milliseconds>(*wake - TimePoint{}).count());
        CHECK(!wake || wakeMs > now);
        now = std::min(nextFeed, wakeMs);
        if (now > until)
            break;
        while (i < feeds.size() && feeds[i].ms == now)
            m.reading(feeds[i++].hz, at(now));
        ask(now);
    }
    return told;
}

void aScreenReaderIsToldNotFlooded()
{
    // A note drifting slowly into tune and out, read every 10 ms for 6 s.
    std::vector<Feed> drift;
    for (int ms = 10; ms <= 6000; ms += 10)
        drift.push_back({ms, off(440.0, -20.0 + ms / 150.0)});
    const std::vector<Told> told = announcements(drift, 6000);
    CHECK(!told.empty());
    CHECK_EQ(told.front().text, std::string("1st - A, Note A4, -19.9 cents, Tune up"));
    // At most once a second, except a change of string or in-tune state,
    // which is told at once, the gap allowing.
    for (std::size_t k = 1; k < told.size(); ++k) {
        const bool turned = (told[k].text.find("In tune") != std::string::npos)
            != (told[k - 1].text.find("In tune") != std::string::npos);
        CHECK(told[k].ms - told[k - 1].ms >= (turned ? kAnnounceGap : kAnnounceEvery).count());
    }
    // Into tune at -3.0 cents (2550 ms), out beyond +3.0 (3460 ms): told then.
    bool in = false, out = false;
    for (const Told& t : told) {
        in = in || (t.ms == 2550 && t.text == "1st - A, Note A4, -3.0 cents, In tune");
        out = out || (t.ms == 3460 && t.text == "1st - A, Note A4, +3.1 cents, Tune down");
    }
    CHECK(in);
    CHECK(out);

    // A sound that flips between two strings every block: told no more often
    // than the gap allows.
    std::vector<Feed> flapping;
    for (int ms = 10; ms <= 3000; ms += 10)
        flapping.push_back({ms, (ms / 10) % 2 ? 440.0 : 391.9954});
    const std::vector<Told> flapTold = announcements(flapping, 3000);
    for (std::size_t k = 1; k < flapTold.size(); ++k)
        CHECK(flapTold[k].ms - flapTold[k - 1].ms >= kAnnounceGap.count());

    // A note that dies: held, said once, then "Pluck a string" once.
    std::vector<Feed> dying{{10, 440.0}, {500, 440.0}, {510, std::nullopt}, {520, std::nullopt}, {4000, std::nullopt}};
    const std::vector<Told> dyingTold = announcements(dying, 5000);
    CHECK_EQ(dyingTold.size(), std::size_t(3));
    if (dyingTold.size() == 3) {
        CHECK_EQ(dyingTold[0].text, std::string("1st - A, Note A4, 0.0 cents, In tune"));
        CHECK_EQ(dyingTold[1].ms, 630);
        CHECK_EQ(dyingTold[1].text, std::string("1st - A, Note A4, 0.0 cents, In tune, last heard"));
        CHECK_EQ(dyingTold[2].ms, 2510);
        CHECK_EQ(dyingTold[2].text, std::string("Pluck a string"));
    }
    // Far from every string: the note, and how to get its string's reading.
    const std::vector<Told> farTold = announcements({{10, 1100.0}}, 100);
    CHECK_EQ(farTold.size(), std::size_t(1));
    if (!farTold.empty())
        CHECK_EQ(farTold[0].text, "Note C#6, " + std::string(kChooseString));

    // Nothing at the window's opening, our tone and a fault told once each.
    ListenModel m(kEqual);
    CHECK(!m.announcement(at(0)));
    m.playStarted(0, at(1000));
    CHECK_EQ(m.announcement(at(1000)).value_or(""), std::string("Playing 1st - A"));
    CHECK(!m.announcement(at(1500)));
    m.playEnded(at(2000));
    m.fault("The sound input has gone", at(2500));
    CHECK_EQ(m.announcement(at(2500)).value_or(""), std::string("The sound input has gone"));
    CHECK(!m.announcement(at(9000)));
    CHECK(!m.nextChange(at(9000)));
}

void whereTheWindowOpens()
{
    using namespace layout;
    const Rect screen{0, 0, 1024, 768};
    struct Case {
        const char* name;
        Rect tuning;
        Point expected;
    };
    const Case cases[] = {
        {"room at the right", {100, 100, 240, 210}, {348, 100}},
        {"at the right edge: left of it", {700, 50, 240, 210}, {452, 50}},
        {"no room either side: below it", {10, 100, 900, 210}, {10, 318}},
        {"no room either side nor below: above it", {10, 400, 900, 300}, {10, 152}},
        {"no room anywhere: the right edge", {10, 100, 900, 500}, {784, 100}},
        {"low on the screen: lifted", {100, 700, 240, 210}, {348, 528}},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        const Point p = besideTuningWindow(c.tuning, 240, 240, screen, kGapToTuningWindow);
        CHECK_EQ(p.x, c.expected.x);
        CHECK_EQ(p.y, c.expected.y);
    }
    // The scale's ends and middle on whole pixels, the needle stopping there.
    CHECK_EQ(meterX(-50, 216, 8), 8);
    CHECK_EQ(meterX(0, 216, 8), 108);
    CHECK_EQ(meterX(50, 216, 8), 207);
    CHECK_EQ(meterX(400, 216, 8), 207);
    CHECK_EQ(meterX(-50, 432, 16), 16);
    CHECK_EQ(meterX(50, 432, 16), 415);
}

// The strum view's rules, as a strum rings on: two strings or more show all
// four rows; one string (whatever rings beside it: the ear reports no strum
// then) and a chosen string keep the single view; the rows stay a while
// after the strum, then the single view comes back.
void whenAStrumIsShown()
{
    const ListenModel::Strum strum{off(kEqual[0], 1.0), off(kEqual[1], -12.0), std::nullopt, off(kEqual[3], 5.0)};
    struct Case {
        const char* name;
        int chosen;
        int strumUntil;  // ms; strum readings every 10 ms up to here
        int singleUntil; // single readings of the 2nd string up to here
        int lookAt;
        bool strumShown;
        const char* stringText; // the single view's, when it shows
    };
    const Case cases[] = {
        {"a strum: all four", -1, 300, 300, 300, true, ""},
        {"one string, others ringing: the single view", -1, 0, 300, 300, false, "2nd - E"},
        {"a chosen string keeps the single view", 1, 300, 300, 300, false, "2nd - E"},
        {"the rows stay after the strum", -1, 300, 1200, 1200, true, ""},
        {"then the single view again", -1, 300, 1400, 1400, false, "2nd - E"},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        ListenModel m(kEqual);
        m.choose(c.chosen);
        for (int t = 10; t <= std::max(c.strumUntil, c.singleUntil); t += 10) {
            if (t <= c.singleUntil)
                m.reading(off(kEqual[1], -12.0), at(t));
            if (t <= c.strumUntil)
                m.strum(strum, at(t));
        }
        const Display d = m.display(at(c.lookAt));
        CHECK_EQ(d.strumShown, c.strumShown);
        if (c.strumShown) {
            CHECK_EQ(d.strumRows[0].text, std::string("1st - A: +1.0 cents, In tune"));
            CHECK_EQ(d.strumRows[1].text, std::string("2nd - E: -12.0 cents, Tune up"));
            CHECK_EQ(d.strumRows[2].text, std::string("3rd - C: not heard"));
            CHECK_EQ(d.strumRows[3].text, std::string("4th - G: +5.0 cents, Tune down"));
            CHECK(!d.strumRows[2].heard);
            CHECK(d.strumRows[0].inTune);
        } else {
            CHECK_EQ(d.stringText, std::string(c.stringText));
        }
    }
    // While the rows show, the model wakes the window when they go.
    ListenModel m(kEqual);
    m.strum(strum, at(100));
    CHECK(m.nextChange(at(200)).has_value());
    CHECK(*m.nextChange(at(200)) <= at(100) + kStrumHold);
    // Our tone ends the strum view at once.
    m.playStarted(0, at(300));
    CHECK(!m.display(at(300)).strumShown);
}

// One sentence per strum: the strings out of tune and which way, then those
// in tune, then those not heard.
void aStrumInOneSentence()
{
    const std::optional<double> none;
    struct Case {
        const char* name;
        std::array<std::optional<double>, 4> cents;
        const char* sentence;
    };
    const Case cases[] = {
        {"two off, two in tune",
         {1.0, -12.0, 0.4, 5.0},
         "2nd - E 12 cents flat, 4th - G 5 cents sharp; 1st and 3rd in tune"},
        {"one not heard",
         {1.0, -12.0, none, 5.0},
         "2nd - E 12 cents flat, 4th - G 5 cents sharp; 1st in tune; 3rd not heard"},
        {"all in tune", {0.0, 2.9, -3.0, 1.0}, "1st, 2nd, 3rd and 4th in tune"},
        {"all off",
         {-30.0, 20.0, -4.0, 44.0},
         "1st - A 30 cents flat, 2nd - E 20 cents sharp, 3rd - C 4 cents flat, 4th - G 44 cents sharp"},
        {"two not heard", {none, -7.6, none, 0.0}, "2nd - E 8 cents flat; 4th in tune; 1st and 3rd not heard"},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        ListenModel m(kEqual);
        ListenModel::Strum hz;
        for (int i = 0; i < 4; ++i)
            if (c.cents[i])
                hz[i] = off(kEqual[i], *c.cents[i]);
        (void)m.announcement(at(0));
        m.strum(hz, at(10));
        CHECK_EQ(ListenModel::strumSentence(m.display(at(10)).strumRows), std::string(c.sentence));
        CHECK_EQ(m.announcement(at(10)).value_or(""), std::string(c.sentence));
    }
}

// A strum is told no more often than a single reading: its sentence once,
// again only when a string's state changes (after kAnnounceGap) or, as the
// cents move, once in kAnnounceEvery.
void aStrumIsNotFlooded()
{
    ListenModel m(kEqual);
    (void)m.announcement(at(0));
    std::vector<std::pair<int, std::string>> told;
    for (int t = 10; t <= 3000; t += 10) {
        // The 2nd string drifts a hundredth of a cent a block; at 1500 ms
        // the 1st is tuned in.
        const double drift = -12.0 + t / 1000.0;
        m.strum({off(kEqual[0], t < 1500 ? -8.0 : 0.0), off(kEqual[1], drift), std::nullopt, off(kEqual[3], 5.0)},
                at(t));
        if (auto said = m.announcement(at(t)))
            told.emplace_back(t, *said);
    }
    CHECK(!told.empty());
    CHECK_EQ(told.front().first, 10);
    for (std::size_t k = 1; k < told.size(); ++k) {
        const int gap = told[k].first - told[k - 1].first;
        CHECK(gap >= kAnnounceGap.count());
        CHECK(told[k].second != told[k - 1].second);
    }
    // The 1st tuned in is told at once, not at the next second.
    bool tunedInTold = false;
    for (const auto& [t, said] : told)
        if (t >= 1500 && t < 1500 + kAnnounceGap.count() && said.find("1st in tune") != std::string::npos)
            tunedInTold = true;
    CHECK(tunedInTold);
    // Cents moving alone: at most once a second.
    for (std::size_t k = 1; k < told.size(); ++k)
        if (told[k].first < 1500)
            CHECK(told[k].first - told[k - 1].first >= kAnnounceEvery.count());
}

} // namespace

int main()
{
    return tonewick::testing::run({
        {"texts of a reading", textsOfAReading},
        {"a note held, then dropped", aNoteHeldThenDropped},
        {"numbers that can be read", numbersReadable},
        {"our tone is not heard", ourToneIsNotHeard},
        {"a fault and its end", aFaultAndItsEnd},
        {"a screen reader is told, not flooded", aScreenReaderIsToldNotFlooded},
        {"where the window opens", whereTheWindowOpens},
        {"when a strum is shown", whenAStrumIsShown},
        {"a strum in one sentence", aStrumInOneSentence},
        {"a strum is not flooded", aStrumIsNotFlooded},
    });
}
