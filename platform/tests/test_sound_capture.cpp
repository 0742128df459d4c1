// Listening's hard paths on a simulated capture device and clock: a device
// that refuses, vanishes, stalls or hangs, what is thrown away while our tone
// plays, and what a device offers instead of 48 kHz mono.
#include "Check.h"
#include "FakeDevice.h"
#include "SoundCapture.h"
#include "SoundDiagnostics.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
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

// What the capture told, in order: "opened RATE", "audio N FIRST",
// "fault KIND WORDS"; and the sizes of all its blocks, empty ones too.
struct Heard : listen::CaptureEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<std::size_t> sizes; // of every block with samples
    int empties = 0;
    int hurryAfter = -1;  // the block after which the next is wanted at once
    int reopenAfter = -1; // the block after which the device is to be opened again
    bool takeRate = true;

    bool opened(unsigned rate) override
    {
        add("opened " + std::to_string(rate));
        return takeRate;
    }
    Next block(std::span<const float> s, listen::TimePoint) override
    {
        if (s.empty()) {
            std::lock_guard lock(mutex);
            ++empties;
            return Next::Gather;
        }
        add("audio " + std::to_string(s.size()) + " " + std::to_string(static_cast<int>(s[0] * 100 + 0.5f)));
        std::lock_guard lock(mutex);
        sizes.push_back(s.size());
        changed.notify_all();
        const int n = static_cast<int>(sizes.size());
        return n == reopenAfter ? Next::Reopen : n == hurryAfter ? Next::AtOnce : Next::Gather;
    }
    void failed(listen::Fault kind, const std::string& words) override
    {
        add("fault " + std::to_string(static_cast<int>(kind)) + " " + words);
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
    // Waits (in real time, briefly) until n events are in; the first n, one
    // a line.
    std::string until(std::size_t n)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
        std::string all;
        for (std::size_t i = 0; i < std::min(n, events.size()); ++i)
            all += events[i] + '\n';
        return all;
    }
};

std::string fault(listen::Fault kind, const std::string& words)
{
    return "fault " + std::to_string(static_cast<int>(kind)) + " " + words + "\n";
}

// Every piece as it comes.
const SoundCapture::Timing kTiming{960, 0};

// A capture of the fake device on the fake clock, started.
struct Started {
    std::shared_ptr<CaptureClock> clock = std::make_shared<CaptureClock>();
    SoundCapture capture;
    Started(Device& device, Heard& heard, SoundCapture::Timing timing = kTiming)
        : capture([&device, c = clock] { return std::make_unique<FakeCapture>(device, *c); }, clock, timing)
    {
        listen::Fault kind{};
        std::string words;
        CHECK(capture.start(heard, &kind, &words));
    }
};

std::mutex notesMutex;
std::vector<std::string> notes;
void keepNote(const std::string& note)
{
    std::lock_guard lock(notesMutex);
    notes.push_back(note);
}

void opensFailsAndOpensAgain()
{
    using listen::Fault;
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
         fault(Fault::CannotOpen, "PulseAudio: Unable to connect: Connection refused")
             + fault(Fault::CannotOpen, "PulseAudio: Unable to connect: Connection refused")
             + "opened 48000\naudio 960 10\n",
         3},
        {"vanishes, then is back",
         {{0, "", 48000, 1, 3, -ENODEV}, {-ENOENT, ""}, {}},
         "opened 48000\naudio 960 10\n" + fault(Fault::Gone, std::strerror(ENODEV))
             + fault(Fault::CannotOpen, std::strerror(ENOENT)) + "opened 48000\naudio 960 10\n",
         3},
        {"offers 44.1 kHz stereo: mixed to mono", {{0, "", 44100, 2}}, "opened 44100\naudio 960 15\n", 1},
        {"overruns at the start: picked up", {{0, "", 48000, 1, 1000000, 0, 3}}, "opened 48000\naudio 960 10\n", 1},
        // A server's pieces need not be periods: a piece read in part stays
        // held by the sound library.
        {"brings more than a period: all of it read at once",
         {{0, "", 48000, 1, 1000000, 0, 0, false, 2400}},
         "opened 48000\naudio 2400 10\n",
         1},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        Device device;
        device.sessions.assign(c.sessions.begin(), c.sessions.end());
        Heard heard;
        {
            Started started(device, heard);
            CHECK_EQ(heard.until(static_cast<std::size_t>(std::count(c.expected.begin(), c.expected.end(), '\n'))),
                     c.expected);
        }
        std::lock_guard lock(device.mutex);
        CHECK(device.opens >= c.opensAtLeast);
    }
}

