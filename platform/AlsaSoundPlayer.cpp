#include "AlsaSoundPlayer.h"

#include "AlsaOutput.h"
#include "SoundModules.h"
#include "ToneSource.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tonewick {

namespace {

using time_point = Clock::time_point;

// A play blocks for at most the sound's length and this. It gives up a
// little earlier, so that waking up after that still falls within.
constexpr auto stallGrace = std::chrono::seconds(2) - std::chrono::milliseconds(20);
// The device thread gives up on a stalled write or drain this much before
// the play does, so that the play hears why rather than finding it silent.
// Closing the device is part of the answer, and through a sound server it
// waits for the server: a few milliseconds, but more than 50 ms on a
// machine busy with builds.
constexpr auto answerMargin = std::chrono::milliseconds(250);
// Far beyond any tone, and safe from overflow in the clock's arithmetic.
constexpr double longestLength = 24 * 3600;

void sayOnce(bool& said, const char* what, const char* why = nullptr)
{
    if (said)
        return;
    said = true;
    if (why)
        std::fprintf(stderr, "tonewick: %s: %s\n", what, why);
    else
        std::fprintf(stderr, "tonewick: %s\n", what);
}

// ALSA's words for an error.
const char* alsaError(int error)
{
    if (const AlsaModule* alsa = soundmodules::alsa())
        return alsa->describe(error);
    return std::strerror(-error);
}

// A sound and its first block, read before the device is touched.
struct Sound {
    std::unique_ptr<ToneSource> source;
    std::vector<float> block;
    std::size_t frames = 0;

    bool read()
    {
        block.resize(ToneSource::blockFrames * source->channels());
        frames = source->read(block);
        return frames > 0;
    }

    // A file that cannot be played gives the default sound, as the
    // platform's sound call does.
    void useDefault()
    {
        source = ToneSource::defaultSound();
        read();
    }

    time_point deadline(time_point start, std::int64_t framesRead) const
    {
        const double length = std::min<double>(std::max(source->frames(), framesRead), longestLength * source->rate())
            / source->rate();
        return start + stallGrace + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(length));
    }
};

enum class Outcome { Played, NoDevice, Stalled, Lost, Failed };

} // namespace

struct AlsaSoundPlayer::Attempt {
    std::mutex mutex;
    std::condition_variable changed;
    // The play waits until this; it grows when a file holds more than its
    // header says.
    time_point deadline;
    // The play gave up on the attempt, which must then play nothing more.
    bool abandoned = false;
    // The outcome is in and the device closed; the thread is only freeing
    // its memory.
    bool answered = false;
    Outcome outcome = Outcome::Played;
    int error = 0;
    // What the sound library said of a device that would not open.
    std::string problem;

    void answer(Outcome what, int why, std::string whatItSaid)
    {
        std::lock_guard lock(mutex);
        outcome = what;
        error = why;
        problem = std::move(whatItSaid);
        answered = true;
        changed.notify_all();
    }

    bool givenUp()
    {
        std::lock_guard lock(mutex);
        return abandoned;
    }
};

