#pragma once

// A WAV reader in standard C++ for Windows, where libsndfile is not at hand:
// RIFF/WAVE with integer PCM of 8, 16, 24 or 32 bits or IEEE float of 32 or
// 64 bits (plain or WAVE_FORMAT_EXTENSIBLE), any number of channels.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tonewick::wav {

struct MonoSound {
    std::vector<float> samples; // channels averaged, in [-1, 1]
    double rate = 0;
};

// The file's bytes decoded and mixed to mono; nothing when they are not such
// a file. A data chunk cut short yields the whole frames that are there.
std::optional<MonoSound> decodeMono(std::span<const std::uint8_t> bytes);

} // namespace tonewick::wav
