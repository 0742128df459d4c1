// Records an ALSA capture device (the null sink's monitor) as 48 kHz mono
// 16-bit samples, and notes the wall time (CLOCK_REALTIME, the clock of
// bash's EPOCHREALTIME) at which each block of samples arrived, so that
// events such as clicks can be placed on the recording's timeline.
//
//   bench-capture DEVICE RAWFILE LOGFILE
//
// Runs until SIGINT or SIGTERM. LOGFILE has one line a block:
// "FRAMES_SO_FAR ARRIVAL_NS"; a line "xrun FRAMES_SO_FAR" marks lost samples.
#include <alsa/asoundlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;

void onSignal(int)
{
    stopping = 1;
}

long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The latency the recording asks of the sink's monitor; it bounds how far
// ahead the null sink renders, so it is part of what a recording sees.
unsigned latencyUs()
{
    const char* value = std::getenv("BENCH_CAPTURE_LATENCY_US");
    return value && *value ? static_cast<unsigned>(std::atol(value)) : 20000;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-capture DEVICE RAWFILE LOGFILE\n");
        return 2;
    }
    struct sigaction action{};
    action.sa_handler = onSignal; // no SA_RESTART: a blocked read returns
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, argv[1], SND_PCM_STREAM_CAPTURE, 0);
    if (error >= 0)
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 48000, 1, latencyUs());
    if (error < 0) {
        std::fprintf(stderr, "bench-capture: %s: %s\n", argv[1], snd_strerror(error));
        return 1;
    }
    std::FILE* raw = std::fopen(argv[2], "wb");
    std::FILE* log = std::fopen(argv[3], "w");
    if (!raw || !log)
        return 1;

    // Small reads, so that each block's arrival is timed closely.
    std::vector<short> block(240);
    long long frames = 0;
    snd_pcm_start(pcm);
    while (!stopping) {
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm, block.data(), block.size());
        const long long at = nowNs();
        if (got > 0) {
            std::fwrite(block.data(), sizeof(short), got, raw);
            frames += got;
            std::fprintf(log, "%lld %lld\n", frames, at);
        } else if (got == -EPIPE || got == -ESTRPIPE) {
            std::fprintf(log, "xrun %lld\n", frames);
            snd_pcm_recover(pcm, static_cast<int>(got), 1);
        } else if (got < 0 && got != -EINTR && got != -EAGAIN) {
            std::fprintf(stderr, "bench-capture: %s\n", snd_strerror(static_cast<int>(got)));
            break;
        }
    }
    snd_pcm_close(pcm);
    std::fclose(raw);
    std::fclose(log);
    return 0;
}
