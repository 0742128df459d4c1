/*
 * Captures sound on a detached thread and hands it to a listener as mono blocks. Run opens and
 * starts a fresh device, reads until it fails or a stop is asked for, closes it, pauses and tries
 * again. The thread and the SoundCapture object share one Shared block, so either may outlive the
 * other. Listener calls from the thread are made with the mutex in Shared held, and the destructor
 * clears the listener under that mutex, so none can come later.
 */
#include "SoundCapture.h"

#include "SoundDiagnostics.h"
#include "SoundModules.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tonewick {

// The mutex guards stop, finished and listener once the thread runs. discarding is atomic and is
// read without it.
struct SoundCapture::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool finished = false;
    std::atomic<bool> discarding{false};
    Listener listener;
};

namespace {

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kWantedChannels = 1;
constexpr int kWaitSliceMs = 200;
// Periods read at once at most; more than the reader falls behind by.
constexpr unsigned long kPeriodsHeld = 8;
// How long the destructor waits for the thread to let the device go.
constexpr auto kCloseWait = std::chrono::milliseconds(500);

std::string describe(int error)
{
    // Errors are negative errno values, so the fallback flips the sign for strerror.
    if (const AlsaModule* module = soundmodules::alsa())
        return module->describe(error);
    return std::strerror(-error);
}

class Run {
public:
    Run(std::shared_ptr<SoundCapture::Shared> shared, SoundCapture::PcmMaker makePcm, std::shared_ptr<Clock> clock,
        SoundCapture::Timing timing)
        : shared_(std::move(shared)),
          makePcm_(std::move(makePcm)),
          clock_(std::move(clock)),
          timing_(timing)
    {
    }

    void operator()()
    {
        while (!stopping()) {
            listenOnce();
            if (!stopping())
                pause(timing_.retryMs);
        }
        // The thread's last use of the shared state, which releases a destructor still waiting.
        std::lock_guard lock(shared_->mutex);
        shared_->finished = true;
        shared_->changed.notify_all();
    }

private:
    bool stopping()
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->stop;
    }

    void pause(int ms) { pauseUntil(clock_->now() + std::chrono::milliseconds(ms)); }

    void pauseUntil(Clock::time_point until)
    {
        std::unique_lock lock(shared_->mutex);
        // Setting stop and notifying ends the pause early, so a retry delay never holds up the
        // shutdown.
        clock_->waitUntil(shared_->changed, lock, until, [this] { return shared_->stop; });
    }

    // Each fault once, until listening works again.
    void fault(const std::string& line)
    {
        // Repeats still reach noteSound, but the listener hears only the first fault until the
        // device starts again.
        noteSound("listening: " + line);
        if (faulted_)
            return;
        faulted_ = true;
        std::lock_guard lock(shared_->mutex);
        if (shared_->listener.fault)
            shared_->listener.fault(line);
    }

    void listenOnce()
    {
        std::unique_ptr<CapturePcm> pcm = makePcm_ ? makePcm_() : nullptr;
        if (!pcm) {
            fault("Cannot listen: ALSA's library could not be loaded.");
            return;
        }
        int error = pcm->open("default");
        if (error < 0) {
            // The library's own words are preferred, as they may name a cause that the error
            // number hides.
            const std::string said = pcm->problem();
            fault("Cannot listen (" + (said.empty() ? describe(error) : said) + ").");
            return;
        }
        unsigned rate = kWantedRate;
        unsigned channels = kWantedChannels;
        error = pcm->configure(rate, channels, static_cast<unsigned>(timing_.periodFrames));
        if (error >= 0)
            error = pcm->start();
        // Zero channels or a zero rate counts as failure even when both calls succeed: the buffers
        // and the mixing depend on the channel count.
        if (error < 0 || channels == 0 || rate == 0) {
            fault("Cannot listen: the sound input would not start (" + describe(error) + ").");
            pcm->close();
            return;
        }
        noteSound("listening at " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s)");
        // Only a fault the listener was told of is followed by back, and it comes once the device
        // has started, before any samples are read.
        if (faulted_) {
            faulted_ = false;
            std::lock_guard lock(shared_->mutex);
            if (shared_->listener.back)
                shared_->listener.back();
        }
        read(*pcm, rate, channels);
        pcm->close();
    }

