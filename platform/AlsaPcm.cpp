/*
 * Implements Pcm for playback, reaching ALSA through the table of functions that soundlib::alsa()
 * returns instead of calling the library directly. Opening fetches that table and must come first,
 * since the calls that configure, feed and watch the stream use it unchecked. Closing, and asking
 * how the stream shows its end, are the exceptions: both return early while there is no open PCM.
 */
#include "Pcm.h"
#include "SoundLibraries.h"

#include <cerrno>

#include <string_view>

namespace tonewick {

namespace {

class AlsaPcm : public Pcm {
public:
    ~AlsaPcm() override { close(); }

    int open(const char* device) override
    {
        alsa_ = soundlib::alsa();
        // Without the table the open fails like one for a missing device, and the PCM stays null,
        // so a later close has nothing to do.
        if (!alsa_)
            return -ENOENT;
        return alsa_->pcm_open(&pcm_, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    }

    int configure(int rate, int channels, unsigned latencyMicroseconds) override
    {
        return alsa_->pcm_set_params(pcm_, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1,
                                     latencyMicroseconds);
    }

    long write(const float* samples, unsigned long frames) override { return alsa_->pcm_writei(pcm_, samples, frames); }

    int wait(int timeoutMs) override { return alsa_->pcm_wait(pcm_, timeoutMs); }

    State state() override
    {
        switch (alsa_->pcm_state(pcm_)) {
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
        const int error = alsa_->pcm_delay(pcm_, &d);
        // Written even when the call fails, so the caller must check the returned error before
        // using the count.
        frames = d;
        return error;
    }

    int start() override { return alsa_->pcm_start(pcm_); }

    int recover(int error) override { return alsa_->pcm_recover(pcm_, error, 1); }

    bool showsEndByRunningDry() override
    {
        // ALSA names the plugin behind a PCM only in its dump.
        snd_output_t* out = nullptr;
        if (!pcm_ || alsa_->output_buffer_open(&out) < 0)
            return false;
        alsa_->pcm_dump(pcm_, out);
        char* text = nullptr;
        const std::size_t size = alsa_->output_buffer_string(out, &text);
        // Searched before the output is closed, as closing it frees the text.
        const bool pulse = std::string_view(text, size).find("PulseAudio") != std::string_view::npos;
        alsa_->output_close(out);
        return pulse;
    }

    void close() override
    {
        if (!pcm_)
            return;
        // Drops what is queued, so closing cuts the sound off rather than playing it to its end.
        alsa_->pcm_drop(pcm_);
        alsa_->pcm_close(pcm_);
        pcm_ = nullptr;
    }

private:
    const soundlib::Alsa* alsa_ = nullptr; // set by open
    snd_pcm_t* pcm_ = nullptr;
};

} // namespace

// The PCM comes back unopened; the caller owns it, and destroying it closes the device if it was
// opened.
std::unique_ptr<Pcm> makeAlsaPcm()
{
    return std::make_unique<AlsaPcm>();
}

} // namespace tonewick
