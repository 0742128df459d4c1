/*
 * Turns detector pitches, strums, the tones Tonewick plays itself and capture faults into a
 * Display and into sentences for a screen reader. The calls that report events store values with
 * their times. display() then works out what shows from these and the time passed in, so a held
 * reading or a strum runs out without a timer here. A fault hides all else but the level, then
 * come our own tone, a strum and last a single reading. announcement() compares the display with
 * what was last told and records what it tells, while nextChange() says when the front end must
 * ask again.
 */
#include "ListenModel.h"

#include "Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tonewick::listen {

namespace {

std::string formatted(const char* format, double value)
{
    // snprintf cuts a longer text to 63 characters and still ends it with a null.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Cents to one decimal, as shown: "In tune" and the turning words follow the
// number on the screen, never a hidden digit.
double shownCents(double cents)
{
    // Halves round away from zero. With the 3-cent limit, 3.04 becomes 3.0 and is in tune, while
    // 3.06 becomes 3.1 and is not.
    return std::round(cents * 10.0) / 10.0;
}

// What changes so much that the screen reader is told at once: the string
// or the note, in tune or not, which way to turn, and a reading held.
std::string keyOf(const Display& d)
{
    if (d.strumShown) {
        // Each string heard or not, in tune or which way to turn.
        std::string key = "s";
        // For example, "sniiu": the 1st not heard, the 2nd and 3rd in tune, the 4th to be tuned
        // up.
        for (const StrumRow& r : d.strumRows)
            key += !r.heard ? 'n' : r.inTune ? 'i' : r.turn > 0 ? 'u' : 'd';
        return key;
    }
    switch (d.phase) {
    case Phase::Reading:
    case Phase::Held: {
        std::string key(1, d.phase == Phase::Held ? 'h' : 'r');
        key += std::to_string(d.stringIndex);
        if (d.stringIndex < 0)
            key += d.noteText;
        // Cut at the comma, "Tune up, last heard" gives "Tune up"; with no comma, find returns
        // npos and the whole text goes in. The cents stay out, so a change of number alone is not
        // a change of key.
        key.append(d.statusText, 0, d.statusText.find(','));
        return key;
    }
    case Phase::Waiting: return "w";
    case Phase::Playing: return "p" + d.statusText;
    case Phase::Fault: return "f" + d.statusText;
    }
    return {};
}

} // namespace

ListenModel::ListenModel(const Targets& targets) : targets_(targets)
{
}

std::string ListenModel::stringName(int stringIndex)
{
    return std::string(strings::name(stringIndex));
}

std::string ListenModel::centsText(double cents)
{
    const double c = shownCents(cents);
    // Never "-0.0" nor "+0.0": the string is right on.
    if (c == 0.0)
        return "0.0 cents";
    return formatted("%+.1f", c) + " cents";
}

std::string ListenModel::hzText(double hz)
{
    return formatted("%.1f", hz) + " Hz";
}

strings::Naming ListenModel::named(double hz) const
{
    strings::Naming n = strings::nameOf(hz, targets_, chosen_);
    // Rounded here, so that callers judge in tune, and which way to turn, by the number shown.
    n.cents = shownCents(n.cents);
    return n;
}

std::tuple<int, int, bool, int> ListenModel::stateOf(double hz) const
{
    const strings::Naming n = named(hz);
    // Pitches with no string share one state, so going from one such note to another waits for
    // kNumbersEvery before the numbers follow.
    if (n.stringIndex < 0)
        return {-1, 0, false, 0};
    const bool inTune = std::abs(n.cents) <= kInTuneCents;
    return {n.stringIndex, n.octaves, inTune, inTune ? 0 : n.cents > 0 ? 1 : -1};
}

void ListenModel::reading(std::optional<double> hz, TimePoint now)
{
    if (!hearing(now))
        return;
    // A pitch that is not finite or not above zero counts as none.
    if (hz && std::isfinite(*hz) && *hz > 0.0) {
        // A note newly heard, a new state or the interval gone: the numbers
        // show this reading.
        if (!numbersHz_ || noneSince_ || now >= numbersAt_ + kNumbersEvery || stateOf(*hz) != stateOf(*numbersHz_)) {
            numbersHz_ = *hz;
            numbersAt_ = now;
        }
        lastHz_ = *hz;
        lastAt_ = now;
        noneSince_.reset();
    } else if (lastHz_ && !noneSince_) {
        // Only the first miss sets the time; later ones must not put off the dimming or the end of
        // the hold.
        noneSince_ = now;
    }
}

std::array<StrumRow, 4> ListenModel::rowsOf(const Strum& hz) const
{
    std::array<StrumRow, 4> rows;
    for (int i = 0; i < 4; ++i) {
        StrumRow& r = rows[i];
        const std::string name = stringName(i);
        const auto pitch = hz[i];
        // The logarithm below needs a pitch and a target above zero. A row skipped here keeps its
        // defaults: not heard, turn 0.
        if (!pitch || !std::isfinite(*pitch) || *pitch <= 0.0 || targets_[i] <= 0.0) {
            r.text = name + ": not heard";
            continue;
        }
        r.heard = true;
        // 1200 cents make an octave: 443 Hz against a target of 440 Hz gives +11.8, so the row
        // says "Tune down".
        r.cents = shownCents(1200.0 * std::log2(*pitch / targets_[i]));
        r.inTune = std::abs(r.cents) <= kInTuneCents;
        r.turn = r.inTune ? 0 : r.cents < 0 ? 1 : -1;
        r.text = name + ": " + centsText(r.cents) + ", "
            + (r.inTune         ? "In tune"
                   : r.turn > 0 ? "Tune up"
                                : "Tune down");
    }
    return rows;
}

void ListenModel::strum(const Strum& hz, TimePoint now)
{
    if (!hearing(now))
        return;
    const std::array<StrumRow, 4> rows = rowsOf(hz);
    // Both parts are needed: a string in tune and one not heard have the same turn, 0.
    const auto stateOfRows = [](const std::array<StrumRow, 4>& of) {
        std::array<std::pair<bool, int>, 4> state;
        for (int i = 0; i < 4; ++i)
            state[i] = {of[i].heard, of[i].turn};
        return state;
    };
    // As the single view's numbers: a new strum or a new state at once,
    // otherwise at most every kNumbersEvery.
    if (!strumShown(now) || now >= strumRowsAt_ + kNumbersEvery || stateOfRows(rows) != stateOfRows(strumRows_)) {
        strumRows_ = rows;
        strumRowsAt_ = now;
    }
    // Set after the test above, which must see whether the strum before it still showed. It is set
    // even when the rows stay, so the hold runs from the latest strum.
    strumAt_ = now;
}

bool ListenModel::strumShown(TimePoint now) const
{
    // Choosing a string only hides the strum; it is still stored, and shows again if the choice is
    // dropped within the hold.
    return chosen_ < 0 && strumAt_ && now < *strumAt_ + kStrumHold;
}

std::string ListenModel::strumSentence(const std::array<StrumRow, 4>& rows)
{
    const auto ordinal = [](int i) {
        const std::string name = stringName(i);
        return name.substr(0, name.find(' '));
    };
    // "1st", "1st and 3rd", "1st, 2nd and 3rd".
    const auto listed = [](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t k = 0; k < names.size(); ++k)
            text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
        return text;
    };
    std::string out;
    std::vector<std::string> inTune, notHeard;
    // Strings to tune go straight into the sentence with their cents, unsigned because "flat" or
    // "sharp" tells the side; the others are gathered by name for the groups after them.
    for (int i = 0; i < 4; ++i) {
        const StrumRow& r = rows[i];
        if (!r.heard)
            notHeard.push_back(ordinal(i));
        else if (r.inTune)
            inTune.push_back(ordinal(i));
        else
            out += (out.empty() ? "" : ", ") + stringName(i) + " " + formatted("%.0f", std::abs(r.cents)) + " cents "
                + (r.cents < 0 ? "flat" : "sharp");
    }
    std::string text = out;
    if (!inTune.empty())
        text += (text.empty() ? "" : "; ") + listed(inTune) + " in tune";
    if (!notHeard.empty())
        text += (text.empty() ? "" : "; ") + listed(notHeard) + " not heard";
    return text;
}

