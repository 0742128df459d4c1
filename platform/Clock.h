#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tonewick {

// Time as the sound facility sees it: read, slept through, and waited on.
// Behind an interface so that stalls of seconds can be tested without
// waiting for them.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    virtual time_point now() = 0;
    virtual void sleepUntil(time_point until) = 0;
    // Waits on changed (whose mutex lock holds) until done() is true or the
    // deadline has passed; returns done().
    virtual bool waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, time_point deadline,
                           const std::function<bool()>& done) = 0;

    // The machine's monotonic clock.
    static std::shared_ptr<Clock> steady();
};

} // namespace tonewick
