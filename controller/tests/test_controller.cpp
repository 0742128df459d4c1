// The controller against a simulated event loop: a fake window, a timer and a
// sound player that run on a fake clock, so sequences of many seconds take
// no time at all. Standard C++ only, so that it runs on every target.
#include "Check.h"
#include "TuningController.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

using tonewick::TuningController;

namespace {

// Together with the controller's 2000 ms pause this puts repeated plays 3000 ms apart, the spacing
// that series() and the event times in the cases rely on.
constexpr int kToneMs = 1000; // how long every fake play lasts
constexpr int kStartupMs = 3000;

// One sound as the fake player got it: the clock when it started, not when it ended, and the path
// unchanged.
struct Play {
    int at;
    std::string path;
};

// The window, its timer and the sound output, on one clock.
class Rig : public tonewick::TuneView, public tonewick::SoundPlayer {
public:
    explicit Rig(int box) : box(box) {}

    int repeatValue() const override { return box; }
    void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
    // at() throws on an index outside 0 to 3, so a bad index from the controller cannot pass
    // unnoticed.
    void setDotVisible(int index, bool visible) override { dots.at(index) = visible; }
    // Holds a single deadline, so each call replaces the one before and 0 clears it. It counts
    // from the present clock: the controller arms the timer after play() has moved now, so a play
    // begun at 0 gives now = 1000 and due = 3000.
    void setTimerInterval(int ms) override { due = ms > 0 ? std::optional<int>(now + ms) : std::nullopt; }
    void play(const std::string& path) override
    {
        // The start is recorded before the clock moves on; the other way round every expected time
        // would be 1000 ms late.
        plays.push_back({now, path});
        now += kToneMs; // blocks the loop for the sound's length
    }

    int box;
    int now = 0;
    std::optional<int> due = kStartupMs; // armed as the window is created
    bool stopEnabled = false;
    std::array<bool, 4> dots{};
    std::vector<Play> plays;
};

// What an observer hears, in order, with each play between its notices.
class Told : public tonewick::TuneObserver {
public:
    explicit Told(Rig& rig) : rig_(rig) {}

    void playStarting(int i) override
    {
        log.push_back("start " + std::to_string(i));
        // Remembered so that played() can tell whether exactly one sound was made between the two
        // notices.
        playsBefore_ = rig_.plays.size();
    }
    void played(int i) override
    {
        // The one play in between, by its file's name.
        std::string file = "?";
        // With no play or several in between, the name stays "?" and the log line differs from any
        // expected one. This catches a notice sent on the wrong side of the play, as well as a
        // wrong file.
        if (rig_.plays.size() == playsBefore_ + 1)
            file = rig_.plays.back().path.substr(rig_.plays.back().path.rfind('/') + 1);
        log.push_back(file + " end " + std::to_string(i));
    }
    void chosen(int i) override { log.push_back("chosen " + std::to_string(i)); }
    void noneChosen() override { log.push_back("none"); }

