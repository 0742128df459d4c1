#pragma once

// A simulated clock and sound device for the sound facility's hard paths:
// stalls of seconds run in no real time. Time moves only when the code under
// test sleeps or waits, or when it waits on a device call that is stuck.

#include "Clock.h"
#include "Pcm.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tonewick::testing {

class FakeClock : public Clock {
public:
    time_point now() override { return time_point(duration(ticks_.load())); }

    void sleepUntil(time_point until) override { advanceTo(until); }

    // Without a stuck call, the other side is busy and answers in no
    // simulated time: wait for it. With one, time runs to the deadline.
    bool waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, time_point deadline,
                   const std::function<bool()>& done) override
    {
        for (;;) {
            if (done())
                return true;
            if (stuck_ > 0 || now() >= deadline) {
                advanceTo(deadline);
                return done();
            }
            changed.wait_for(lock, std::chrono::milliseconds(1));
        }
    }

    void advanceTo(time_point until)
    {
        auto ticks = ticks_.load();
        while (ticks < until.time_since_epoch().count()
               && !ticks_.compare_exchange_weak(ticks, until.time_since_epoch().count())) {}
    }

    // Marks a call that will not return until released.
    std::atomic<int> stuck_{0};

private:
    std::atomic<duration::rep> ticks_{duration(std::chrono::hours(1)).count()};
};

// What a device does. Frames count from the start of the play.
struct DeviceScript {
    enum class Call { None, Open, Configure, Write, Close }; // Write: the first one

    int openError = 0;         // e.g. -ECONNREFUSED: no server at all
    Call stuckIn = Call::None; // a call that hangs until released
    long stopsTakingAt = -1;   // the device stops playing after this many frames
    long failsAt = -1;         // once this many frames are heard, calls fail with failError
    int failError = 0;         // -ESTRPIPE (suspended), -ENODEV (unplugged), -EPIPE (an underrun)
    long quantum = 0;          // plays whole blocks of this many frames only, as PipeWire does
    bool runsDry = true;       // its end shows as running dry, as through PulseAudio's plugin
    long bufferFrames = 0;     // holds at most this many, less than asked for, as some cards do
    // Once this many frames are heard, its delay stops counting them, and it
    // no longer shows running dry: PulseAudio's plugin after its server had
    // stalled for a moment.
    long countStandsAt = -1;
    // Closing takes this long: through a sound server it waits for the
    // server's answers, which a loaded machine can hold up.
    std::chrono::milliseconds closeTakes{0};
};

// The device as the test sees it: what happened to it, and the release of a
// stuck call. Shared with every FakePcm made for it.
class FakeDevice {
public:
    FakeDevice(FakeClock& clock, DeviceScript script) : clock_(clock), script_(script) {}

    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Waits (in real time, briefly) until no FakePcm made for this device is alive.
    bool waitAllGone()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return alive_ == 0; });
    }

    int opens()
    {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    int closes()
    {
        std::lock_guard lock(mutex_);
        return closes_;
    }
    long framesTaken()
    {
        std::lock_guard lock(mutex_);
        return framesTaken_;
    }
    int alive()
    {
        std::lock_guard lock(mutex_);
        return alive_;
    }

    std::unique_ptr<Pcm> make();

private:
    friend class FakePcm;

    void hang()
    {
        ++clock_.stuck_;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
        --clock_.stuck_;
    }

    FakeClock& clock_;
    DeviceScript script_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int opens_ = 0;
    int closes_ = 0;
    long framesTaken_ = 0;
    int alive_ = 0;
};

// One stream: takes frames into a buffer of the latency asked for and plays
// them in simulated real time once started.
class FakePcm : public Pcm {
public:
    FakePcm(FakeDevice& device) : device_(device)
    {
        std::lock_guard lock(device_.mutex_);
        ++device_.alive_;
    }
    ~FakePcm() override
    {
        close();
        std::lock_guard lock(device_.mutex_);
        --device_.alive_;
        device_.changed_.notify_all();
    }

