#pragma once

// What the Listen window shows, and when it speaks to a screen reader, from
// what is heard and what Tonewick plays. Shared by both front ends; standard
// C++ only. Time comes in with every call (the front end passes its clock's
// now), so that tests drive it without waiting.

#include "Naming.h"
#include "Strings.h"

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace tonewick::listen {

using TimePoint = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// Target frequencies by string index 0 to 3 (A, E, C, G).
using Targets = strings::Targets;

// Within this many cents either way the string is in tune.
inline constexpr double kInTuneCents = 3.0;
// The meter's scale reaches this far either way; beyond it the needle stops
// at the end, marked.
inline constexpr double kScaleCents = 50.0;
// After a note dies its last reading stays this long, dimmed.
inline constexpr Milliseconds kHoldTime{2000};
// A missing reading shorter than this (a block the detector was not sure of)
// leaves the reading as it was.
inline constexpr Milliseconds kDropoutTime{120};
// While the string and its state stay, the numbers shown change at most this
// often: digits that change with every block cannot be read, and each change
// is drawn. The needle follows every reading.
inline constexpr Milliseconds kNumbersEvery{200};
// After our own tone ends, what is heard is its echo for this long.
inline constexpr Milliseconds kEchoTime{150};
// A screen reader is told of a change of string or of in-tune state at once,
// but never twice within kAnnounceGap; of anything else at most once in
// kAnnounceEvery.
inline constexpr Milliseconds kAnnounceGap{300};
inline constexpr Milliseconds kAnnounceEvery{1000};
// The strum view stays this long after the strum's last reading, so that it
// does not flicker with the single view as the strings die.
inline constexpr Milliseconds kStrumHold{1000};

enum class Phase {
    Waiting, // nothing heard: "Pluck a string"
    Reading, // a live reading
    Held,    // the last reading, dimmed, after the note died
    Playing, // our own tone (and its echo): "Playing 1st - A"
    Fault,   // the capture failed: one plain line
};

// The one gate for our own tone: shut while it plays, open again once its
// echo has died. The model sets it on the window's thread; the ear reads it
// where the sound is read.
class ToneGate {
public:
    void shut()
    {
        from_.store(kNever);
        // Counted after from_ is set: a block that sees the count sees the gate.
        shuttings_.fetch_add(1);
    }
    void openFrom(TimePoint from) { from_.store(from.time_since_epoch().count()); }
    bool hearing(TimePoint at) const { return at.time_since_epoch().count() >= from_.load(); }
    // How often it has shut: a block that finds this changed follows a tone,
    // though no block of the tone came.
    unsigned shuttings() const { return shuttings_.load(); }

private:
    static constexpr TimePoint::rep kNever = std::numeric_limits<TimePoint::rep>::max();
    std::atomic<TimePoint::rep> from_{std::numeric_limits<TimePoint::rep>::min()};
    std::atomic<unsigned> shuttings_{0};
};

// What a reading says beside the string: its octave, or, with no string
// named, how to get one.
inline constexpr std::string_view kOctaveBelow = "An octave below its tone";
inline constexpr std::string_view kOctaveAbove = "An octave above its tone";
inline constexpr std::string_view kChooseString = "Choose its string in the tuning window to tune it";
// A held reading says so, in words as well as in grey.
inline constexpr std::string_view kLastHeard = "last heard";

// One string's row in the strum view.
struct StrumRow {
    // "2nd - E: -12.0 cents, Tune up", or "3rd - C: not heard": what the
    // row shows and a screen reader reads.
    std::string text;
    bool heard = false;
    bool inTune = false;
    // Which way to turn: -1 down (sharp), +1 up (flat), 0 in tune.
    int turn = 0;
    double cents = 0.0;

    bool operator==(const StrumRow&) const = default;
};

struct Display {
    Phase phase = Phase::Waiting;
    std::string stringText; // "3rd - C", or empty: no string named
    std::string noteText;   // "Note G3": the note heard, or empty
    std::string centsText;  // "+1.2 cents", "-12.0 cents", "0.0 cents", or empty
    std::string hzText;     // "261.6 Hz", or empty
    // "In tune", "Tune up", "Tune down" (", last heard" once held), "Pluck a
    // string", "Playing 1st - A", a fault
    std::string statusText;
    std::string adviceText; // the octave, or how to get a string's reading, or empty
    bool needleShown = false;
    double needleCents = 0.0; // -50 to +50
    // The reading lies beyond the scale's end: -1 flat of it, +1 sharp.
    int beyond = 0;
    bool inTune = false;
    bool dimmed = false;
    int stringIndex = -1; // 0 to 3, or -1
    // The input's level in dBFS, smoothed, while one is known.
    std::optional<double> levelDb;
    // Two or more strings sounded together: the four rows show in place of
    // the string, the note, the meter and the numbers.
    bool strumShown = false;
    std::array<StrumRow, 4> strumRows;

    bool operator==(const Display&) const = default;
};

class ListenModel {
public:
    explicit ListenModel(const Targets& targets);

    const Targets& targets() const { return targets_; }

    // The detector's reading for audio that ended at now: Hz, or none.
    // Ignored while our tone plays and its echo lasts.
    void reading(std::optional<double> hz, TimePoint now);

    // The string the player chose in the tuning window (0 to 3; -1 none):
    // every reading is measured against it.
    void choose(int stringIndex) { chosen_ = stringIndex; }
    int chosen() const { return chosen_; }

    // A strum: each string's pitch in Hz, or none where it does not sound.
    // Shown only while no string is chosen.
    using Strum = std::array<std::optional<double>, 4>;
    void strum(const Strum& hz, TimePoint now);

    // The sentence a screen reader is told for a strum: "2nd - E 12 cents
    // flat, 4th - G 5 cents sharp; 1st and 3rd in tune".
    static std::string strumSentence(const std::array<StrumRow, 4>& rows);

    // The input's level in dBFS, as the ear measured it.
    void level(double dbfs) { levelDb_ = dbfs; }

    // Our own tone of string index 0 to 3 starts or has ended.
    void playStarted(int stringIndex, TimePoint now);
    void playEnded(TimePoint now);
    // Whether what is captured now is to be heard; while false, the ear
    // throws captured audio away and starts the detector afresh.
    bool hearing(TimePoint now) const { return gate_.hearing(now); }
    const ToneGate& gate() const { return gate_; }

    // The capture failed (a plain line saying why), or works again.
    void fault(const std::string& line, TimePoint now);
    void faultCleared(TimePoint now);
    bool faulted() const { return !fault_.empty(); }
    // The window opens: nothing heard before is shown, nor any fault.
    void clear(TimePoint now) { faultCleared(now); }

    Display display(TimePoint now) const;

    // What to tell a screen reader now, if anything; each text is given once.
    std::optional<std::string> announcement(TimePoint now);

    // When the display or an announcement changes next without any call
    // above, if ever: the front end wakes then (and only then) to repaint.
    std::optional<TimePoint> nextChange(TimePoint now) const;

    // Texts, as the window and the screen reader say them.
    static std::string stringName(int stringIndex);
    static std::string centsText(double cents);
    static std::string hzText(double hz);

private:
    std::string spoken(const Display& d) const;
    // The string and note the pitch is read as, its cents as shown.
    strings::Naming named(double hz) const;
    // What a new reading shows at once: its string and octave, in tune or
    // not, which way to turn.
    std::tuple<int, int, bool, int> stateOf(double hz) const;
    std::array<StrumRow, 4> rowsOf(const Strum& hz) const;
    bool strumShown(TimePoint now) const;

    Targets targets_;
    int chosen_ = -1;
    std::optional<double> levelDb_;
    std::optional<double> lastHz_;
    // The reading the numbers show, and since when.
    std::optional<double> numbersHz_;
    TimePoint numbersAt_{};
    TimePoint lastAt_{};
    std::optional<TimePoint> noneSince_;
    int playing_ = -1;
    std::optional<TimePoint> playEnd_;
    ToneGate gate_;
    std::string fault_;
    // The strum as its rows show it, since when; its last reading.
    std::array<StrumRow, 4> strumRows_;
    TimePoint strumRowsAt_{};
    std::optional<TimePoint> strumAt_;

    // What the screen reader was last told, and when.
    std::string toldText_;
    std::string toldKey_;
    std::optional<TimePoint> toldAt_;
    bool started_ = false;
};

} // namespace tonewick::listen
