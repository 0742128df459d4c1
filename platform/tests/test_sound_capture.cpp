// Listening's hard paths on a simulated capture device and clock: a device
// that refuses, vanishes, stalls or hangs, what is thrown away while our tone
// plays, and what a device offers instead of 48 kHz mono.
#include "Check.h"
#include "FakeDevice.h"
#include "SoundCapture.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tonewick;
using tonewick::testing::FakeClock;

namespace {

// Nothing else moves time here: a wait that is not over at once runs to its
// deadline.
class CaptureClock : public FakeClock {
public:
    bool waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, time_point deadline,
                   const std::function<bool()>& done) override
    {
        if (!done())
            advanceTo(deadline);
        return done();
    }
};

// What one open of the device does.
struct Session {
    int openError = 0;
    std::string problem;
    unsigned rate = 48000, channels = 1; // what it offers
    int pieces = 1000000;                // it gives, then ...
    long thenError = 0;                  // ... this read error, or (0) it sends nothing more
    int overrunsFirst = 0;               // -EPIPE reads before its pieces
    bool hangsInOpen = false;
    unsigned long piece = 0; // frames each wake-up brings; 0: a period
};

struct Device {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Session> sessions; // the last one repeats
    int opens = 0;
    bool released = false;
};

class FakeCapture : public CapturePcm {
public:
    FakeCapture(Device& device, FakeClock& clock) : device_(device), clock_(clock) {}

    int open(const char*) override
    {
        std::unique_lock lock(device_.mutex);
        ++device_.opens;
        s_ = device_.sessions.front();
        if (device_.sessions.size() > 1)
            device_.sessions.pop_front();
        if (s_.hangsInOpen)
            device_.changed.wait(lock, [this] { return device_.released; });
        return s_.openError;
    }
    std::string problem() const override { return s_.problem; }
    int configure(unsigned& rate, unsigned& channels, unsigned period) override
    {
        rate = s_.rate;
        channels = s_.channels;
        period_ = period;
        return 0;
    }
    int start() override
    {
        madeUntil_ = clock_.now();
        return 0;
    }
    // Pieces come as the clock runs; a wait with none there lasts until the
    // next one, or times out once the device sends no more.
    int wait(int timeoutMs) override
    {
        catchUp();
        if (available_ > 0 || s_.overrunsFirst > 0)
            return 1;
        if (s_.pieces > 0) {
            clock_.advanceTo(madeUntil_ + pieceTime());
            catchUp();
            return 1;
        }
        if (s_.thenError)
            return 1;
        clock_.advanceTo(clock_.now() + std::chrono::milliseconds(timeoutMs));
        return 0;
    }
    long read(float* samples, unsigned long frames) override
    {
        if (s_.overrunsFirst > 0) {
            --s_.overrunsFirst;
            return -EPIPE;
        }
        catchUp();
        if (available_ == 0)
            return s_.pieces == 0 && s_.thenError ? s_.thenError : -EAGAIN;
        const unsigned long got = std::min(frames, available_);
        available_ -= got;
        // Each channel its own level: the mix is their mean.
        for (unsigned long i = 0; i < got * s_.channels; ++i)
            samples[i] = 0.1f * static_cast<float>(i % s_.channels + 1);
        return static_cast<long>(got);
    }
    int recover(int error) override { return error == -EPIPE ? 0 : error; }
    void close() override {}

private:
    Device& device_;
    FakeClock& clock_;
    unsigned long piece() const { return s_.piece ? s_.piece : period_; }
    FakeClock::duration pieceTime() const { return std::chrono::microseconds(1000000LL * piece() / s_.rate); }
    void catchUp()
    {
        while (s_.pieces > 0 && madeUntil_ + pieceTime() <= clock_.now()) {
            madeUntil_ += pieceTime();
            available_ += piece();
            --s_.pieces;
        }
    }

    Session s_;
    unsigned period_ = 0;
    unsigned long available_ = 0;
    FakeClock::time_point madeUntil_{};
};

// What the listener heard, in order: "audio RATE N FIRST", "fault LINE", "back".
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<std::size_t> sizes; // of every block
    int hurryAfter = -1;            // the block after which the next is wanted at once

    SoundCapture::Listener listener()
    {
        return {[this](std::span<const float> s, unsigned rate, Clock::time_point) {
                    add("audio " + std::to_string(rate) + " " + std::to_string(s.size()) + " "
                        + std::to_string(s.empty() ? -1 : static_cast<int>(s[0] * 100 + 0.5f)));
                    std::lock_guard lock(mutex);
                    sizes.push_back(s.size());
                    changed.notify_all();
                    return static_cast<int>(sizes.size()) == hurryAfter;
                },
                [this](const std::string& line) { add("fault " + line); }, [this] { add("back"); }};
    }
    void add(std::string e)
    {
        std::lock_guard lock(mutex);
        // Runs of audio as one: the test cares that it flows.
        if (e.rfind("audio", 0) == 0 && !events.empty() && events.back() == e)
            return;
        events.push_back(std::move(e));
        changed.notify_all();
    }
    // Waits (in real time, briefly) until n events are in; all of them, one
    // a line.
    std::string until(std::size_t n)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
        std::string all;
        for (const std::string& e : events)
            all += e + '\n';
        return all;
    }
};

// Every piece as it comes.
const SoundCapture::Timing kTiming{1000, 3000, 960, 0};

