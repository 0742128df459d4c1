// The module that holds every call into ALSA's library (SoundModules.h).
#include "SoundModules.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace tonewick {

namespace {

// What ALSA's library said during an open on this thread, the first line.
thread_local bool listening = false;
// Kept per thread, so opens running at once on different threads don't mix their messages. Empty
// also means that no line has been kept yet, which keepFirst relies on.
thread_local std::string heard;

// Both ways of sound open alike: without blocking, keeping what ALSA's
// library said when the open fails.
int openPcm(snd_pcm_t*& pcm, const char* device, snd_pcm_stream_t stream, std::string& problem)
{
    // A line left from an earlier open on this thread would make keepFirst ignore the new one, so
    // this comes before listening is switched on.
    heard.clear();
    listening = true;
    const int error = snd_pcm_open(&pcm, device, stream, SND_PCM_NONBLOCK);
    listening = false;
    // ALSA may complain on the way to an open that succeeds; such a line is dropped, so a problem
    // is only reported along with an error.
    problem = error < 0 ? heard : std::string();
    return error;
}

// Takes the pointer by reference to null it, so that a close by hand followed by the one in the
// destructor does nothing the second time. Dropping first discards frames still queued instead of
// letting them play out.
void closePcm(snd_pcm_t*& pcm)
{
    if (!pcm)
        return;
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    pcm = nullptr;
}

class AlsaPcm : public Pcm {
public:
    ~AlsaPcm() override { close(); }

    int open(const char* device) override { return openPcm(pcm_, device, SND_PCM_STREAM_PLAYBACK, problem_); }

    std::string problem() const override { return problem_; }

    int configure(int rate, int channels, unsigned latencyMicroseconds) override
    {
        // ALSA takes channels before rate, the reverse of this method's order. The 1 lets ALSA
        // resample when the device does not run at the rate asked for.
        return snd_pcm_set_params(pcm_, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1,
                                  latencyMicroseconds);
    }

    // Counts frames, not single floats: 480 stereo frames read 960 floats. As the stream was
    // opened without blocking, a full buffer gives -EAGAIN rather than a wait.
    long write(const float* samples, unsigned long frames) override { return snd_pcm_writei(pcm_, samples, frames); }

    int wait(int timeoutMs) override { return snd_pcm_wait(pcm_, timeoutMs); }

    State state() override
    {
        switch (snd_pcm_state(pcm_)) {
        case SND_PCM_STATE_PREPARED: return State::Prepared;
        case SND_PCM_STATE_RUNNING: return State::Running;
        case SND_PCM_STATE_XRUN: return State::Underrun;
        case SND_PCM_STATE_SUSPENDED: return State::Suspended;
        case SND_PCM_STATE_DISCONNECTED: return State::Disconnected;
        default: return State::Other;
        }
    }

    int delay(long& frames) override
    {
        snd_pcm_sframes_t d = 0;
        const int error = snd_pcm_delay(pcm_, &d);
        frames = d;
        return error;
    }

    // What is still queued is the buffer's size less the room in it: with 24000 frames of buffer
    // and 20000 free, 4000 are left to play. Negative results are error codes, so the caller has
    // to test for them before using the count.
    long queued() override
    {
        snd_pcm_uframes_t buffer = 0, period = 0;
        if (const int error = snd_pcm_get_params(pcm_, &buffer, &period); error < 0)
            return error;
        const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
        if (room < 0)
            return room;
        // After the device has run past the last frame written, the room can exceed the buffer;
        // that counts as nothing queued, not as a negative number that would read as an error.
        return room >= snd_pcm_sframes_t(buffer) ? 0 : long(snd_pcm_sframes_t(buffer) - room);
    }

    int start() override { return snd_pcm_start(pcm_); }

    // The 1 asks ALSA to recover silently, without printing the error.
    int recover(int error) override { return snd_pcm_recover(pcm_, error, 1); }

    bool showsEndByRunningDry() override
    {
        // ALSA names the plugin behind a PCM only in its dump.
        snd_output_t* out = nullptr;
        if (!pcm_ || snd_output_buffer_open(&out) < 0)
            return false;
        snd_pcm_dump(pcm_, out);
        char* text = nullptr;
        const std::size_t size = snd_output_buffer_string(out, &text);
        // The text belongs to the output buffer and is bounded by its size, not by a terminating
        // null, so it is searched with that size and before the output is closed.
        const bool pulse = std::string_view(text, size).find("PulseAudio") != std::string_view::npos;
        snd_output_close(out);
        return pulse;
    }

