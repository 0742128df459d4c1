/*
 * Captures audio on a worker thread and hands it to a listener as mono blocks. start() gives a Run
 * a fresh Shared state and its own thread; Run opens the device, reads until told to stop or
 * reopen, closes it, pauses and tries again. The two sides meet only in Shared, under its mutex:
 * stop() sets the flag and clears the listener there, then waits briefly for the thread to finish.
 * Listener calls are made with that mutex held, so a listener must not call start() or stop() from
 * inside one.
 */
#include "SoundCapture.h"

#include "SoundDiagnostics.h"
#include "SoundModules.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tonewick {

using listen::CaptureEvents;
using listen::Fault;

// Owned jointly by the SoundCapture and its Run, so it outlives whichever lets go first. The mutex
// guards all the other fields.
struct SoundCapture::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    // Set as the thread's last step, after the device has been closed.
    bool finished = false;
    // Null from stop() on; the thread checks it under the mutex before each call.
    CaptureEvents* events = nullptr;
};

namespace {

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kWantedChannels = 1;
// A wait for samples lasts this long at most: an empty block then, so that
// the core sees a device that has stopped.
constexpr int kWaitSliceMs = 200;
static_assert(kWaitSliceMs <= listen::kQuietBlockEvery.count());
// Periods read at once at most; more than the reader falls behind by.
constexpr unsigned long kPeriodsHeld = 8;
// How long stop() waits for the thread to let the device go.
constexpr auto kCloseWait = std::chrono::milliseconds(500);

std::string describe(int error)
{
    if (const AlsaModule* module = soundmodules::alsa())
        return module->describe(error);
    return std::strerror(-error);
}

// Holds copies and shared pointers, never the SoundCapture itself, so a thread stuck in the device
// can outlive the object that started it. It must stay copyable to fit in a std::function.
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
        bool again = true;
        while (!stopping()) {
            if (again)
                again = listenOnce();
            // A device not to be tried again: the thread only waits for the
            // stop.
            if (!stopping())
                pause(again ? std::chrono::duration_cast<Clock::duration>(listen::kRetryEvery)
                            : std::chrono::duration_cast<Clock::duration>(std::chrono::hours(1)));
        }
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

    void pause(Clock::duration length) { pauseUntil(clock_->now() + length); }

    void pauseUntil(Clock::time_point until)
    {
        // The flag is tested under the lock that stop() takes to set it, so a stop arriving just
        // before the wait is not missed, and one during it ends the pause early.
        std::unique_lock lock(shared_->mutex);
        clock_->waitUntil(shared_->changed, lock, until, [this] { return shared_->stop; });
    }

    // Whether the device is to be tried again.
    bool fail(Fault kind, const std::string& words)
    {
        // Noted before the lock is taken, so a slow sink cannot hold up stop().
        noteSound("listening: " + words);
        std::lock_guard lock(shared_->mutex);
        if (shared_->events)
            shared_->events->failed(kind, words);
        return listen::factsOf(kind).retried;
    }

    bool opened(unsigned rate)
    {
        std::lock_guard lock(shared_->mutex);
        return !shared_->events || shared_->events->opened(rate);
    }

    CaptureEvents::Next block(std::span<const float> samples, Clock::time_point end)
    {
        std::lock_guard lock(shared_->mutex);
        // With no listener left the answer is Gather, and the reader leaves through its own
        // stopping() check.
        return shared_->events ? shared_->events->block(samples, end) : CaptureEvents::Next::Gather;
    }

    bool listenOnce()
    {
        std::unique_ptr<CapturePcm> pcm = makePcm_ ? makePcm_() : nullptr;
        if (!pcm)
            return fail(Fault::NoLibrary, "ALSA's library could not be loaded");
        int error = pcm->open("default");
        if (error < 0) {
            const std::string said = pcm->problem();
            return fail(Fault::CannotOpen, said.empty() ? describe(error) : said);
        }
        // configure() may change both to what the device offers, so the code below uses these
        // values and not the constants.
        unsigned rate = kWantedRate;
        unsigned channels = kWantedChannels;
        error = pcm->configure(rate, channels, static_cast<unsigned>(timing_.periodFrames));
        if (error >= 0)
            error = pcm->start();
        if (error < 0 || channels == 0 || rate == 0) {
            pcm->close();
            return fail(Fault::WontStart, error < 0 ? describe(error) : "no channel or rate offered");
        }
        noteSound("listening at " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s)");
        // A listener that refuses the rate skips the reading; the device is closed and tried again
        // after the usual pause.
        if (opened(rate))
            read(*pcm, channels);
        pcm->close();
        return true;
    }

