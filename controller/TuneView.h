#pragma once

namespace tonewick {

// What the controller sees of its window: four properties of its controls.
class TuneView {
public:
    virtual ~TuneView() = default;

    // The "Repeat Play" box: 0 unchecked, 1 checked, 2 greyed.
    virtual int repeatValue() const = 0;
    virtual void setStopEnabled(bool enabled) = 0;
    // index is a string index, 0 to 3.
    virtual void setDotVisible(int index, bool visible) = 0;
    // 0 stops the timer; above 0 it ticks every that many milliseconds,
    // counted afresh from this call.
    virtual void setTimerInterval(int milliseconds) = 0;
};

} // namespace tonewick
