#include "AlsaSoundPlayer.h"

#include "AlsaOutput.h"
#include "ToneSource.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tonewick {

namespace {

using Clock = AlsaOutput::Clock;

// How long past a sound's length play waits for a device that has stopped.
constexpr auto stallGrace = std::chrono::seconds(2);
// Far beyond any tone, and safe from overflow in the clock's arithmetic.
constexpr double longestLength = 24 * 3600;

// Each trouble is told once: the window plays again and again, and a line
// per play would bury the first one.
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

bool saidNoDevice = false;
bool saidStalled = false;
bool saidFailed = false;

// ALSA's library writes its own lines on stderr for every failed open;
// play says what matters once instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// A file that cannot be played gives the default sound, as the platform's
// sound call does.
std::unique_ptr<ToneSource> defaultSound(std::vector<float>& block, std::size_t& frames)
{
    auto source = ToneSource::defaultSound();
    block.resize(ToneSource::blockFrames * source->channels());
    frames = source->read(block);
    return source;
}

} // namespace

void AlsaSoundPlayer::play(const std::string& path)
{
    const Clock::time_point start = Clock::now();
    snd_lib_error_set_handler(quietAlsa);

    std::vector<float> block;
    std::size_t frames = 0;
    std::unique_ptr<ToneSource> source = ToneSource::openFile(path);
    if (source) {
        block.resize(ToneSource::blockFrames * source->channels());
        frames = source->read(block);
    }
    if (frames == 0)
        source = defaultSound(block, frames);

    AlsaOutput output;
    if (const int error = output.open("default"); error < 0) {
        sayOnce(saidNoDevice, "no sound output (ALSA device \"default\")", snd_strerror(error));
        return;
    }
    if (output.configure(source->rate(), source->channels()) < 0) {
        // A rate or channel count the device will not take.
        source = defaultSound(block, frames);
        if (const int error = output.configure(source->rate(), source->channels()); error < 0) {
            sayOnce(saidNoDevice, "no sound output (ALSA device \"default\")", snd_strerror(error));
            return;
        }
    }

    std::int64_t framesRead = 0;
    const auto deadline = [&] {
        const double length = std::min<double>(std::max(source->frames(), framesRead), longestLength * source->rate())
            / source->rate();
        return start + stallGrace + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(length));
    };
    AlsaOutput::Result result = AlsaOutput::Result::Done;
    while (frames > 0 && result == AlsaOutput::Result::Done) {
        framesRead += frames;
        result = output.write(std::span(block).first(frames * source->channels()), deadline());
        if (result == AlsaOutput::Result::Done)
            frames = source->read(block);
    }
    if (result == AlsaOutput::Result::Done)
        result = output.finish(deadline());

    if (result == AlsaOutput::Result::Stalled)
        sayOnce(saidStalled, "the sound device stopped taking samples; gave up waiting for it");
    else if (result == AlsaOutput::Result::Failed)
        sayOnce(saidFailed, "the sound device failed during a play");
}

} // namespace tonewick
