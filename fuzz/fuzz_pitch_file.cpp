// libFuzzer target: the bytes of a recording to the readings tonewick-pitch
// prints, both ways it reads files: through the sndfile module (Linux) and
// through the WAV reader of the Windows build. The decoded sound is repeated
// to a fifth of a second, so that the detector analyses it.

#include "PitchDetector.h"
#include "SoundModules.h"
#include "WavFile.h"
#include "WavMutator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

constexpr std::size_t frameBudget = 1 << 16;

[[noreturn]] void fail(const char* what, double a = 0)
{
    std::fprintf(stderr, "pitch invariant broken: %s (%g)\n", what, a);
    std::abort();
}

void checkReading(const std::optional<double>& hz)
{
    if (hz && !(*hz >= tonewick::pitch::kLowestHz && *hz <= tonewick::pitch::kHighestHz))
        fail("reading out of range", *hz);
}

void listen(const std::vector<float>& decoded, double rate)
{
    // As tonewick-pitch: rates it cannot listen at are refused.
    if (decoded.empty() || rate < 8000 || rate > 192000)
        return;
    std::vector<float> x;
    const std::size_t frames = std::min(frameBudget, std::max(decoded.size(), static_cast<std::size_t>(rate / 5)));
    for (std::size_t i = 0; i < frames; ++i)
        x.push_back(decoded[i % decoded.size()]);
    for (const float v : x)
        if (!std::isfinite(v) || v < -1 || v > 1)
            fail("sample not finite or beyond full scale", v);
    tonewick::pitch::PitchDetector detector(rate);
    std::int64_t fed = 0;
    for (std::size_t at = 0; at < x.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, x.size() - at);
        checkReading(detector.feed(std::span<const float>(x).subspan(at, n)));
        fed += n;
        if (detector.readingStart() > detector.readingEnd() || detector.readingEnd() > fed)
            fail("reading's audio not within what was fed", static_cast<double>(detector.readingEnd()));
    }
    checkReading(tonewick::pitch::measurePitch(x, rate));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto sound = tonewick::wav::decodeMono({data, size}))
        listen(sound->samples, sound->rate);

    if (auto source = tonewick_sndfile_module()->openBytes(std::vector<std::uint8_t>(data, data + size))) {
        const int channels = source->channels();
        std::vector<float> block(tonewick::ToneSource::blockFrames * channels), mono;
        while (const std::size_t got = source->read(block)) {
            for (std::size_t f = 0; f < got; ++f) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += block[f * channels + c];
                mono.push_back(sum / channels);
            }
            if (mono.size() >= frameBudget)
                break;
        }
        listen(mono, source->rate());
    }
    return 0;
}
