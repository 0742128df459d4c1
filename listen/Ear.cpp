#include "Ear.h"

namespace tonewick::listen {

void Ear::deafen()
{
    from_.store(kNever);
    // Counted after from_ is set: a block that sees the count sees the gate.
    deafenings_.fetch_add(1);
}

void Ear::hearFrom(TimePoint from)
{
    from_.store(from.time_since_epoch().count());
}

std::optional<Ear::Reading> Ear::heard(std::span<const float> samples, unsigned rate, TimePoint end)
{
    // Our tone may have played between two blocks without a block of it
    // reaching here: the sound before it is not the sound after it.
    if (const unsigned d = deafenings_.load(); d != seenDeafenings_) {
        seenDeafenings_ = d;
        restart();
    }
    if (end.time_since_epoch().count() < from_.load()) {
        restart();
        return std::nullopt;
    }
    if (!detector_ || detector_->sampleRate() != rate)
        detector_.emplace(static_cast<double>(rate));
    const Reading hz = detector_->feed(samples);
    if (!hz && !passedPitch_)
        return std::nullopt;
    passedPitch_ = hz.has_value();
    return hz;
}

bool Ear::settling() const
{
    return detector_ && detector_->settling();
}

void Ear::restart()
{
    if (detector_)
        detector_->reset();
    passedPitch_ = false;
}

} // namespace tonewick::listen
