// The module that holds every call into libsndfile (SoundModules.h).
#include "SoundModules.h"

#include "Bytes.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tonewick {

namespace {

// Beyond these a header is taken for damaged rather than exotic.
constexpr int minRate = 1000;
constexpr int maxRate = 768000;
constexpr int maxChannels = 64;

bool playableFormat(const SF_INFO& info)
{
    return info.channels >= 1 && info.channels <= maxChannels && info.samplerate >= minRate
        && info.samplerate <= maxRate && info.frames > 0;
}

// A float file may carry anything, NaN included; the device gets [-1, 1].
void sanitize(std::span<float> samples)
{
    for (float& s : samples)
        s = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
}

// libsndfile's WAV parser can be sent round in circles by the metadata
// chunks it reads besides the sound (a LIST sub-chunk whose length reads as
// negative jumps back onto itself, forever), and a stuck open would freeze
// the window for good. So it is shown a WAV rebuilt from the three chunks
// that carry the sound: "fmt ", "fact" and "data", the last cut to the bytes
// the file really holds. Anything that is not RIFF/WAVE is refused, as the
// platform's own sound call refuses it.
class SndfileSource : public ToneSource {
public:
    ~SndfileSource() override
    {
        if (file_)
            sf_close(file_);
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Takes ownership of fd, which must name a regular file.
    static std::unique_ptr<ToneSource> fromDescriptor(int fd)
    {
        std::unique_ptr<SndfileSource> source(new SndfileSource);
        source->fd_ = fd;
        struct stat status{};
        if (::fstat(fd, &status) != 0)
            return nullptr;
        source->originSize_ = status.st_size;
        return open(std::move(source));
    }

    static std::unique_ptr<ToneSource> fromBytes(std::vector<std::uint8_t> bytes)
    {
        std::unique_ptr<SndfileSource> source(new SndfileSource);
        source->bytes_ = std::move(bytes);
        source->originSize_ = source->bytes_.size();
        return open(std::move(source));
    }

    int rate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }
    std::int64_t frames() const override { return info_.frames; }

    std::size_t read(std::span<float> out) override
    {
        const sf_count_t wanted = out.size() / info_.channels;
        const sf_count_t got = sf_readf_float(file_, out.data(), wanted);
        if (got <= 0)
            return 0;
        sanitize(out.first(got * info_.channels));
        return got;
    }

private:
    SndfileSource() = default;