    int open(const char*) override
    {
        if (script().stuckIn == DeviceScript::Call::Open)
            device_.hang();
        if (script().openError)
            return script().openError;
        std::lock_guard lock(device_.mutex_);
        ++device_.opens_;
        open_ = true;
        return 0;
    }

    int configure(int rate, int, unsigned latencyMicroseconds) override
    {
        if (script().stuckIn == DeviceScript::Call::Configure)
            device_.hang();
        rate_ = rate;
        capacity_ = long(rate) * latencyMicroseconds / 1000000;
        if (script().bufferFrames > 0)
            capacity_ = std::min(capacity_, script().bufferFrames);
        return 0;
    }

    long write(const float*, unsigned long frames) override
    {
        if (script().stuckIn == DeviceScript::Call::Write && written_ == 0)
            device_.hang();
        if (const int error = failure())
            return error;
        const long room = capacity_ - (written_ - played());
        if (room <= 0)
            return -EAGAIN;
        const long taken = std::min<long>(frames, room);
        written_ += taken;
        {
            std::lock_guard lock(device_.mutex_);
            device_.framesTaken_ += taken;
        }
        if (!running_ && written_ - played() >= capacity_)
            start();
        return taken;
    }

    int wait(int timeoutMs) override
    {
        if (const int error = failure())
            return error;
        const auto limit = clock().now() + std::chrono::milliseconds(timeoutMs);
        // Room comes as the device plays, a millisecond's worth at a time.
        while (capacity_ - (written_ - played()) <= 0) {
            if (clock().now() >= limit)
                return 0;
            clock().sleepUntil(std::min(limit, clock().now() + std::chrono::milliseconds(1)));
        }
        return 1;
    }

    State state() override
    {
        if (failure())
            return script().failError == -ESTRPIPE ? State::Suspended
                : script().failError == -EPIPE     ? State::Underrun
                                                   : State::Disconnected;
        if (!running_)
            return State::Prepared;
        if (script().countStandsAt >= 0 && played() >= script().countStandsAt)
            return State::Running;
        return played() >= written_ ? State::Underrun : State::Running;
    }

    int delay(long& frames) override
    {
        if (const int error = failure())
            return error;
        const long heard = played();
        frames = written_ - (script().countStandsAt >= 0 ? std::min(heard, script().countStandsAt) : heard);
        return 0;
    }

    long queued() override
    {
        if (const int error = failure())
            return error;
        return written_ - played();
    }

    int start() override
    {
        running_ = true;
        startedAt_ = clock().now();
        return 0;
    }

    int recover(int error) override
    {
        // An underrun is recovered from once; the device then plays on.
        if (error != -EPIPE || recovered_)
            return error;
        recovered_ = true;
        return 0;
    }

    bool showsEndByRunningDry() override { return script().runsDry; }

    void close() override
    {
        if (!open_)
            return;
        if (script().stuckIn == DeviceScript::Call::Close)
            device_.hang();
        clock().sleepUntil(clock().now() + script().closeTakes);
        open_ = false;
        std::lock_guard lock(device_.mutex_);
        ++device_.closes_;
    }

private:
    const DeviceScript& script() const { return device_.script_; }
    FakeClock& clock() { return device_.clock_; }

    long played()
    {
        if (!running_)
            return 0;
        const long byTime = long(std::chrono::duration<double>(clock().now() - startedAt_).count() * rate_);
        long heard = std::min(byTime, written_);
        if (script().quantum > 0)
            heard -= heard % script().quantum;
        if (script().stopsTakingAt >= 0)
            heard = std::min(heard, script().stopsTakingAt);
        return heard;
    }

    int failure()
    {
        if (recovered_ || script().failsAt < 0 || played() < script().failsAt)
            return 0;
        return script().failError;
    }

    FakeDevice& device_;
    bool open_ = false;
    int rate_ = 48000;
    long capacity_ = 4800;
    long written_ = 0;
    bool running_ = false;
    bool recovered_ = false;
    Clock::time_point startedAt_{};
};

inline std::unique_ptr<Pcm> FakeDevice::make()
{
    return std::make_unique<FakePcm>(*this);
}

} // namespace tonewick::testing
