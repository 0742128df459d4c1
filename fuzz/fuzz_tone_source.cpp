// libFuzzer target: the bytes of a tone file to the samples play hands to
// the output device, block by block as play reads them.
//
// The system's libsndfile is not instrumented, so coverage alone would
// steer mutations through our few lines only. A mutator that knows the
// layout of a WAV header makes up for it: it rewrites the fields a hostile
// file would play with (format, channels, rate, block sizes, chunk lengths).

#include "Bytes.h"
#include "SoundModules.h"
#include "WavMutator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using tonewick::ToneSource;

namespace {

// Frames read from one input at most: a few hundred ms of a long file show
// what the rest would do, and keep every run fast.
constexpr std::int64_t frameBudget = 1 << 16;

// What play hands to ALSA must stay within what it asks for.
constexpr int minRate = 1000;
constexpr int maxRate = 768000;
constexpr int maxChannels = 64;

constexpr float guard = 12345.0f;
constexpr std::size_t guardSamples = 64;

[[noreturn]] void fail(const char* what, long long a = 0, long long b = 0)
{
    std::fprintf(stderr, "tone source invariant broken: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The module's own entry point, compiled in: ToneSource::openBytes
    // through it, without loading it from a file.
    std::unique_ptr<ToneSource> source = tonewick_sndfile_module()->openBytes(
        std::vector<std::uint8_t>(data, data + size));
    if (!source)
        return 0; // play gives the default sound

    const int rate = source->rate();
    const int channels = source->channels();
    const std::int64_t frames = source->frames();
    if (rate < minRate || rate > maxRate)
        fail("rate out of range", rate);
    if (channels < 1 || channels > maxChannels)
        fail("channel count out of range", channels);
    if (frames <= 0)
        fail("no frames, yet opened", frames);

    // The block play uses, followed by a guard that a decoder writing past
    // the span it was given would overwrite (libsndfile is not instrumented).
    const std::size_t blockSamples = ToneSource::blockFrames * channels;
    std::vector<float> buffer(blockSamples + guardSamples, guard);
    const std::span<float> block(buffer.data(), blockSamples);

    // As play does: the first empty read ends the sound (a decoder may
    // have more after an error, but play never asks).
    std::int64_t total = 0;
    for (;;) {
        const std::size_t got = source->read(block);
        if (got > ToneSource::blockFrames)
            fail("read more frames than the block holds", got);
        for (std::size_t i = blockSamples; i < buffer.size(); ++i)
            if (buffer[i] != guard)
                fail("wrote past the block", i - blockSamples);
        for (std::size_t i = 0; i < got * channels; ++i)
            if (!std::isfinite(block[i]) || block[i] < -1.0f || block[i] > 1.0f)
                fail("sample not finite or beyond full scale", i);
        if (got == 0)
            break;
        total += got;
        if (total > frames)
            fail("more frames than the header states", total, frames);
        if (total >= frameBudget)
            break;
    }
    return 0;
}