    void read(CapturePcm& pcm, unsigned channels)
    {
        // With the default 2400 frames this is 19200, or 400 ms at 48 kHz, four times the 100 ms
        // gathered between wake-ups.
        const auto most = static_cast<unsigned long>(timing_.periodFrames) * kPeriodsHeld;
        std::vector<float> frames(most * channels);
        std::vector<float> mono(most);
        while (!stopping()) {
            const int ready = pcm.wait(kWaitSliceMs);
            // A timeout (0) becomes -EAGAIN and so shares the empty-block path below; a negative
            // result is handled like a failed read.
            long got = ready < 0 ? ready : -EAGAIN;
            if (ready > 0)
                got = pcm.read(frames.data(), most);
            // Taken after the read, so it marks the block's end. The gathering pause counts from
            // here too, which keeps the listener's own time from lengthening the cycle.
            const auto now = clock_->now();
            if (got == -EAGAIN || got == 0) {
                if (block({}, now) == CaptureEvents::Next::Reopen)
                    return;
                continue;
            }
            if (got < 0) {
                // Every overrun is noted, our tone's too: the reader reads
                // throughout, so one means it fell behind.
                noteSound("listening: " + describe(static_cast<int>(got)));
                // Only an overrun or a suspend is worth recovering from, and the stream must then
                // be started again. Anything else, or a failure of either step, ends this opening.
                if ((got != -EPIPE && got != -ESTRPIPE) || pcm.recover(static_cast<int>(got)) < 0 || pcm.start() < 0) {
                    fail(Fault::Gone, describe(static_cast<int>(got)));
                    return;
                }
                continue;
            }
            const CaptureEvents::Next next = handOn(frames, static_cast<std::size_t>(got), channels, mono, now);
            if (next == CaptureEvents::Next::Reopen)
                return;
            // A full buffer: more is waiting already.
            if (next == CaptureEvents::Next::Gather && static_cast<unsigned long>(got) < most)
                pauseUntil(now + std::chrono::milliseconds(timing_.gatherMs));
        }
    }

    CaptureEvents::Next handOn(const std::vector<float>& frames, std::size_t frameCount, unsigned channels,
                               std::vector<float>& mono, Clock::time_point now)
    {
        // One channel is passed on without a copy. The span views a buffer that the next read
        // overwrites, so it is good only during the call.
        std::span<const float> samples(frames.data(), frameCount);
        if (channels > 1) {
            // Channels are averaged, not summed, so the mix stays within the range of its inputs:
            // in stereo, frame 3 is samples 6 and 7, and 0.5 with 0.1 gives 0.3.
            for (std::size_t i = 0; i < frameCount; ++i) {
                float sum = 0.0f;
                for (unsigned c = 0; c < channels; ++c)
                    sum += frames[i * channels + c];
                mono[i] = sum / static_cast<float>(channels);
            }
            samples = std::span<const float>(mono.data(), frameCount);
        }
        return block(samples, now);
    }

    std::shared_ptr<SoundCapture::Shared> shared_;
    SoundCapture::PcmMaker makePcm_;
    std::shared_ptr<Clock> clock_;
    SoundCapture::Timing timing_;
};

std::unique_ptr<CapturePcm> makeAlsaCapturePcm()
{
    const AlsaModule* module = soundmodules::alsa();
    return module ? module->makeCapturePcm() : nullptr;
}

void detachedThread(std::function<void()> work)
{
    // Detached, as joining could block for as long as the device is stuck; stop() watches the
    // finished flag instead.
    std::thread(std::move(work)).detach();
}

} // namespace

SoundCapture::SoundCapture() : SoundCapture(makeAlsaCapturePcm, Clock::steady(), {})
{
}

SoundCapture::SoundCapture(PcmMaker makePcm, std::shared_ptr<Clock> clock, Timing timing, ThreadMaker makeThread)
    : makePcm_(std::move(makePcm)),
      clock_(std::move(clock)),
      timing_(timing),
      makeThread_(makeThread ? std::move(makeThread) : ThreadMaker(detachedThread))
{
}

SoundCapture::~SoundCapture()
{
    // Clears the listener, so no event reaches it once the destructor has returned.
    stop();
}

bool SoundCapture::start(CaptureEvents& events, Fault* kind, std::string* words)
{
    // Ends an earlier run first, which can take up to kCloseWait.
    stop();
    // A new state for each start: a thread left stuck in the device keeps
    // the old one.
    auto shared = std::make_shared<Shared>();
    shared->events = &events;
    try {
        makeThread_(Run(shared, makePcm_, clock_, timing_));
    } catch (const std::system_error& error) {
        // Told to the caller, on its own thread: the events are the
        // thread's, and there is none.
        *kind = Fault::NoThread;
        *words = error.what();
        return false;
    }
    // Kept only once the thread exists; after a failed start shared_ stays null and stop() returns
    // at once.
    shared_ = std::move(shared);
    return true;
}

void SoundCapture::stop()
{
    if (!shared_)
        return;
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->events = nullptr;
    shared_->changed.notify_all();
    // The machine's clock: this wait is for the real device, whatever the
    // thread's own clock is.
    shared_->changed.wait_for(lock, kCloseWait, [this] { return shared_->finished; });
    // Unlocked before the reset, which may destroy the mutex if the thread has already dropped its
    // share.
    lock.unlock();
    shared_.reset();
}

} // namespace tonewick
