/*
 * Walks the chunks of a RIFF/WAVE buffer once, front to back, and turns the first data chunk into
 * mono floats. decodeMono keeps the checked contents of the fmt chunk in a Format, then uses it to
 * split the data into frames and has sampleAt read each sample. So fmt has to come before data,
 * and a file in the other order is refused. sampleAt checks nothing itself: it relies on
 * decodeMono letting through only the tag and width pairs it can read.
 */
#include "WavFile.h"

#include "Bytes.h"

#include <bit>
#include <cstring>

namespace tonewick::wav {

namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xfffe;

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

// Needs bits / 8 readable bytes at p. Integer samples come out in [-1, 1); float samples come out
// as stored, so they may lie beyond that or be NaN until the caller clamps the average.
double sampleAt(const std::uint8_t* p, const Format& f)
{
    const int bytes = f.bits / 8;
    if (f.tag == kFloat) {
        if (bytes == 4)
            return std::bit_cast<float>(bytes::readLe(p, 4));
        const std::uint64_t bitsOf = bytes::readLe(p, 4) | std::uint64_t(bytes::readLe(p + 4, 4)) << 32;
        return std::bit_cast<double>(bitsOf);
    }
    // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
    // about 0.992.
    if (bytes == 1)
        return (static_cast<int>(p[0]) - 128) / 128.0;
    // Sign-extend from the sample's width.
    const std::uint32_t raw = bytes::readLe(p, bytes);
    // The shift puts the sample's sign bit in bit 31, so shifting back copies it downwards. In 24
    // bits the shift is 8: 0xffffff becomes 0xffffff00, then -1, and is divided by 2^23.
    const int shift = 32 - 8 * bytes;
    const auto value = static_cast<std::int32_t>(raw << shift) >> shift;
    return value / static_cast<double>(std::uint32_t{1} << (8 * bytes - 1));
}

} // namespace

std::optional<MonoSound> decodeMono(std::span<const std::uint8_t> b)
{
    if (!bytes::isRiffWave(b.data(), b.size()))
        return std::nullopt;
    std::optional<Format> format;
    std::uint64_t at = 12;
    while (at + bytes::chunkHeaderBytes <= b.size()) {
        const std::uint8_t* header = b.data() + at;
        const std::uint32_t length = bytes::readLe(header + 4, 4);
        const std::uint64_t body = at + bytes::chunkHeaderBytes;
        if (bytes::isId(header, "fmt ")) {
            if (length < 16 || body + 16 > b.size())
                return std::nullopt;
            Format f;
            f.tag = static_cast<std::uint16_t>(bytes::readLe(b, body, 2));
            f.channels = static_cast<std::uint16_t>(bytes::readLe(b, body + 2, 2));
            f.rate = bytes::readLe(b, body + 4, 4);
            f.blockAlign = static_cast<std::uint16_t>(bytes::readLe(b, body + 12, 2));
            f.bits = static_cast<std::uint16_t>(bytes::readLe(b, body + 14, 2));
            if (f.tag == kExtensible) {
                // The sub-format GUID's first two bytes are the plain tag.
                if (length < 40 || body + 40 > b.size())
                    return std::nullopt;
                f.tag = static_cast<std::uint16_t>(bytes::readLe(b, body + 24, 2));
            }
            const bool integer = f.tag == kPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
            const bool floating = f.tag == kFloat && (f.bits == 32 || f.bits == 64);
            // The exact match also keeps blockAlign above zero for the division below, and means
            // samples lie packed: 16-bit stereo must say 4.
            if (!(integer || floating) || f.channels == 0 || f.rate == 0 || f.blockAlign != f.channels * (f.bits / 8))
                return std::nullopt;
            format = f;
        } else if (bytes::isId(header, "data")) {
            if (!format)
                return std::nullopt;
            // The loop condition keeps body within the buffer, so the subtraction cannot wrap.
            // With 10 bytes there and a blockAlign of 4, two frames are read and the last 2 bytes
            // dropped.
            const std::uint64_t available = std::min<std::uint64_t>(length, b.size() - body);
            const std::uint64_t frames = available / format->blockAlign;
            MonoSound sound;
            sound.rate = format->rate;
            sound.samples.resize(frames);
            const int step = format->bits / 8;
            const std::uint8_t* p = b.data() + body;
            for (std::uint64_t i = 0; i < frames; ++i) {
                double sum = 0;
                for (int c = 0; c < format->channels; ++c, p += step)
                    sum += sampleAt(p, *format);
                const double mono = sum / format->channels;
                // NaN and infinities from a float file count as silence and
                // full scale.
                sound.samples[i] = mono != mono ? 0.0f : static_cast<float>(std::max(-1.0, std::min(1.0, mono)));
            }
            return sound;
        }
        at = body + bytes::padded(length);
    }
    return std::nullopt;
}

} // namespace tonewick::wav