    void read(CapturePcm& pcm, unsigned rate, unsigned channels)
    {
        // With the default timing this is 2400 * 8 = 19200 frames, or 400 ms at 48 kHz, which
        // leaves ample room for the 100 ms gathering pause.
        const auto most = static_cast<unsigned long>(timing_.periodFrames) * kPeriodsHeld;
        std::vector<float> frames(most * channels);
        std::vector<float> mono(most);
        auto lastHeard = clock_->now();
        while (!stopping()) {
            // Short slices let the loop notice a stop while the device is silent.
            const int ready = pcm.wait(kWaitSliceMs);
            // A timeout is treated like a read that found too little, so both count towards the
            // stall limit below.
            long got = ready < 0 ? ready : -EAGAIN;
            if (ready > 0)
                got = pcm.read(frames.data(), most);
            const auto now = clock_->now();
            if (got == -EAGAIN) {
                if (now - lastHeard >= std::chrono::milliseconds(timing_.stalledMs)) {
                    fault("The sound input sends nothing. Listening again when it does.");
                    return;
                }
                continue;
            }
            if (got < 0) {
                // Overruns while our tone plays are expected: nothing is
                // read then, or too little.
                const bool overrun = got == -EPIPE;
                if (!overrun || !shared_->discarding)
                    noteSound("listening: " + describe(static_cast<int>(got)));
                // Only an overrun or a suspended stream is worth recovering, and it must also
                // start again. Any other error ends this device, and listenOnce closes it before
                // the retry.
                if ((!overrun && got != -ESTRPIPE) || pcm.recover(static_cast<int>(got)) < 0 || pcm.start() < 0) {
                    fault("The sound input has gone. Listening again when it is back.");
                    return;
                }
                continue;
            }
            // Any read without an error restarts the stall count, even one that brings no frames.
            lastHeard = now;
            if (got == 0)
                continue;
            // While discarding, samples are still read but dropped here, so the device keeps being
            // emptied at the gathering pace.
            const bool atOnce = !shared_->discarding
                && handOn(frames, static_cast<std::size_t>(got), channels, mono, rate, now);
            // A full buffer: more is waiting already.
            if (!atOnce && static_cast<unsigned long>(got) < most)
                pauseUntil(now + std::chrono::milliseconds(timing_.gatherMs));
        }
    }

    // Whether the listener wants the next audio at once.
    bool handOn(const std::vector<float>& frames, std::size_t frameCount, unsigned channels, std::vector<float>& mono,
                unsigned rate, Clock::time_point now)
    {
        std::span<const float> samples(frames.data(), frameCount);
        // A mono stream is passed on without copying. Otherwise each frame is averaged, so that
        // 0.6 and 0.2 give 0.4.
        if (channels > 1) {
            for (std::size_t i = 0; i < frameCount; ++i) {
                float sum = 0.0f;
                for (unsigned c = 0; c < channels; ++c)
                    sum += frames[i * channels + c];
                mono[i] = sum / static_cast<float>(channels);
            }
            samples = std::span<const float>(mono.data(), frameCount);
        }
        // Held during the callback, so the listener must not destroy the SoundCapture from inside
        // it: the destructor takes the same mutex.
        std::lock_guard lock(shared_->mutex);
        return shared_->listener.audio && shared_->listener.audio(samples, rate, now);
    }

    std::shared_ptr<SoundCapture::Shared> shared_;
    SoundCapture::PcmMaker makePcm_;
    std::shared_ptr<Clock> clock_;
    SoundCapture::Timing timing_;
    bool faulted_ = false;
};

std::unique_ptr<CapturePcm> makeAlsaCapturePcm()
{
    const AlsaModule* module = soundmodules::alsa();
    return module ? module->makeCapturePcm() : nullptr;
}

} // namespace

SoundCapture::SoundCapture(Listener listener)
    : SoundCapture(std::move(listener), makeAlsaCapturePcm, Clock::steady(), {})
{
}

SoundCapture::SoundCapture(Listener listener, PcmMaker makePcm, std::shared_ptr<Clock> clock, Timing timing)
    : shared_(std::make_shared<Shared>())
{
    shared_->listener = std::move(listener);
    try {
        std::thread(Run(shared_, std::move(makePcm), std::move(clock), timing)).detach();
    } catch (const std::system_error& error) {
        // With no thread to set it, finished is set here so that the destructor does not wait out
        // kCloseWait. The fault is then told on the constructing thread.
        shared_->finished = true;
        if (shared_->listener.fault)
            shared_->listener.fault(std::string("Cannot listen: no thread for the sound input (") + error.what()
                                    + ").");
    }
}

SoundCapture::~SoundCapture()
{
    // Taking the mutex first waits for any listener call in progress to return.
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->listener = {};
    shared_->changed.notify_all();
    // The machine's clock: this wait is for the real device, whatever the
    // thread's own clock is.
    shared_->changed.wait_for(lock, kCloseWait, [this] { return shared_->finished; });
}

void SoundCapture::setDiscarding(bool discarding)
{
    // Needs no lock, so it can also be called from within a listener callback, which runs with the
    // mutex held.
    shared_->discarding = discarding;
}

} // namespace tonewick
