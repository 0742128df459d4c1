/*
 * Decodes a sound file block by block and averages each frame's channels into one growing mono
 * buffer.
 */
#include "ReadMono.h"
#include "ToneSource.h"

namespace tonewick {

std::optional<pitch::MonoSound> readMono(const std::string& path)
{
    const auto source = ToneSource::openFile(path);
    if (!source || source->rate() <= 0 || source->channels() <= 0)
        return std::nullopt;
    const int channels = source->channels();
    pitch::MonoSound sound;
    sound.rate = source->rate();
    std::vector<float> block(ToneSource::blockFrames * channels);
    // Ends at the first empty read, so a file cut short yields the samples before the cut.
    while (const std::size_t frames = source->read(block)) {
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += block[f * channels + c];
            // The mean, not the sum: stereo 0.9 and 0.7 give 0.8, not 1.6.
            sound.samples.push_back(sum / channels);
        }
    }
    return sound;
}

} // namespace tonewick
