#include "AlsaOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace tonewick {

namespace {

int millisecondsUntil(AlsaOutput::Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - AlsaOutput::Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

} // namespace

AlsaOutput::~AlsaOutput()
{
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }
}

int AlsaOutput::open(const char* device)
{
    // Non-blocking, so that every wait below is one with a timeout.
    return snd_pcm_open(&pcm_, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
}

int AlsaOutput::configure(int rate, int channels)
{
    rate_ = rate;
    channels_ = channels;
    return snd_pcm_set_params(pcm_, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED,
                              channels, rate, 1, latencyMicroseconds);
}

AlsaOutput::Result AlsaOutput::write(std::span<const float> samples, Clock::time_point deadline)
{
    const float* next = samples.data();
    snd_pcm_uframes_t left = samples.size() / channels_;
    if (frames_ == 0)
        started_ = Clock::now();
    while (left > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, next, left);
        if (written > 0) {
            next += written * channels_;
            left -= written;
            frames_ += written;
            continue;
        }
        if (written == 0 || written == -EAGAIN) {
            const int timeout = millisecondsUntil(deadline);
            if (timeout == 0)
                return Result::Stalled;
            const int ready = snd_pcm_wait(pcm_, timeout);
            if (ready < 0 && snd_pcm_recover(pcm_, ready, 1) < 0)
                return Result::Failed;
            continue;
        }
        // An underrun (the machine was busy) or a suspend: pick up again.
        if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0)
            return Result::Failed;
    }
    return Result::Done;
}

AlsaOutput::Result AlsaOutput::finish(Clock::time_point deadline)
{
    // The device starts by itself only once its buffer is full; a sound
    // shorter than that has to be started here.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) {
        started_ = Clock::now();
        const int error = snd_pcm_start(pcm_);
        if (error < 0)
            return Result::Failed;
    }
    // Not snd_pcm_drain: it cannot be given a time limit.
    for (;;) {
        if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
            return waitOutLength(deadline); // an underrun here means all was taken
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0)
            return waitOutLength(deadline);
        if (Clock::now() >= deadline)
            return Result::Stalled;
        // Short naps: the pause after a play counts from its return, so the
        // end is caught within 2 ms (about 50 wake-ups at the end of a play).
        const auto heard = std::chrono::microseconds(delay * 1000000LL / rate_);
        const auto nap = std::min({heard, std::chrono::microseconds(2000),
                                   std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now())});
        std::this_thread::sleep_for(std::max(nap, std::chrono::microseconds(1000)));
    }
}

AlsaOutput::Result AlsaOutput::waitOutLength(Clock::time_point deadline) const
{
    // A sound server's bridge sometimes reports a stream finished a few tens
    // of milliseconds early; playback cannot outrun the clock.
    const auto end = started_ + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(double(frames_) / rate_));
    if (end > deadline) {
        std::this_thread::sleep_until(deadline);
        return Result::Stalled;
    }
    std::this_thread::sleep_until(end);
    return Result::Done;
}

} // namespace tonewick
