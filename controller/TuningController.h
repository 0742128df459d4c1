#pragma once

#include "SoundPlayer.h"
#include "TuneObserver.h"
#include "TuneView.h"

#include <array>
#include <cstdint>
#include <string>

namespace tonewick {

// The state behind the tuning window and its answers to the window's events.
// Everything runs on the window's one thread; a play blocks it until the
// sound has finished.
class TuningController {
public:
    static constexpr int kStrings = 4;

    TuningController(TuneView& view, SoundPlayer& sound);

    // Who hears of each play and each choice; none by default. It must
    // outlive the controller or be taken back with nullptr.
    void setObserver(TuneObserver* observer) { observer_ = observer; }

    // The window has its controls and is about to be shown. exeFolder is the
    // folder of the running executable, as the system reports it.
    void load(const std::string& exeFolder);
    // A string button, number 1 (A) to 4 (G).
    void stringButton(int number);
    void stop();
    void repeatToggled();
    void tick();

private:
    void StartString(int number);
    void PlayTone();
    bool repeatOn() const { return view_.repeatValue() != 0; }

    TuneView& view_;
    SoundPlayer& sound_;
    TuneObserver* observer_ = nullptr;
    // The string whose dot is lit, or -1.
    int chosen_ = -1;

    std::array<std::string, kStrings> strWaveFile;
    // Plays still to come; the play the next tick makes counts among them.
    std::int16_t intPlaysLeft = 0;
    std::int16_t intCurrentString = 0;
};

} // namespace tonewick
