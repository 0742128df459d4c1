#include "ToneSource.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tonewick {

namespace {

// Beyond these a header is taken for damaged rather than exotic.
constexpr int minRate = 1000;
constexpr int maxRate = 768000;
constexpr int maxChannels = 64;

bool playableFormat(const SF_INFO& info)
{
    return info.channels >= 1 && info.channels <= maxChannels
        && info.samplerate >= minRate && info.samplerate <= maxRate
        && info.frames > 0;
}

// A float file may carry anything, NaN included; the device gets [-1, 1].
void sanitize(std::span<float> samples)
{
    for (float& s : samples)
        s = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
}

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
        source->file_ = sf_open_fd(fd, SFM_READ, &source->info_, SF_FALSE);
        return playable(std::move(source));
    }

    static std::unique_ptr<ToneSource> fromBytes(std::vector<std::uint8_t> bytes)
    {
        std::unique_ptr<SndfileSource> source(new SndfileSource);
        source->bytes_ = std::move(bytes);
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) -> sf_count_t {
            return static_cast<SndfileSource*>(self)->bytes_.size();
        };
        io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            return static_cast<SndfileSource*>(self)->seekBytes(offset, whence);
        };
        io.read = [](void* out, sf_count_t count, void* self) -> sf_count_t {
            return static_cast<SndfileSource*>(self)->readBytes(out, count);
        };
        io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [](void* self) -> sf_count_t {
            return static_cast<SndfileSource*>(self)->position_;
        };
        source->file_ = sf_open_virtual(&io, SFM_READ, &source->info_, source.get());
        return playable(std::move(source));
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

    static std::unique_ptr<ToneSource> playable(std::unique_ptr<SndfileSource> source)
    {
        if (!source->file_ || !playableFormat(source->info_))
            return nullptr;
        return source;
    }

    sf_count_t seekBytes(sf_count_t offset, int whence)
    {
        const sf_count_t size = bytes_.size();
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : size;
        const sf_count_t target = base + offset;
        if (target < 0)
            return -1;
        position_ = target;
        return position_;
    }

    sf_count_t readBytes(void* out, sf_count_t count)
    {
        const sf_count_t size = bytes_.size();
        const sf_count_t n = std::clamp<sf_count_t>(size - position_, 0, std::max<sf_count_t>(count, 0));
        if (n > 0)
            std::memcpy(out, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }

    int fd_ = -1;
    std::vector<std::uint8_t> bytes_;
    sf_count_t position_ = 0;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

class ChimeSource : public ToneSource {
public:
    ChimeSource()
    {
        // A soft two-partial bell: a 5 ms rise and a fade to silence at the
        // end, so it starts and stops without a click.
        constexpr double length = 0.3;
        constexpr double rise = 0.005;
        constexpr double fall = 0.05;
        const std::size_t count = static_cast<std::size_t>(length * chimeRate);
        samples_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / chimeRate;
            const double toEnd = length - t;
            double envelope = std::exp(-t / 0.1);
            if (t < rise)
                envelope *= std::sin(std::numbers::pi / 2 * t / rise);
            if (toEnd < fall)
                envelope *= std::sin(std::numbers::pi / 2 * toEnd / fall);
            const double tone = std::sin(2 * std::numbers::pi * 1046.5 * t)
                + 0.4 * std::sin(2 * std::numbers::pi * 1568.0 * t);
            samples_[i] = static_cast<float>(0.2 * envelope * tone);
        }
    }

    int rate() const override { return chimeRate; }
    int channels() const override { return 1; }
    std::int64_t frames() const override { return samples_.size(); }

    std::size_t read(std::span<float> out) override
    {
        const std::size_t n = std::min(out.size(), samples_.size() - position_);
        std::copy_n(samples_.begin() + position_, n, out.begin());
        position_ += n;
        return n;
    }

private:
    static constexpr int chimeRate = 48000;
    std::vector<float> samples_;
    std::size_t position_ = 0;
};

} // namespace

std::unique_ptr<ToneSource> ToneSource::openFile(const std::string& path)
{
    // Only a regular file is opened at all: opening a FIFO or a device could
    // block or have side effects. The check is repeated on the open
    // descriptor in case the path changed in between; O_NONBLOCK keeps even
    // that open from waiting.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return SndfileSource::fromDescriptor(fd);
}

std::unique_ptr<ToneSource> ToneSource::openBytes(std::vector<std::uint8_t> bytes)
{
    return SndfileSource::fromBytes(std::move(bytes));
}

std::unique_ptr<ToneSource> ToneSource::defaultSound()
{
    return std::make_unique<ChimeSource>();
}

} // namespace tonewick
