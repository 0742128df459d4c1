// Writes the fuzzer's seed corpus: a few milliseconds of tone in every
// encoding the sound facility reads, mono and stereo, plus a few other
// containers libsndfile recognises from the same bytes.
//
// Usage: make_seeds <folder>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Encoding {
    const char* name;
    int format;
    bool stereo = true; // G.721 and GSM in WAV are mono only
    int frames = 256;   // the block codecs get a few of their blocks
};

constexpr Encoding wavEncodings[] = {
    {"u8", SF_FORMAT_PCM_U8},
    {"pcm16", SF_FORMAT_PCM_16},
    {"pcm24", SF_FORMAT_PCM_24},
    {"pcm32", SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_FLOAT},
    {"double", SF_FORMAT_DOUBLE},
    {"ulaw", SF_FORMAT_ULAW},
    {"alaw", SF_FORMAT_ALAW},
    {"ima-adpcm", SF_FORMAT_IMA_ADPCM, true, 1200},
    {"ms-adpcm", SF_FORMAT_MS_ADPCM, true, 1200},
    {"gsm610", SF_FORMAT_GSM610, false, 640},
    {"g721", SF_FORMAT_G721_32, false, 600},
};

bool write(const std::string& path, int format, int channels, int rate, int frames)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info))
        return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // A different pitch per channel, loud enough to reach full scale after
    // a mutation of the gain bits.
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<float>(
                0.9 * std::sin(2 * std::numbers::pi * (440.0 + 220.0 * c) * i / rate));
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int failures = 0;
    auto make = [&](const std::string& name, int format, int channels, int rate, int frames) {
        if (!write(folder + "/" + name, format, channels, rate, frames)) {
            std::fprintf(stderr, "make_seeds: could not write %s\n", name.c_str());
            ++failures;
        }
    };
    for (const Encoding& e : wavEncodings) {
        make(std::string("wav-") + e.name + "-mono.wav", SF_FORMAT_WAV | e.format, 1, 8000, e.frames);
        if (e.stereo)
            make(std::string("wav-") + e.name + "-stereo.wav", SF_FORMAT_WAV | e.format, 2, 11025, e.frames);
    }
    make("wavex-pcm16-quad.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 48000, 64);
    make("rf64-pcm16.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, 8000, 64);
    make("aiff-pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 8000, 64);
    make("au-ulaw.au", SF_FORMAT_AU | SF_FORMAT_ULAW, 1, 8000, 64);
    make("flac-pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, 256);
    return failures == 0 ? 0 : 1;
}