void ListenModel::playStarted(int stringIndex, TimePoint)
{
    playing_ = stringIndex;
    // An end left from the tone before would have nextChange() wake for an echo that no longer
    // matters.
    playEnd_.reset();
    gate_.shut();
    // What was heard before belongs to another sound.
    lastHz_.reset();
    numbersHz_.reset();
    noneSince_.reset();
    strumAt_.reset();
}

void ListenModel::playEnded(TimePoint now)
{
    if (playing_ < 0)
        return;
    // playing_ keeps its index, because display() still names the string until the echo has died.
    playEnd_ = now;
    gate_.openFrom(now + kEchoTime);
}

void ListenModel::fault(const std::string& line, TimePoint)
{
    // An empty line would count as no fault. The tone's state and the gate are left alone, as a
    // tone can play on during a fault.
    fault_ = line;
    strumAt_.reset();
    levelDb_.reset();
    lastHz_.reset();
    numbersHz_.reset();
    noneSince_.reset();
}

void ListenModel::faultCleared(TimePoint)
{
    fault_.clear();
    strumAt_.reset();
    levelDb_.reset();
    lastHz_.reset();
    numbersHz_.reset();
    noneSince_.reset();
}

Display ListenModel::display(TimePoint now) const
{
    Display d;
    d.levelDb = levelDb_;
    if (!fault_.empty()) {
        d.phase = Phase::Fault;
        d.statusText = fault_;
        return d;
    }
    if (!hearing(now)) {
        d.phase = Phase::Playing;
        d.statusText = "Playing " + stringName(playing_);
        return d;
    }
    if (strumShown(now)) {
        d.phase = Phase::Reading;
        d.strumShown = true;
        d.strumRows = strumRows_;
        int off = 0;
        for (const StrumRow& r : strumRows_)
            off += r.heard && !r.inTune;
        d.inTune = off == 0;
        d.statusText = off == 0 ? "All heard in tune"
                                : std::to_string(off) + (off == 1 ? " string" : " strings") + " to tune";
        return d;
    }
    // From the first miss, the reading stays live for 120 ms, is held until 2000 ms, and then
    // gives way to "Pluck a string".
    if (!lastHz_ || (noneSince_ && now >= *noneSince_ + kHoldTime)) {
        d.phase = Phase::Waiting;
        d.statusText = "Pluck a string";
        return d;
    }

    // Once the note has stopped, its last reading in full.
    const double hz = noneSince_ || !numbersHz_ ? *lastHz_ : *numbersHz_;
    const strings::Naming n = named(hz);
    d.phase = noneSince_ && now >= *noneSince_ + kDropoutTime ? Phase::Held : Phase::Reading;
    d.dimmed = d.phase == Phase::Held;
    d.noteText = "Note " + n.note;
    d.hzText = hzText(hz);
    if (n.stringIndex < 0) {
        // Far from every string's tone: which string it is meant for is the
        // player's to say.
        d.adviceText = kChooseString;
        if (d.phase == Phase::Held)
            d.statusText = "L" + std::string(kLastHeard.substr(1));
        return d;
    }
    d.stringIndex = n.stringIndex;
    d.stringText = stringName(n.stringIndex);
    d.centsText = centsText(n.cents);
    if (n.octaves < 0)
        d.adviceText = kOctaveBelow;
    else if (n.octaves > 0)
        d.adviceText = kOctaveAbove;
    d.needleShown = true;
    // The needle follows every reading.
    const strings::Naming latest = named(*lastHz_);
    // Normally the newest pitch moves the needle while the numbers lag by up to 200 ms. Were the
    // two named as different strings, the needle would contradict the text, so it then takes the
    // numbers' cents.
    const double needle = latest.stringIndex == n.stringIndex ? latest.cents : n.cents;
    d.needleCents = std::clamp(needle, -kScaleCents, kScaleCents);
    // Tested before clamping: 62 cents puts the needle at 50 with the mark on the sharp side,
    // while exactly 50 has no mark.
    d.beyond = needle > kScaleCents ? 1 : needle < -kScaleCents ? -1 : 0;
    d.inTune = std::abs(n.cents) <= kInTuneCents;
    d.statusText = d.inTune ? "In tune" : n.cents < 0 ? "Tune up" : "Tune down";
    // keyOf() cuts the status at this comma.
    if (d.phase == Phase::Held)
        d.statusText += ", " + std::string(kLastHeard);
    return d;
}

