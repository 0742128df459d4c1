#include "ToneSource.h"

#include "SoundModules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonewick {

namespace {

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
    const SndfileModule* sndfile = soundmodules::sndfile();
    if (!sndfile)
        return nullptr;
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return sndfile->openDescriptor(fd);
}

std::unique_ptr<ToneSource> ToneSource::openBytes(std::vector<std::uint8_t> bytes)
{
    const SndfileModule* sndfile = soundmodules::sndfile();
    return sndfile ? sndfile->openBytes(std::move(bytes)) : nullptr;
}

std::unique_ptr<ToneSource> ToneSource::defaultSound()
{
    return std::make_unique<ChimeSource>();
}

} // namespace tonewick
