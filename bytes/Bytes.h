#pragma once

// Little-endian integers and RIFF/WAVE framing, for the code that reads or
// writes WAV and DIB bytes itself. Works on any one-byte type (char,
// unsigned char, std::uint8_t) and on any buffer with data() and size().

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tonewick::bytes {

// The unsigned integer of size bytes (1 to 4) stored little-endian at p.
template <class B> constexpr std::uint32_t readLe(const B* p, int size)
{
    static_assert(sizeof(B) == 1, "bytes, not wider elements");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(p[i]);
    return value;
}

// The same within a buffer; 0 when the field does not lie wholly inside it,
// so that a short file fails the checks on its fields.
template <class Buffer> constexpr std::uint32_t readLe(const Buffer& b, std::int64_t at, int size)
{
    if (at < 0 || at + size > static_cast<std::int64_t>(b.size()))
        return 0;
    return readLe(b.data() + at, size);
}

// Stores value as size little-endian bytes at p.
template <class B> constexpr void writeLe(B* p, std::uint32_t value, int size)
{
    static_assert(sizeof(B) == 1, "bytes, not wider elements");
    for (int i = 0; i < size; ++i)
        p[i] = static_cast<B>(value >> (8 * i) & 0xff);
}

// Appends value as size little-endian bytes to out (a std::string, a
// std::vector of bytes, a QByteArray).
template <class Buffer> void appendLe(Buffer& out, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<typename Buffer::value_type>(value >> (8 * i) & 0xff));
}

// A RIFF chunk: a four-byte id and a 32-bit length, then the body, padded to
// an even length.
inline constexpr int chunkHeaderBytes = 8;

constexpr std::uint64_t padded(std::uint32_t length)
{
    return std::uint64_t(length) + (length & 1);
}

// Whether the four bytes at p are the chunk id, e.g. isId(p, "data").
template <class B> bool isId(const B* p, const char (&id)[5])
{
    return std::memcmp(p, id, 4) == 0;
}

// Whether the size bytes at p begin a RIFF file of form WAVE.
template <class B> bool isRiffWave(const B* p, std::size_t size)
{
    return size >= 12 && isId(p, "RIFF") && isId(p + 8, "WAVE");
}

// The 44-byte header of a plain integer-PCM WAVE file: "RIFF", a 16-byte
// "fmt " chunk, and the "data" chunk's header; the samples follow.
inline constexpr int pcmWaveHeaderBytes = 44;

constexpr std::array<std::uint8_t, pcmWaveHeaderBytes>
pcmWaveHeader(std::uint32_t rate, std::uint16_t channels, std::uint16_t bitsPerSample, std::uint32_t dataBytes)
{
    std::array<std::uint8_t, pcmWaveHeaderBytes> h{};
    const auto id = [&h](int at, const char(&name)[5]) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<std::uint8_t>(name[i]);
    };
    const std::uint32_t frameBytes = channels * ((bitsPerSample + 7u) / 8u);
    id(0, "RIFF");
    writeLe(&h[4], pcmWaveHeaderBytes - 8 + dataBytes, 4);
    id(8, "WAVE");
    id(12, "fmt ");
    writeLe(&h[16], 16, 4);
    writeLe(&h[20], 1, 2); // integer PCM
    writeLe(&h[22], channels, 2);
    writeLe(&h[24], rate, 4);
    writeLe(&h[28], rate * frameBytes, 4);
    writeLe(&h[32], frameBytes, 2);
    writeLe(&h[34], bitsPerSample, 2);
    id(36, "data");
    writeLe(&h[40], dataBytes, 4);
    return h;
}

} // namespace tonewick::bytes