// Every overrun is noted, while our tone plays too: the reader reads all
// the while, so an overrun says it fell behind.
void overrunsAreNoted()
{
    setSoundDiagnosticSink(keepNote);
    Device device;
    device.sessions = {{0, "", 48000, 1, 1000000, 0, 3}};
    Heard heard;
    {
        Started started(device, heard);
        started.capture.ourTone(true);
        CHECK_EQ(heard.until(2), std::string("opened 48000\naudio 960 10\n"));
    }
    setSoundDiagnosticSink(nullptr);
    std::lock_guard lock(notesMutex);
    CHECK_EQ(std::count_if(notes.begin(), notes.end(),
                           [](const std::string& n) { return n == "listening: " + std::string(std::strerror(EPIPE)); }),
             3);
}

// A device that sends nothing: an empty block at least every quarter of a
// second of its clock, and opened again when the listener says so; a rate
// the listener will not take, the same.
void quietAndReopened()
{
    Device device;
    device.sessions = {{}};
    Heard heard;
    heard.reopenAfter = 2;
    {
        Started started(device, heard);
        CHECK_EQ(heard.until(4), std::string("opened 48000\naudio 960 10\nopened 48000\naudio 960 10\n"));
    }
    Device stalled;
    stalled.sessions = {{0, "", 48000, 1, 1, 0}};
    Heard quiet;
    {
        Started started(stalled, quiet);
        CHECK_EQ(quiet.until(2), std::string("opened 48000\naudio 960 10\n"));
        const auto from = started.clock->now();
        while (started.clock->now() - from < std::chrono::seconds(10))
            std::this_thread::yield();
        std::lock_guard lock(quiet.mutex);
        // 200 ms a wait.
        CHECK(quiet.empties >= 45);
    }
    Device picky;
    picky.sessions = {{}};
    Heard refusing;
    refusing.takeRate = false;
    {
        Started started(picky, refusing);
        CHECK_EQ(refusing.until(2), std::string("opened 48000\nopened 48000\n"));
    }
}

// No thread for the device: the caller is told, on its own thread, and the
// events never.
void noThread()
{
    Device device;
    device.sessions = {{}};
    Heard heard;
    SoundCapture capture([&] { return std::make_unique<FakeCapture>(device, *std::make_shared<CaptureClock>()); },
                         std::make_shared<CaptureClock>(), kTiming,
                         [](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    listen::Fault kind = listen::Fault::Gone;
    std::string words;
    CHECK(!capture.start(heard, &kind, &words));
    CHECK(kind == listen::Fault::NoThread);
    CHECK(!words.empty());
    std::lock_guard lock(heard.mutex);
    CHECK(heard.events.empty());
}

void gatheredUnlessASoundBegins()
{
    // Pieces of 20 ms, gathered for 80 ms; the third block asks for the
    // next at once (a pluck began in it).
    Device device;
    device.sessions = {{}};
    Heard heard;
    heard.hurryAfter = 3;
    std::vector<std::size_t> sizes;
    {
        Started started(device, heard, {960, 80});
        std::unique_lock lock(heard.mutex);
        heard.changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.sizes.size() >= 5; });
        sizes.assign(heard.sizes.begin(), heard.sizes.begin() + std::min<std::size_t>(5, heard.sizes.size()));
    }
    CHECK(sizes == std::vector<std::size_t>({960, 3840, 3840, 960, 3840}));
}

// While our tone plays the device still hands on every block: the core's
// gate keeps the tone out, and the device keeps count of time.
void ourToneStillFlows()
{
    Device device;
    device.sessions = {{}};
    Heard heard;
    Started started(device, heard);
    CHECK_EQ(heard.until(2), std::string("opened 48000\naudio 960 10\n"));
    started.capture.ourTone(true);
    std::size_t before = 0;
    {
        std::lock_guard lock(heard.mutex);
        before = heard.sizes.size();
    }
    const auto from = started.clock->now();
    while (started.clock->now() - from < std::chrono::seconds(5))
        std::this_thread::yield();
    started.capture.ourTone(false);
    std::lock_guard lock(heard.mutex);
    // 20 ms a piece: about 250 in five seconds.
    CHECK(heard.sizes.size() - before >= 200);
}

void aHungDeviceNeverHoldsTheWindow()
{
    auto clock = std::make_shared<CaptureClock>();
    auto device = std::make_shared<Device>();
    device->sessions = {{0, "", 48000, 1, 1000000, 0, 0, true}};
    Heard heard;
    const auto start = std::chrono::steady_clock::now();
    {
        SoundCapture capture([device, clock] { return std::make_unique<FakeCapture>(*device, *clock); }, clock,
                             kTiming);
        listen::Fault kind{};
        std::string words;
        CHECK(capture.start(heard, &kind, &words));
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
        {"opens, fails and opens again", opensFailsAndOpensAgain},
        {"overruns are noted", overrunsAreNoted},
        {"quiet, and opened again", quietAndReopened},
        {"no thread", noThread},
        {"gathered, unless a sound begins", gatheredUnlessASoundBegins},
        {"our tone still flows", ourToneStillFlows},
        {"a hung device never holds the window", aHungDeviceNeverHoldsTheWindow},
    });
}
