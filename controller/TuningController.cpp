#include "TuningController.h"

#include "Strings.h"

namespace tonewick {

static_assert(TuningController::kStrings == strings::kCount);

namespace {
constexpr std::int16_t kRepeatPlays = 10;
constexpr std::int16_t kSinglePlays = 1;
constexpr int kRepeatIntervalMs = 2000;
} // namespace

TuningController::TuningController(TuneView& view, SoundPlayer& sound) : view_(view), sound_(sound)
{
}

void TuningController::load(const std::string& exeFolder)
{
    view_.setStopEnabled(repeatOn());
    // Appended as they stand: a folder that ends in "/" gives "//a.wav".
    for (int i = 0; i < kStrings; ++i)
        strWaveFile[i] = strings::toneFile(exeFolder, i);
    intCurrentString = 0;
}

void TuningController::stringButton(int number)
{
    if (number < 1 || number > kStrings)
        return;
    stop();
    StartString(number);
}

void TuningController::StartString(int number)
{
    intPlaysLeft = repeatOn() ? kRepeatPlays : kSinglePlays;
    intCurrentString = static_cast<std::int16_t>(number - 1);
    view_.setDotVisible(intCurrentString, true);
    chosen_ = intCurrentString;
    if (observer_)
        observer_->chosen(chosen_);
    tick();
}

void TuningController::stop()
{
    intPlaysLeft = 0;
    view_.setDotVisible(intCurrentString, false);
    if (chosen_ >= 0 && observer_)
        observer_->noneChosen();
    chosen_ = -1;
    // A tick already armed would sound the tone once more after Stop.
    view_.setTimerInterval(0);
}

void TuningController::repeatToggled()
{
    view_.setStopEnabled(repeatOn());
}

void TuningController::tick()
{
    view_.setTimerInterval(0);
    PlayTone();
    --intPlaysLeft;
    // The next play comes 2000 ms after this one ended.
    if (intPlaysLeft > 0)
        view_.setTimerInterval(kRepeatIntervalMs);
}

void TuningController::PlayTone()
{
    // Told by index: the controller knows which string it plays, where a
    // path would have to be matched back to one.
    const int string = intCurrentString;
    if (observer_)
        observer_->playStarting(string);
    sound_.play(strWaveFile[string]);
    if (observer_)
        observer_->played(string);
}

} // namespace tonewick