    std::vector<std::string> log;

private:
    Rig& rig_;
    std::size_t playsBefore_ = 0;
};

enum class Act { String, Stop, Box };

// A user event at a moment; one that falls during a play waits for it to end.
struct Event {
    // Events must be listed in ascending time, since runScenario walks the list once from front to
    // back.
    int at;
    Act act;
    // For String the button number, 1 to 4; for Box the new box value; unused for Stop.
    int arg = 0;
};

struct Outcome {
    std::vector<Play> plays;
    std::array<bool, 4> dots;
    bool stopEnabled;
    // True when a tick was still pending as the run ended, which means its moment lay beyond the
    // limit.
    bool timerArmed;
};

// Runs the controller through the events and its own timer until neither has anything left, then
// copies out what the window shows. Only ticks are held to until; ten plays begun at 8000 start
// their last at 35000, well within the default. If told is given, an observer listens and its log
// is stored there.
Outcome runScenario(int box, const std::vector<Event>& events, int until = 60000,
                    std::vector<std::string>* told = nullptr)
{
    Rig rig(box);
    // The one rig serves as both window and sound player, which is how a play can push back the
    // timer's next deadline.
    TuningController c(rig, rig);
    Told observer(rig);
    if (told)
        c.setObserver(&observer);
    c.load("/opt/tw");

    auto next = events.begin();
    for (;;) {
        // The earlier of the next event and the timer goes first, and at the same millisecond the
        // timer wins. With no timer armed the next event always goes, so a Stop long after the
        // last play is still delivered.
        const bool userFirst = next != events.end() && (!rig.due || next->at < *rig.due);
        if (userFirst) {
            // The clock never runs backwards. For a Stop at 3500 during the play from 3000 to
            // 4000, now is already 4000 and stays there, so the Stop acts at 4000, ahead of the
            // tick due at 6000.
            rig.now = std::max(rig.now, next->at);
            switch (next->act) {
            case Act::String: c.stringButton(next->arg); break;
            case Act::Stop: c.stop(); break;
            case Act::Box:
                // The box changes before the controller is told, because repeatToggled() reads the
                // value back through repeatValue().
                rig.box = next->arg;
                c.repeatToggled();
                break;
            }
            ++next;
        } else if (rig.due && *rig.due <= until) {
            // A deadline is never behind the clock here: a button or a tick clears the timer
            // before it plays and arms it only afterwards.
            rig.now = *rig.due;
            c.tick();
        } else {
            break;
        }
    }
    if (told)
        *told = observer.log;
    return {rig.plays, rig.dots, rig.stopEnabled, rig.due.has_value()};
}

// Plays of one file at start, start + step, ...
std::vector<Play> series(const std::string& file, int start, int count)
{
    std::vector<Play> out;
    for (int i = 0; i < count; ++i)
        out.push_back({start + i * (kToneMs + 2000), "/opt/tw/" + file});
    return out;
}

std::vector<Play> concat(std::vector<Play> a, const std::vector<Play>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Play has no equality operator, so lists are compared as text such as "0:/opt/tw/a.wav ", which
// covers times, paths, order and count at once.
std::string describe(const std::vector<Play>& plays)
{
    std::string s;
    for (const auto& p : plays)
        s += std::to_string(p.at) + ":" + p.path + " ";
    return s;
}

using Dots = std::array<bool, 4>;

struct Sequence {
    const char* name;
    int box;
    std::vector<Event> events;
    std::vector<Play> plays;
    Dots dots;
    bool stopEnabled;
};

void sequences()
{
    const Dots none{};
    // Every case must leave the timer off at the end, so each one either plays its count out or is
    // stopped.
    const std::vector<Sequence> cases{
        {"left alone: the first string once at 3000 ms, no dot", 1, {}, series("a.wav", kStartupMs, 1), none, true},
        {"string chosen before start-up: ten plays, no start-up tick",
         1,
         {{1000, Act::String, 2}},
         series("e.wav", 1000, 10),
         {false, true, false, false},
         true},
        {"greyed box counts as on",
         2,
         {{0, Act::String, 3}},
         series("c.wav", 0, 10),
         {false, false, true, false},
         true},
        {"box off: one play, dot stays lit",
         0,
         {{500, Act::String, 3}},
         series("c.wav", 500, 1),
         {false, false, true, false},
         false},
        {"Stop in the wait: dot out, nothing more sounds",
         1,
         {{0, Act::String, 1}, {2000, Act::Stop}},
         series("a.wav", 0, 1),
         none,
         true},
        {"Stop during a play ends the sequence after it",
         1,
         {{0, Act::String, 4}, {3500, Act::Stop}},
         series("g.wav", 0, 2),
         none,
         true},
        {"Stop before the start-up tick cancels it", 1, {{1000, Act::Stop}}, {}, none, true},
        {"another string mid-sequence: count afresh, at once",
         1,
         {{0, Act::String, 1}, {5000, Act::String, 4}},
         concat(series("a.wav", 0, 2), series("g.wav", 5000, 10)),
         {false, false, false, true},
         true},
        {"box cleared mid-sequence: Stop disabled, the ten plays go on",
         1,
         {{0, Act::String, 2}, {1500, Act::Box, 0}},
         series("e.wav", 0, 10),
         {false, true, false, false},
         false},
        {"box cleared mid-sequence, then a string: it plays once",
         1,
         {{0, Act::String, 2}, {1500, Act::Box, 0}, {4500, Act::String, 1}},
         concat(series("e.wav", 0, 2), series("a.wav", 4500, 1)),
         {true, false, false, false},
         false},
        {"box checked during a single play: no repeat follows",
         0,
         {{0, Act::String, 1}, {500, Act::Box, 1}},
         series("a.wav", 0, 1),
         {true, false, false, false},
         true},
        {"the same string again restarts its count",
         1,
         {{0, Act::String, 2}, {8000, Act::String, 2}},
         concat(series("e.wav", 0, 3), series("e.wav", 8000, 10)),
         {false, true, false, false},
         true},
    };
    for (const Sequence& c : cases) {
        tonewick::testing::Row row(c.name);
        const Outcome out = runScenario(c.box, c.events);
        CHECK_EQ(describe(out.plays), describe(c.plays));
        CHECK(out.dots == c.dots);
        CHECK_EQ(out.stopEnabled, c.stopEnabled);
        // A sequence that has run out or been stopped must not leave a tick behind, or one more
        // tone would sound.
        CHECK(!out.timerArmed);
    }
}

void stopAfterTheLastPlayPutsTheDotOut()
{
    // With the box off nothing is armed after the play at 0, so the Stop at 5000 meets an idle
    // controller whose dot is still lit.
    const Outcome out = runScenario(0, {{0, Act::String, 3}, {5000, Act::Stop}});
    CHECK(out.dots == Dots{});
    CHECK_EQ(out.plays.size(), size_t(1));
}

// Each string's tone, as its button plays it, from the folder load was given.
void toneFilePaths()
{
    struct Case {
        const char* name;
        std::string folder;
        std::array<std::string, 4> tones;
    };
    const std::vector<Case> cases{
        {"plain", "/opt/tw", {"/opt/tw/a.wav", "/opt/tw/e.wav", "/opt/tw/c.wav", "/opt/tw/g.wav"}},
        {"root: nothing trimmed", "/", {"//a.wav", "//e.wav", "//c.wav", "//g.wav"}},
        {"trailing separator kept", "/x/", {"/x//a.wav", "/x//e.wav", "/x//c.wav", "/x//g.wav"}},
        {"bytes kept as they are",
         "/h/\xe3\x83\x81 \xff",
         {"/h/\xe3\x83\x81 \xff/a.wav", "/h/\xe3\x83\x81 \xff/e.wav", "/h/\xe3\x83\x81 \xff/c.wav",
          "/h/\xe3\x83\x81 \xff/g.wav"}},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        Rig rig(0); // one play a press
        TuningController controller(rig, rig);
        controller.load(c.folder);
        // No event loop is needed: a button plays its first tone within the call, and with the box
        // off that is its only one.
        for (int string = 1; string <= 4; ++string)
            controller.stringButton(string);
        CHECK_EQ(rig.plays.size(), size_t(4));
        // Bounded by both sizes, so a wrong number of plays does not lead to indexing past either
        // list.
        for (size_t i = 0; i < rig.plays.size() && i < c.tones.size(); ++i)
            CHECK_EQ(rig.plays[i].path, c.tones[i]);
    }
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& line : lines)
        s += line + "; ";
    return s;
}

std::vector<std::string> repeated(const std::vector<std::string>& lines, int times)
{
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

// Joins two expected logs, so that a case can read as the choice, its repeated plays and the
// closing "none".
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The observer hears each play's start and end around it, by the index of
// the string whose tone file sounds, and each dot lit or put out; the plays
// themselves are those the sequences above check.
void observerHearsEveryPlay()
{
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        int box;
        std::vector<Event> events;
        Lines told;
    };
    // A change of string logs "none" before the new "chosen", since stringButton() stops the old
    // string first. The very first press logs no "none", as nothing was chosen yet.
    const std::vector<Case> cases{
        {"left alone: the start-up tick is string 0, none chosen", 1, {}, {"start 0", "a.wav end 0"}},
        {"ten plays of one string",
         1,
         {{1000, Act::String, 2}},
         Lines{"chosen 1"} + repeated({"start 1", "e.wav end 1"}, 10)},
        {"each string once, its own file",
         0,
         {{0, Act::String, 1}, {5000, Act::String, 2}, {10000, Act::String, 3}, {15000, Act::String, 4}},
         {"chosen 0", "start 0", "a.wav end 0", "none", "chosen 1", "start 1", "e.wav end 1", "none", "chosen 2",
          "start 2", "c.wav end 2", "none", "chosen 3", "start 3", "g.wav end 3"}},
        {"Stop puts the choice out once; a Stop with none chosen is not told",
         1,
         {{0, Act::String, 4}, {3500, Act::Stop}, {20000, Act::Stop}},
         Lines{"chosen 3"} + repeated({"start 3", "g.wav end 3"}, 2) + Lines{"none"}},
        {"Stop before the start-up tick: nothing", 1, {{1000, Act::Stop}}, {}},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        Lines told;
        const Outcome out = runScenario(c.box, c.events, 60000, &told);
        CHECK_EQ(joined(told), joined(c.told));
        // What an observer hears changes nothing of what the window does.
        const Outcome alone = runScenario(c.box, c.events);
        CHECK_EQ(describe(out.plays), describe(alone.plays));
        CHECK(out.dots == alone.dots);
    }
}

void loadSetsStopByTheBox()
{
    struct Case {
        const char* name;
        int box;
        bool enabled;
    };
    for (const Case& c : {Case{"unchecked", 0, false}, Case{"checked", 1, true}, Case{"greyed", 2, true}}) {
        tonewick::testing::Row row(c.name);
        Rig rig(c.box);
        // Starts as the opposite of what is expected, so the check passes only if load() really
        // sets the button, also in the unchecked case.
        rig.stopEnabled = !c.enabled;
        TuningController controller(rig, rig);
        controller.load("/x");
        CHECK_EQ(rig.stopEnabled, c.enabled);
        CHECK(rig.plays.empty()); // nothing sounds at load
    }
}

} // namespace

// Nothing else here calls the test functions, so a new one runs only once it is listed.
int main()
{
    return tonewick::testing::run({
        {"sequences", sequences},
        {"stopAfterTheLastPlayPutsTheDotOut", stopAfterTheLastPlayPutsTheDotOut},
        {"toneFilePaths", toneFilePaths},
        {"loadSetsStopByTheBox", loadSetsStopByTheBox},
        {"observerHearsEveryPlay", observerHearsEveryPlay},
    });
}