namespace {

Outcome outcomeOf(AlsaOutput::Result result)
{
    switch (result) {
    case AlsaOutput::Result::Done: return Outcome::Played;
    case AlsaOutput::Result::Stalled: return Outcome::Stalled;
    case AlsaOutput::Result::Lost: return Outcome::Lost;
    case AlsaOutput::Result::Failed: break;
    }
    return Outcome::Failed;
}

// The device work of one play, on its own thread. It owns everything it
// touches, so that a play that gave up on it can return, and the player go.
void playOnDevice(std::shared_ptr<AlsaSoundPlayer::Attempt> attempt, std::unique_ptr<Pcm> pcm, Sound sound,
                  time_point start, std::shared_ptr<Clock> clock)
{
    AlsaOutput output(*pcm, *clock);
    std::int64_t framesRead = 0;
    // The device gives up a little before the play would.
    const auto deadline = [&] {
        std::lock_guard lock(attempt->mutex);
        attempt->deadline = std::max(attempt->deadline, sound.deadline(start, framesRead));
        attempt->changed.notify_all();
        return attempt->deadline - answerMargin;
    };

    int error = 0;
    const Outcome outcome = [&] {
        if (error = output.open("default"); error < 0)
            return Outcome::NoDevice;
        if (attempt->givenUp())
            return Outcome::Failed;
        if (output.configure(sound.source->rate(), sound.source->channels()) < 0) {
            // A rate or channel count the device will not take.
            sound.useDefault();
            {
                std::lock_guard lock(attempt->mutex);
                attempt->deadline = sound.deadline(start, 0);
                attempt->changed.notify_all();
            }
            if (error = output.configure(sound.source->rate(), sound.source->channels()); error < 0)
                return Outcome::NoDevice;
        }
        if (attempt->givenUp())
            return Outcome::Failed;
        auto result = AlsaOutput::Result::Done;
        while (sound.frames > 0 && result == AlsaOutput::Result::Done) {
            framesRead += sound.frames;
            result = output.write(std::span(sound.block).first(sound.frames * sound.source->channels()), deadline());
            if (result == AlsaOutput::Result::Done)
                sound.frames = sound.source->read(sound.block);
        }
        if (result == AlsaOutput::Result::Done)
            result = output.finish(deadline());
        return outcomeOf(result);
    }();

    // Closed before the answer: a play has ended once its device is let go,
    // and the next one may open it at once.
    pcm->close();
    attempt->answer(outcome, error, outcome == Outcome::NoDevice ? pcm->problem() : std::string());
}

} // namespace

AlsaSoundPlayer::AlsaSoundPlayer() : AlsaSoundPlayer(makeAlsaPcm, Clock::steady())
{
}

AlsaSoundPlayer::AlsaSoundPlayer(PcmMaker makePcm, std::shared_ptr<Clock> clock)
    : makePcm_(std::move(makePcm)),
      clock_(std::move(clock))
{
}

AlsaSoundPlayer::~AlsaSoundPlayer() = default;

void AlsaSoundPlayer::play(const std::string& path)
{
    const time_point start = clock_->now();
    // A play returns with its attempt answered, unless it gave up on it:
    // while that one is stuck, no other is started.
    if (last_) {
        // Already told, as the play that gave up on it returned.
        std::lock_guard lock(last_->mutex);
        if (!last_->answered)
            return;
    }

    std::unique_ptr<Pcm> pcm = makePcm_();
    if (!pcm)
        return;

    Sound sound;
    sound.source = ToneSource::openFile(path);
    if (!sound.source || !sound.read())
        sound.useDefault();

    auto attempt = std::make_shared<Attempt>();
    attempt->deadline = sound.deadline(start, 0);
    try {
        std::thread(playOnDevice, attempt, std::move(pcm), std::move(sound), start, clock_).detach();
    } catch (const std::system_error& error) {
        sayOnce(saidNoThread_, "not playing: could not start a thread for the sound device", error.what());
        return;
    }
    last_ = attempt;

    std::unique_lock lock(attempt->mutex);
    for (;;) {
        const time_point until = attempt->deadline;
        if (clock_->waitUntil(attempt->changed, lock, until,
                              [&] { return attempt->answered || attempt->deadline != until; })) {
            if (attempt->answered)
                break;
            continue;
        }
        attempt->abandoned = true;
        lock.unlock();
        sayOnce(saidStuck_, "the sound device stopped answering; gave up waiting for it");
        return;
    }
    const Outcome outcome = attempt->outcome;
    const int error = attempt->error;
    const std::string problem = attempt->problem;
    lock.unlock();

    switch (outcome) {
    case Outcome::Played:
        // The trouble is over: the next one is told anew.
        saidNoDevice_ = saidNoThread_ = saidStalled_ = saidStuck_ = saidLost_ = saidFailed_ = false;
        break;
    case Outcome::NoDevice: {
        // ALSA's code alone is often "No such file or directory", whatever
        // the cause; its own line names it.
        const std::string why = problem.empty() ? alsaError(error) : alsaError(error) + std::string(": ") + problem;
        sayOnce(saidNoDevice_, "no sound output (ALSA device \"default\")", why.c_str());
        break;
    }
    case Outcome::Stalled:
        sayOnce(saidStalled_, "the sound device stopped taking samples; gave up waiting for it");
        break;
    case Outcome::Lost: sayOnce(saidLost_, "the sound device was suspended or went away during a play"); break;
    case Outcome::Failed: sayOnce(saidFailed_, "the sound device failed during a play"); break;
    }
}

} // namespace tonewick
