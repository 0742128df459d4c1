/*
 * Backs Clock with std::chrono::steady_clock, the standard thread sleep and the condition
 * variable's own timed wait.
 */
#include "Clock.h"

#include <thread>

namespace tonewick {

namespace {

class SteadyClock : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }

    void sleepUntil(time_point until) override { std::this_thread::sleep_until(until); }

    bool waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, time_point deadline,
                   const std::function<bool()>& done) override
    {
        return changed.wait_until(lock, deadline, done);
    }
};

} // namespace

std::shared_ptr<Clock> Clock::steady()
{
    // Built thread-safely on the first call and shared from then on, which works because
    // SteadyClock holds no state.
    static const std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
    return clock;
}

} // namespace tonewick
