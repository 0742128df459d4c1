#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tonewick {

// Decoded audio handed out block by block as interleaved float samples in
// [-1, 1], so that memory stays bounded whatever the length of the file.
// Knows nothing of the output device.
class ToneSource {
public:
    // Frames handed out per read by the player.
    static constexpr std::size_t blockFrames = 1024;

    virtual ~ToneSource() = default;

    // A WAV file at path (any encoding libsndfile reads), read as it plays.
    // Null when the path is not a regular file or cannot be decoded.
    static std::unique_ptr<ToneSource> openFile(const std::string& path);
    // The same from bytes already in memory.
    static std::unique_ptr<ToneSource> openBytes(std::vector<std::uint8_t> bytes);
    // The short chime played in place of a file that cannot be played.
    static std::unique_ptr<ToneSource> defaultSound();

    virtual int rate() const = 0;
    virtual int channels() const = 0;
    // Length as the file's header states it; a file cut short yields fewer.
    virtual std::int64_t frames() const = 0;

    // Fills out (whose size is a whole number of frames) from the current
    // position and returns the frames written; 0 at the end.
    virtual std::size_t read(std::span<float> out) = 0;
};

} // namespace tonewick
