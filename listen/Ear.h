#pragma once

// Hears the string where the sound is read (the capture's own thread on
// Linux): runs the detector there, keeps our own tone out through the
// model's gate, watches for a device that sends nothing or only zeros, and
// passes on only what the window shows, so that a quiet room never wakes the
// window. Standard C++ only.

#include "Capture.h"
#include "ListenModel.h"
#include "PitchDetector.h"
#include "StrumDetector.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tonewick::listen {

class Ear : public CaptureEvents {
public:
    // What ListenModel::reading takes: a pitch in Hz, or none.
    using Reading = std::optional<double>;
    // What ListenModel::strum takes: each string's pitch, or none.
    using Strum = pitch::StrumDetector::Readings;

    // What the ear passes on, called where the sound is read; the listening
    // core takes each to the window's thread.
    struct Reports {
        std::function<void(Reading, TimePoint end)> reading;
        std::function<void(Fault, const std::string& words)> fault;
        // The device gives sound again: a fault shown is over.
        std::function<void()> back;
        // The input's level in dBFS, smoothed: at most every kLevelEvery, and
        // only once it has moved by kLevelStep, so that a steady room does
        // not wake the window.
        std::function<void(double dbfs)> level;
        // Two or more strings sound together: each one's pitch, or none.
        std::function<void(const Strum&, TimePoint end)> strum;
    };
    static constexpr std::chrono::milliseconds kLevelEvery{100};
    static constexpr double kLevelStep = 1.0;
    // The level rises at once and falls this many dB a second, as a meter's.
    static constexpr double kLevelFall = 30.0;
    // Below this a level is silence.
    static constexpr double kLevelFloor = -100.0;
    // The room's noise follows the level down at once and up this many dB a
    // second; the strum detector runs only while the level stands this far
    // over it, or while the single one settles or reads.
    static constexpr double kRoomRise = 3.0;
    static constexpr double kOverRoom = 10.0;

    Ear(const ToneGate& gate, Reports reports, const Targets& targets = strings::equalTempered());

    bool opened(unsigned rate) override;
    Next block(std::span<const float> samples, TimePoint end) override;
    void failed(Fault kind, const std::string& words) override;

    // A string was just plucked and gives no reading yet, so its next audio
    // is worth having at once rather than gathered.
    bool settling() const;

private:
    // The sound broke off: what follows is a new sound.
    void restart();
    // The reading to pass on, where the window needs one: every pitch, and
    // "none" once after a pitch.
    std::optional<Reading> heard(std::span<const float> samples, TimePoint end);
    void measure(std::span<const float> samples, TimePoint end);
    void strummed(std::span<const float> samples, TimePoint end);

    const ToneGate& gate_;
    Reports reports_;
    std::optional<pitch::PitchDetector> detector_;
    Targets targets_;
    // Made at the first block, fed only while something may be strummed.
    std::optional<pitch::StrumDetector> strum_;
    bool strumFed_ = false;
    double roomDb_ = kLevelFloor;
    unsigned rate_ = 48000;
    unsigned seenShuttings_ = 0;
    bool passedPitch_ = false;
    // Since this opening: when sound last came, whether any has; whether it
    // has given only zeros, since when, and whether that was told.
    std::optional<TimePoint> lastSound_;
    bool soundCame_ = false;
    bool watchingZeros_ = false;
    std::optional<TimePoint> zerosSince_;
    bool zerosTold_ = false;
    // The level as smoothed, and as last passed on.
    double levelDb_ = kLevelFloor;
    std::optional<TimePoint> levelAt_;
    std::optional<double> levelSent_;
    std::optional<TimePoint> levelSentAt_;
};

} // namespace tonewick::listen
