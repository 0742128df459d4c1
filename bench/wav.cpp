// Writes the WAV files the benchmarks play.
//
//   bench-wav tone FILE MS       a 1 kHz sine at half scale, 44.1 kHz mono
//                                16-bit, loud from its first sample to its last
//                                so that its bounds are exact in a recording
//   bench-wav big FILE MEGABYTES silence, 48 kHz stereo 16-bit, written as a
//                                sparse file
#include "Bytes.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

std::vector<unsigned char> header(std::uint32_t rate, std::uint16_t channels, std::uint32_t dataBytes)
{
    const auto h = tonewick::bytes::pcmWaveHeader(rate, channels, 16, dataBytes);
    return {h.begin(), h.end()};
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-wav tone FILE MS | bench-wav big FILE MEGABYTES\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f)
        return 1;
    if (!std::strcmp(argv[1], "tone")) {
        const std::uint32_t frames = static_cast<std::uint32_t>(std::atol(argv[3]) * 44100L / 1000);
        std::vector<unsigned char> out = header(44100, 1, frames * 2);
        for (std::uint32_t i = 0; i < frames; ++i)
            tonewick::bytes::appendLe(out,
                                      static_cast<std::uint16_t>(static_cast<std::int16_t>(
                                          16384 * std::cos(2 * std::numbers::pi * 1000 * i / 44100))),
                                      2);
        std::fwrite(out.data(), 1, out.size(), f);
    } else if (!std::strcmp(argv[1], "big")) {
        const std::uint32_t bytes = static_cast<std::uint32_t>(std::atol(argv[3])) * 1000000u / 4 * 4;
        const std::vector<unsigned char> out = header(48000, 2, bytes);
        std::fwrite(out.data(), 1, out.size(), f);
        std::fflush(f);
        if (ftruncate(fileno(f), static_cast<off_t>(out.size() + bytes)) != 0)
            return 1;
    } else {
        return 2;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