void faultsToldOnceAndListeningAgain()
{
    struct Case {
        const char* name;
        std::vector<Session> sessions;
        std::string expected;
        int opensAtLeast;
    };
    const Case cases[] = {
        {"refused, then the server is back",
         {{-ECONNREFUSED, "PulseAudio: Unable to connect: Connection refused"},
          {-ECONNREFUSED, "PulseAudio: Unable to connect: Connection refused"},
          {}},
         "fault Cannot listen (PulseAudio: Unable to connect: Connection refused).\nback\n"
         "audio 48000 960 10\n",
         3},
        {"vanishes, then is back",
         {{0, "", 48000, 1, 3, -ENODEV}, {-ENOENT, ""}, {-ENOENT, ""}, {}},
         "audio 48000 960 10\n"
         "fault The sound input has gone. Listening again when it is back.\nback\n"
         "audio 48000 960 10\n",
         4},
        {"stalls, then sends again",
         {{0, "", 48000, 1, 3, 0}, {}},
         "audio 48000 960 10\n"
         "fault The sound input sends nothing. Listening again when it does.\nback\n"
         "audio 48000 960 10\n",
         2},
        {"offers 44.1 kHz stereo: mixed to mono", {{0, "", 44100, 2}}, "audio 44100 960 15\n", 1},
        {"overruns at the start: picked up, not told", {{0, "", 48000, 1, 1000000, 0, 3}}, "audio 48000 960 10\n", 1},
        // A server's pieces need not be periods: a piece read in part stays
        // held by the sound library.
        {"brings more than a period: all of it read at once",
         {{0, "", 48000, 1, 1000000, 0, 0, false, 2400}},
         "audio 48000 2400 10\n",
         1},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        auto clock = std::make_shared<CaptureClock>();
        Device device;
        device.sessions.assign(c.sessions.begin(), c.sessions.end());
        Heard heard;
        {
            SoundCapture capture(
                heard.listener(), [&] { return std::make_unique<FakeCapture>(device, *clock); }, clock, kTiming);
            CHECK_EQ(heard.until(static_cast<std::size_t>(std::count(c.expected.begin(), c.expected.end(), '\n'))),
                     c.expected);
        }
        std::lock_guard lock(device.mutex);
        CHECK(device.opens >= c.opensAtLeast);
    }
}

void gatheredUnlessASoundBegins()
{
    // Pieces of 20 ms, gathered for 80 ms; the third block asks for the
    // next at once (a pluck began in it).
    auto clock = std::make_shared<CaptureClock>();
    Device device;
    device.sessions = {{}};
    Heard heard;
    heard.hurryAfter = 3;
    std::vector<std::size_t> sizes;
    {
        SoundCapture capture(heard.listener(), [&] { return std::make_unique<FakeCapture>(device, *clock); }, clock,
                             {1000, 3000, 960, 80});
        std::unique_lock lock(heard.mutex);
        heard.changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.sizes.size() >= 5; });
        sizes.assign(heard.sizes.begin(), heard.sizes.begin() + std::min<std::size_t>(5, heard.sizes.size()));
    }
    CHECK(sizes == std::vector<std::size_t>({960, 3840, 3840, 960, 3840}));
}

void ourToneIsThrownAway()
{
    auto clock = std::make_shared<CaptureClock>();
    Device device;
    device.sessions = {{}};
    Heard heard;
    SoundCapture capture(
        heard.listener(), [&] { return std::make_unique<FakeCapture>(device, *clock); }, clock, kTiming);
    CHECK_EQ(heard.until(1), std::string("audio 48000 960 10\n"));
    capture.setDiscarding(true);
    {
        std::lock_guard lock(heard.mutex);
        heard.events.clear();
    }
    // Five seconds of a play: nothing comes but the one block that may have
    // been on its way as the play began.
    const auto before = clock->now();
    while (clock->now() - before < std::chrono::seconds(5))
        std::this_thread::yield();
    {
        std::lock_guard lock(heard.mutex);
        CHECK(heard.events.size() <= 1);
        heard.events.clear();
    }
    capture.setDiscarding(false);
    CHECK_EQ(heard.until(1), std::string("audio 48000 960 10\n"));
}

void aHungDeviceNeverHoldsTheWindow()
{
    auto clock = std::make_shared<CaptureClock>();
    auto device = std::make_shared<Device>();
    device->sessions = {{0, "", 48000, 1, 1000000, 0, 0, true}};
    Heard heard;
    const auto start = std::chrono::steady_clock::now();
    {
        SoundCapture capture(
            heard.listener(), [device, clock] { return std::make_unique<FakeCapture>(*device, *clock); }, clock,
            kTiming);
        while (true) {
            std::lock_guard lock(device->mutex);
            if (device->opens > 0)
                break;
        }
    }
    // Gone in the moment it waits for the device, not the device's time.
    CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    // Let the stuck thread go: nothing reaches the listener any more.
    {
        std::lock_guard lock(device->mutex);
        device->released = true;
        device->changed.notify_all();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(heard.mutex);
    CHECK(heard.events.empty());
}

} // namespace

int main()
{
    return tonewick::testing::run({
        {"faults told once, and listening again", faultsToldOnceAndListeningAgain},
        {"gathered, unless a sound begins", gatheredUnlessASoundBegins},
        {"our tone is thrown away", ourToneIsThrownAway},
        {"a hung device never holds the window", aHungDeviceNeverHoldsTheWindow},
    });
}