    static std::unique_ptr<ToneSource> open(std::unique_ptr<SndfileSource> source)
    {
        if (!source->rebuildHeader())
            return nullptr;
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) -> sf_count_t { return static_cast<SndfileSource*>(self)->length(); };
        io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            return static_cast<SndfileSource*>(self)->seek(offset, whence);
        };
        io.read = [](void* out, sf_count_t count, void* self) -> sf_count_t {
            return static_cast<SndfileSource*>(self)->readBytes(out, count);
        };
        io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [](void* self) -> sf_count_t { return static_cast<SndfileSource*>(self)->position_; };
        source->file_ = sf_open_virtual(&io, SFM_READ, &source->info_, source.get());
        if (!source->file_ || !playableFormat(source->info_))
            return nullptr;
        return source;
    }

    // Reads count bytes of the original file at offset; false when short.
    bool readOrigin(void* out, sf_count_t count, sf_count_t offset)
    {
        if (count < 0 || offset < 0 || offset > originSize_ || count > originSize_ - offset)
            return false;
        if (count == 0)
            return true;
        if (fd_ < 0) {
            std::memcpy(out, bytes_.data() + offset, count);
            return true;
        }
        auto* at = static_cast<char*>(out);
        while (count > 0) {
            const ssize_t got = ::pread(fd_, at, count, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += got;
            offset += got;
            count -= got;
        }
        return true;
    }

    void appendChunk(const char* id, const std::vector<std::uint8_t>& body, std::uint32_t length)
    {
        header_.insert(header_.end(), id, id + 4);
        bytes::appendLe(header_, length, 4);
        header_.insert(header_.end(), body.begin(), body.end());
        if (body.size() % 2)
            header_.push_back(0);
    }

    // Finds the sound's chunks in the original and writes the header of the
    // rebuilt file; its data then follows straight from the original.
    bool rebuildHeader()
    {
        std::uint8_t riff[12];
        if (!readOrigin(riff, 12, 0) || !bytes::isRiffWave(riff, 12))
            return false;
        // Generous for real files, which have a handful of chunks.
        constexpr int maxChunks = 256;
        constexpr std::uint32_t maxFormatBytes = 1024;
        constexpr std::uint32_t maxFactBytes = 64;
        std::vector<std::uint8_t> format;
        std::vector<std::uint8_t> fact;
        bool haveData = false;
        sf_count_t at = 12;
        for (int chunks = 0; chunks < maxChunks && !(haveData && !format.empty()); ++chunks) {
            std::uint8_t chunk[8];
            if (!readOrigin(chunk, 8, at))
                break;
            const std::uint32_t length = bytes::readLe(chunk + 4, 4);
            const sf_count_t body = at + 8;
            auto take = [&](std::vector<std::uint8_t>& into, std::uint32_t least, std::uint32_t most) {
                if (!into.empty() || length < least || length > most)
                    return;
                into.resize(length);
                if (!readOrigin(into.data(), length, body))
                    into.clear();
            };
            if (bytes::isId(chunk, "fmt ")) {
                take(format, 16, maxFormatBytes);
            } else if (bytes::isId(chunk, "fact")) {
                take(fact, 4, maxFactBytes);
            } else if (bytes::isId(chunk, "data") && !haveData) {
                haveData = true;
                dataStart_ = body;
                dataBytes_ = std::min<sf_count_t>(length, originSize_ - body);
            }
            at = body + bytes::padded(length);
        }
        if (format.empty() || !haveData)
            return false;

        appendChunk("fmt ", format, format.size());
        if (!fact.empty())
            appendChunk("fact", fact, fact.size());
        const std::uint32_t riffLength = static_cast<std::uint32_t>(
            std::min<sf_count_t>(4 + header_.size() + 8 + dataBytes_, UINT32_MAX));
        appendChunk("data", {}, static_cast<std::uint32_t>(dataBytes_));
        std::uint8_t start[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        bytes::writeLe(start + 4, riffLength, 4);
        header_.insert(header_.begin(), start, start + 12);
        return true;
    }

    sf_count_t length() const { return static_cast<sf_count_t>(header_.size()) + dataBytes_; }

    sf_count_t seek(sf_count_t offset, int whence)
    {
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : length();
        const sf_count_t target = base + offset;
        if (target < 0)
            return -1;
        position_ = target;
        return position_;
    }

    sf_count_t readBytes(void* out, sf_count_t count)
    {
        auto* to = static_cast<std::uint8_t*>(out);
        const sf_count_t headerBytes = header_.size();
        sf_count_t done = 0;
        count = std::clamp<sf_count_t>(length() - position_, 0, std::max<sf_count_t>(count, 0));
        if (position_ < headerBytes && count > 0) {
            const sf_count_t n = std::min(count, headerBytes - position_);
            std::memcpy(to, header_.data() + position_, n);
            done = n;
        }
        // A read that falls short means the file shrank under us: its end.
        if (done < count && readOrigin(to + done, count - done, dataStart_ + (position_ + done - headerBytes)))
            done = count;
        position_ += done;
        return done;
    }

    int fd_ = -1;
    std::vector<std::uint8_t> bytes_;
    sf_count_t originSize_ = 0;
    std::vector<std::uint8_t> header_;
    sf_count_t dataStart_ = 0;
    sf_count_t dataBytes_ = 0;
    sf_count_t position_ = 0;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

} // namespace

} // namespace tonewick

extern "C" __attribute__((visibility("default"))) const tonewick::SndfileModule* tonewick_sndfile_module()
{
    static const tonewick::SndfileModule module{tonewick::SndfileSource::fromDescriptor,
                                                tonewick::SndfileSource::fromBytes};
    return &module;
}
