#pragma once

namespace tonewick {

// Hears from the controller which string it plays and which is chosen, so
// that a listener never takes our own tone for the string and knows the
// string the player tunes. A string is chosen while its dot is lit. Called on
// the controller's one thread; string indexes 0 to 3.
class TuneObserver {
public:
    virtual ~TuneObserver() = default;

    // Around each play, which blocks in between. The start-up tick plays
    // string 0 with no string chosen.
    virtual void playStarting(int stringIndex) = 0;
    virtual void played(int stringIndex) = 0;
    // A dot is lit, or put out.
    virtual void chosen(int) {}
    virtual void noneChosen() {}
};

} // namespace tonewick
