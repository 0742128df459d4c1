#pragma once

// A mutator for libFuzzer that knows the layout of a WAV header: half of the
// time it rewrites one of the fields a hostile file would play with (format,
// channels, rate, block sizes, chunk lengths), otherwise it mutates as
// libFuzzer does. Included by one source file of each fuzz target.

#include "Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Field {
    std::size_t at;
    int size;
};

// The fields of a RIFF/WAVE file worth rewriting: chunk lengths, and every
// field of the "fmt " chunk.
std::vector<Field> wavFields(const std::uint8_t* data, std::size_t size)
{
    std::vector<Field> fields;
    if (!tonewick::bytes::isRiffWave(data, size))
        return fields;
    fields.push_back({4, 4});
    std::size_t at = 12;
    while (at + 8 <= size) {
        fields.push_back({at + 4, 4});
        const std::uint32_t length = tonewick::bytes::readLe(data + at + 4, 4);
        if (tonewick::bytes::isId(data + at, "fmt ")) {
            // format, channels, rate, byte rate, block align, bits, extra
            // size, then the extension (valid bits or samples per block,
            // channel mask, sub-format, ADPCM coefficients...).
            static constexpr Field layout[] = {{0, 2},  {2, 2},  {4, 4},  {8, 4},  {12, 2},
                                               {14, 2}, {16, 2}, {18, 2}, {20, 4}, {24, 2}};
            for (const Field& f : layout)
                if (at + 8 + f.at + f.size <= size && f.at + f.size <= length)
                    fields.push_back({at + 8 + f.at, f.size});
        }
        if (length > size)
            break;
        at += tonewick::bytes::chunkHeaderBytes + tonewick::bytes::padded(length);
    }
    return fields;
}

} // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    std::minstd_rand random(seed);
    const std::vector<Field> fields = wavFields(data, size);
    if (fields.empty() || random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);

    const Field field = fields[random() % fields.size()];
    const std::uint32_t old = tonewick::bytes::readLe(data + field.at, field.size);
    const std::uint32_t top = field.size == 2 ? 0xffff : 0xffffffff;
    static constexpr std::array<std::uint32_t, 14> interesting = {0,  1,  2,  3,   4,   7,      8,
                                                                  63, 64, 65, 255, 256, 0x7fff, 0x8000};
    std::uint32_t value;
    switch (random() % 6) {
    case 0: value = interesting[random() % interesting.size()]; break;
    case 1: value = top; break;
    case 2: value = top >> 1; break;
    case 3: value = old + 1; break;
    case 4: value = old - 1; break;
    default: value = static_cast<std::uint32_t>(random()) ^ old; break;
    }
    tonewick::bytes::writeLe(data + field.at, value & top, field.size);
    return size;
}
