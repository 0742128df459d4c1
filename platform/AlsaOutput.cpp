#include "AlsaOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace tonewick {

int AlsaOutput::millisecondsUntil(time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_.now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

int AlsaOutput::configure(int rate, int channels)
{
    rate_ = rate;
    channels_ = channels;
    return pcm_.configure(rate, channels, bufferMicroseconds);
}

AlsaOutput::Result AlsaOutput::failure(int error) const
{
    // A suspended device (ESTRPIPE) has dropped what it held, and one that
    // was unplugged or whose server went away does not come back within a
    // play: either way the rest of the sound is not heard.
    return error == -ESTRPIPE || error == -ENODEV || error == -EBADFD || error == -EIO ? Result::Lost : Result::Failed;
}

AlsaOutput::Result AlsaOutput::write(std::span<const float> samples, time_point deadline)
{
    const float* next = samples.data();
    unsigned long left = samples.size() / channels_;
    if (frames_ == 0)
        started_ = clock_.now();
    while (left > 0) {
        const long written = pcm_.write(next, left);
        if (written > 0) {
            next += written * channels_;
            left -= written;
            frames_ += written;
            continue;
        }
        int error = static_cast<int>(written);
        if (written == 0 || written == -EAGAIN) {
            const int timeout = millisecondsUntil(deadline);
            if (timeout == 0)
                return Result::Stalled;
            error = pcm_.wait(timeout);
            if (error >= 0)
                continue;
        }
        // An underrun (the machine was busy): pick up again.
        if (error != -EPIPE || pcm_.recover(error) < 0)
            return failure(error);
    }
    return Result::Done;
}

AlsaOutput::Result AlsaOutput::finish(time_point deadline)
{
    // A stream that never runs dry at the end of the sound keeps its last
    // frames, short of a whole quantum, unplayed for good (PipeWire, through
    // its own plugin or PulseAudio's), and never drains. Silence queued after
    // the sound pushes them out (up to 100 ms of it; closing drops what is
    // left), and the sound has been heard once no more than that silence is
    // still queued. Through PulseAudio's plugin the end shows as the stream
    // running dry, which silence would hide: there it is queued only once the
    // unheard frames have stood still for longer than they take to play. A
    // device that took everything at once is given none.
    const bool runsDry = pcm_.showsEndByRunningDry();
    const long silenceMost = static_cast<long>(std::int64_t(rate_) * silenceMicroseconds / 1000000);
    std::vector<float> silence;
    long queuedSilence = 0;
    long lastDelay = -1;
    time_point moved = clock_.now();
    // Not snd_pcm_drain: it cannot be given a time limit.
    for (;;) {
        switch (pcm_.state()) {
        case Pcm::State::Prepared:
            // The device starts by itself only once its buffer is full; a
            // sound shorter than that has to be started here.
            started_ = clock_.now();
            if (const int error = pcm_.start(); error < 0)
                return failure(error);
            continue;
        case Pcm::State::Running: break;
        case Pcm::State::Suspended:
        case Pcm::State::Disconnected: return Result::Lost;
        default: return waitOutLength(deadline); // an underrun here means all was taken
        }
        long delay = 0;
        if (const int error = pcm_.delay(delay); error < 0 && error != -EPIPE)
            return failure(error);
        else if (error < 0)
            return waitOutLength(deadline);
        // Heard once the device's count says so and its pointer agrees: a
        // suspended sink's count runs down while its pointer stands still.
        const long left = pcm_.queued();
        if (left < 0 && left != -EPIPE)
            return failure(static_cast<int>(left));
        if (left == -EPIPE || (delay <= queuedSilence && left <= queuedSilence))
            return waitOutLength(deadline);
        const long unheard = delay - queuedSilence;
        const auto unheardTime = std::chrono::microseconds(unheard * 1000000LL / rate_);
        // Reports jitter by a few frames either way; only a fall is progress.
        if (lastDelay < 0 || unheard < lastDelay) {
            lastDelay = unheard;
            moved = clock_.now();
        }
        if ((!runsDry || clock_.now() - moved > unheardTime) && queuedSilence < silenceMost) {
            silence.resize(static_cast<std::size_t>(silenceMost) * channels_);
            const long written = pcm_.write(silence.data(), silenceMost - queuedSilence);
            if (written > 0)
                queuedSilence += written;
            else if (written < 0 && written != -EAGAIN && written != -EPIPE)
                return failure(static_cast<int>(written));
        }
        const auto now = clock_.now();
        // Every frame of the sound taken, but the count of what is unheard
        // standing still: PulseAudio's plugin, after its server stalled for a
        // moment, can leave the stream stopped with the silence queued and its
        // count never falling again. What was taken is heard within the time
        // the count claims, and a little more for counts that move in steps.
        if (left <= queuedSilence && now - moved > unheardTime + staleCountMargin)
            return waitOutLength(deadline);
        if (now >= deadline)
            return Result::Stalled;
        // Short naps: the pause after a play counts from its return, so the
        // end is caught within 2 ms (about 50 wake-ups at the end of a play).
        const auto nap = std::max<Clock::duration>(
            std::min<Clock::duration>({unheardTime, std::chrono::milliseconds(2), deadline - now}),
            std::chrono::milliseconds(1));
        clock_.sleepUntil(now + nap);
    }
}

AlsaOutput::Result AlsaOutput::waitOutLength(time_point deadline)
{
    // A sound server's bridge sometimes reports a stream finished a few tens
    // of milliseconds early; playback cannot outrun the clock.
    const auto end = started_
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames_) / rate_));
    if (end > deadline) {
        clock_.sleepUntil(deadline);
        return Result::Stalled;
    }
    clock_.sleepUntil(end);
    return Result::Done;
}

} // namespace tonewick