    void close() override { closePcm(pcm_); }

private:
    snd_pcm_t* pcm_ = nullptr;
    std::string problem_;
};

class AlsaCapturePcm : public CapturePcm {
public:
    ~AlsaCapturePcm() override { close(); }

    int open(const char* device) override { return openPcm(pcm_, device, SND_PCM_STREAM_CAPTURE, problem_); }

    std::string problem() const override { return problem_; }

    // Rate and channels go in as wishes and come back as what the device granted, so the caller
    // must use the values it finds there afterwards. Each step narrows the choices left for the
    // next, and the first error skips all the rest and is returned.
    int configure(unsigned& rate, unsigned& channels, unsigned periodFrames) override
    {
        snd_pcm_hw_params_t* hw = nullptr;
        // Allocated on the stack: it is gone when the method returns, and no path has to free it.
        snd_pcm_hw_params_alloca(&hw);
        int error = snd_pcm_hw_params_any(pcm_, hw);
        // What the device offers, not what a resampler could make of it.
        if (error >= 0)
            error = snd_pcm_hw_params_set_rate_resample(pcm_, hw, 0);
        if (error >= 0)
            error = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (error >= 0)
            error = snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_FLOAT);
        if (error >= 0)
            error = snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels);
        if (error >= 0)
            error = snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr);
        // A copy, since ALSA writes the period it granted back into it. The buffer is sized from
        // that: a granted period of 480 frames asks for 3840. The caller is not told of either.
        snd_pcm_uframes_t period = periodFrames;
        if (error >= 0)
            error = snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
        // Room for a few periods: the thread that reads is seldom late.
        snd_pcm_uframes_t buffer = period * 8;
        if (error >= 0)
            error = snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
        // Installs the chosen settings and leaves the stream prepared, so start can follow
        // directly.
        if (error >= 0)
            error = snd_pcm_hw_params(pcm_, hw);
        return error;
    }

    int start() override { return snd_pcm_start(pcm_); }

    int wait(int timeoutMs) override { return snd_pcm_wait(pcm_, timeoutMs); }

    // Doesn't block: with nothing captured yet it returns -EAGAIN, and wait is the way to sleep
    // until there is something.
    long read(float* samples, unsigned long frames) override { return snd_pcm_readi(pcm_, samples, frames); }

    int recover(int error) override { return snd_pcm_recover(pcm_, error, 1); }

    void close() override { closePcm(pcm_); }

private:
    snd_pcm_t* pcm_ = nullptr;
    std::string problem_;
};

// ALSA's library writes its own lines on stderr for every failed open; a
// play says what matters once instead, with the first of them, which names
// the cause.
void keepFirst(const char*, int, const char*, int, const char* format, ...)
{
    // The handler hears ALSA's errors outside an open too; those are dropped here, as are the
    // lines after the first.
    if (!listening || !heard.empty())
        return;
    // A longer message is cut to 511 characters, as vsnprintf never writes past the array.
    char line[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Some plugins end theirs with a newline.
    heard.assign(line, std::strcspn(line, "\n"));
}

} // namespace

} // namespace tonewick

// C linkage and default visibility keep the symbol's name plain and exported, even in a build that
// hides symbols by default.
extern "C" __attribute__((visibility("default"))) const tonewick::AlsaModule* tonewick_alsa_module()
{
    // Built on the first call only, even if threads race to it, so the error handler is in place
    // before a caller can get a PCM from the table. The caller gets a pointer to static storage
    // and must not free it.
    static const tonewick::AlsaModule module = [] {
        snd_lib_error_set_handler(tonewick::keepFirst);
        return tonewick::AlsaModule{
            []() -> std::unique_ptr<tonewick::Pcm> { return std::make_unique<tonewick::AlsaPcm>(); }, snd_strerror,
            []() -> std::unique_ptr<tonewick::CapturePcm> { return std::make_unique<tonewick::AlsaCapturePcm>(); }};
    }();
    return &module;
}
