/*
 * Sorts each block of samples into the few reports the window needs. opened() clears the state and
 * makes the detector, without which heard() gives nothing. block() then runs its steps in a fixed
 * order: breaks and stalls, the watch for zeros, the level, the single pitch, the strum.
 * strummed() comes last because it relies on the level measure() has just set and on the detector
 * state heard() has just left.
 */
#include "Ear.h"

#include <algorithm>
#include <cmath>

namespace tonewick::listen {

Ear::Ear(const ToneGate& gate, Reports reports, const Targets& targets)
    : gate_(gate),
      reports_(std::move(reports)),
      targets_(targets)
{
    // Starts from the gate's present count, so that earlier shuttings do not make the first block
    // look like a break.
    seenShuttings_ = gate_.shuttings();
}

bool Ear::opened(unsigned rate)
{
    restart();
    lastSound_.reset();
    soundCame_ = false;
    watchingZeros_ = true;
    zerosSince_.reset();
    zerosTold_ = false;
    levelDb_ = kLevelFloor;
    roomDb_ = kLevelFloor;
    levelAt_.reset();
    levelSent_.reset();
    levelSentAt_.reset();
    if (rate < kLowestRate || rate > kHighestRate) {
        reports_.fault(Fault::BadRate, "the device offers " + std::to_string(rate) + " Hz");
        return false;
    }
    rate_ = rate;
    // At an unchanged rate the old detector stays, already cleared by restart() above.
    if (!detector_ || detector_->sampleRate() != rate)
        detector_.emplace(static_cast<double>(rate));
    return true;
}

void Ear::failed(Fault kind, const std::string& words)
{
    restart();
    // soundCame_ is left alone here: opened() clears it, so the first sound after reopening calls
    // back().
    reports_.fault(kind, words);
}

CaptureEvents::Next Ear::block(std::span<const float> samples, TimePoint end)
{
    // Our tone may have played between two blocks without a block of it
    // reaching here: the sound before it is not the sound after it, and the
    // device, held meanwhile, was not quiet.
    if (const unsigned s = gate_.shuttings(); s != seenShuttings_) {
        seenShuttings_ = s;
        restart();
        lastSound_ = end;
    }
    // While our tone plays the device may be held: the watch starts after.
    if (!lastSound_ || !gate_.hearing(end))
        lastSound_ = end;
    if (samples.empty()) {
        if (end - *lastSound_ >= factsOf(Fault::Stalled).toldAfter) {
            reports_.fault(Fault::Stalled,
                           "no sound for " + std::to_string(factsOf(Fault::Stalled).toldAfter.count()) + " ms");
            return Next::Reopen;
        }
        return Next::Gather;
    }
    lastSound_ = end;
    if (!soundCame_) {
        soundCame_ = true;
        reports_.back();
    }
    // Only a device that has given nothing but zeros since it opened: once
    // it has heard anything (our own tone too), a quiet room is just quiet.
    if (watchingZeros_) {
        const bool zeros = std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
        if (!zeros) {
            watchingZeros_ = false;
            if (zerosTold_)
                reports_.back();
        } else if (!zerosSince_) {
            // `end` is the time of the last sample, so the block's length is taken off: 4800
            // samples at 48000 Hz put the start 100000 microseconds earlier.
            zerosSince_ = end - std::chrono::microseconds(1000000LL * static_cast<long long>(samples.size()) / rate_);
        } else if (!zerosTold_ && end - *zerosSince_ >= factsOf(Fault::Silence).toldAfter) {
            zerosTold_ = true;
            reports_.fault(Fault::Silence,
                           "every sample zero for " + std::to_string(factsOf(Fault::Silence).toldAfter.count() / 1000)
                               + " s");
        }
    }
    measure(samples, end);
    if (const auto hz = heard(samples, end))
        reports_.reading(*hz, end);
    strummed(samples, end);
    return settling() ? Next::AtOnce : Next::Gather;
}

// The outer optional says whether to report, the inner one what: pitch, none, none passes on the
// pitch, one "none", then nothing. While the gate is shut, restart() clears passedPitch_, so no
// "none" follows.
std::optional<Ear::Reading> Ear::heard(std::span<const float> samples, TimePoint end)
{
    if (!gate_.hearing(end) || !detector_) {
        restart();
        return std::nullopt;
    }
    const Reading hz = detector_->feed(samples);
    if (!hz && !passedPitch_)
        return std::nullopt;
    passedPitch_ = hz.has_value();
    return hz;
}

void Ear::measure(std::span<const float> samples, TimePoint end)
{
    double power = 0.0;
    for (const float s : samples)
        power += static_cast<double>(s) * s;
    power /= static_cast<double>(samples.size());
    // Mean power to decibels: samples all at 0.1 give 0.01, so -20. Zero power has no logarithm
    // and takes the floor.
    const double db = power > 0.0 ? std::max(kLevelFloor, 10.0 * std::log10(power)) : kLevelFloor;
    const double fallen = levelAt_ ? levelDb_ - kLevelFall * std::chrono::duration<double>(end - *levelAt_).count()
                                   : kLevelFloor;
    const double since = levelAt_ ? std::chrono::duration<double>(end - *levelAt_).count() : 0.0;
    levelDb_ = std::max(db, std::max(fallen, kLevelFloor));
    // The room starts at the floor: under a steady -60 it climbs from -100 at 3 dB a second, and
    // the level stands 10 dB over it for about 10 s.
    roomDb_ = std::min(levelDb_, roomDb_ + kRoomRise * since);
    levelAt_ = end;
    // Compared with the level last sent, not the last measured, so slow drift adds up: steps of
    // 0.4 dB pass on the third.
    if (!reports_.level || (levelSentAt_ && end < *levelSentAt_ + kLevelEvery)
        || (levelSent_ && std::abs(levelDb_ - *levelSent_) < kLevelStep))
        return;
    levelSent_ = levelDb_;
    levelSentAt_ = end;
    reports_.level(levelDb_);
}

void Ear::strummed(std::span<const float> samples, TimePoint end)
{
    if (!reports_.strum)
        return;
    const bool worth = gate_.hearing(end) && detector_
        && (levelDb_ >= roomDb_ + kOverRoom || detector_->settling() || passedPitch_);
    if (!worth) {
        // What it hears next is a new sound, not this one's tail.
        if (strumFed_ && strum_)
            strum_->reset();
        strumFed_ = false;
        return;
    }
    if (!strum_ || strum_->sampleRate() != static_cast<double>(rate_))
        strum_.emplace(targets_, static_cast<double>(rate_));
    strumFed_ = true;
    const Strum& heard = strum_->feed(samples);
    if (strum_->strum())
        reports_.strum(heard, end);
}

bool Ear::settling() const
{
    return detector_ && detector_->settling();
}

// The level, the room and the watch for zeros carry on through a break; only opened() clears them.
void Ear::restart()
{
    if (detector_)
        detector_->reset();
    if (strum_)
        strum_->reset();
    strumFed_ = false;
    passedPitch_ = false;
}

} // namespace tonewick::listen