std::string ListenModel::spoken(const Display& d) const
{
    if (d.strumShown)
        return strumSentence(d.strumRows);
    if (d.phase != Phase::Reading && d.phase != Phase::Held)
        return d.statusText;
    // The string (or none), the note, the cents, which way, and the line below.
    std::string text;
    for (const std::string* part : {&d.stringText, &d.noteText, &d.centsText, &d.statusText, &d.adviceText})
        if (!part->empty())
            text += (text.empty() ? "" : ", ") + *part;
    return text;
}

std::optional<std::string> ListenModel::announcement(TimePoint now)
{
    const Display d = display(now);
    const std::string key = keyOf(d);
    const std::string text = spoken(d);
    // The window's opening is read by the screen reader itself.
    if (!started_) {
        started_ = true;
        // toldAt_ stays empty, so the first change after this is told without waiting for a gap.
        toldKey_ = key;
        toldText_ = text;
        return std::nullopt;
    }
    bool tell = false;
    // A change that comes too soon is not recorded as told, so a later call still finds it. If the
    // state goes back before then, nothing is said.
    if (key != toldKey_)
        tell = !toldAt_ || now >= *toldAt_ + kAnnounceGap;
    else if (d.phase == Phase::Reading && text != toldText_)
        tell = !toldAt_ || now >= *toldAt_ + kAnnounceEvery;
    // A held reading says nothing new: its string and state stand as told.
    if (!tell)
        return std::nullopt;
    toldKey_ = key;
    toldText_ = text;
    toldAt_ = now;
    return text;
}

std::optional<TimePoint> ListenModel::nextChange(TimePoint now) const
{
    std::optional<TimePoint> next;
    const auto consider = [&](TimePoint t) {
        // Times already reached are left out, or the front end would wake again and again for a
        // change it has shown.
        if (t > now && (!next || t < *next))
            next = t;
    };
    if (playing_ >= 0 && playEnd_)
        consider(*playEnd_ + kEchoTime);
    if (fault_.empty() && lastHz_ && noneSince_) {
        consider(*noneSince_ + kDropoutTime);
        consider(*noneSince_ + kHoldTime);
    }
    if (fault_.empty() && strumShown(now))
        consider(*strumAt_ + kStrumHold);
    if (started_ && toldAt_) {
        // An announcement held back by its gap needs a wake of its own, as no new reading may come
        // to prompt it. The tests mirror those in announcement() and must change with them.
        const Display d = display(now);
        if (keyOf(d) != toldKey_)
            consider(*toldAt_ + kAnnounceGap);
        else if (d.phase == Phase::Reading && spoken(d) != toldText_)
            consider(*toldAt_ + kAnnounceEvery);
    }
    return next;
}

} // namespace tonewick::listen
