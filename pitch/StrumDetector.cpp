#include "StrumDetector.h"

#include "Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tonewick::pitch {

namespace {

using Complex = std::complex<double>;
constexpr double twoPi = 2 * std::numbers::pi;

// The analysis runs on the input low-passed and decimated to a few kHz: the
// measured partials and the band around them fit, and the cost hardly
// depends on the capture rate.
constexpr double kLowestWorkingRate = 2750;
constexpr double kLowPassShare = 0.4; // of the working rate
constexpr double kHighPassHz = 70;
// Zero-padding of the longest window: the peaks are only found on its grid,
// then refined by Goertzel evaluations, so a grid of 0.7 bin does.
constexpr double kPadding = 1.4;

constexpr double kHopSeconds = 0.010;
constexpr double kFrameSeconds = 0.005;   // onset detection
constexpr double kWindowSeconds = 0.25;   // longest stretch for a reading
constexpr double kShortestSeconds = 0.08; // once settled: neighbours apart
constexpr double kSettleSeconds = 0.05;   // nothing earlier after an onset
constexpr double kOnsetRise = 4.0;        // energy over the frames before
constexpr double kSilence = 1e-7;         // mean square: -70 dBFS

// A partial this near another string's is not clear of it: their main lobes
// overlap once both are detuned and read within kStrumReadCents.
constexpr double kClearCents = 150;
// The peak is looked for this far either side of its place, so that a
// string just past kStrumReadCents is seen as past it, not as its edge.
constexpr double kSearchCents = 70;
constexpr double kNoiseBand = 0.15;    // either side of the place, relative
constexpr double kNoiseLobes = 10;     // and at least this many bins
constexpr double kNoiseQuantile = 0.2; // of the band's power
constexpr double kPeakOverNoise = 40;  // power over the band's mean
constexpr double kLowestLevelDb = -40; // against the loudest string
constexpr double kNeighbourBins = 12;  // a peak's skirt that matters
constexpr double kShadowCents = 15;    // a shadowing partial explains the peak
constexpr double kSureCents = 10;      // agreement between analyses
constexpr int kConfirmations = 3;      // analyses that must agree

double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

} // namespace

struct StrumDetector::State {
    int decimation;
    double rate; // working rate
    Biquad low[4], high[2];
    int phase = 0;

    int hop, frame, maxWindow, shortest, settle, fftSize;
    std::vector<double> ring; // the working signal, high-passed
    std::int64_t count = 0;   // working samples so far
    std::int64_t onset = 0;
    std::int64_t inputFrames = 0;
    std::int64_t readingStart = 0, readingEnd = 0;
    int sinceHop = 0, sinceFrame = 0;
    double frameEnergy = 0;
    double previousFrames[4] = {};

    // The analysis' own storage, sized once.
    std::vector<double> windowed;
    std::vector<Complex> fft, twiddles, spectrum;
    std::vector<double> power, scratch;

    struct Track {
        std::optional<double> last;
        int agreeing = 0;
        double amplitude = 0;
    };
    std::array<Track, 4> tracks;
    // The loudest string heard in the latest analysis, read or not yet.
    double loudest = 0;

    State(double inputRate, double highestPlace)
    {
        const double wanted = std::max(kLowestWorkingRate, highestPlace * (1 + kNoiseBand) / kLowPassShare * 1.05);
        decimation = std::max(1, static_cast<int>(inputRate / wanted));
        rate = inputRate / decimation;
        // Eighth order for the decimation, so that partials far above fold
        // back onto no string's place; fourth for the high-pass.
        for (int k = 0; k < 4; ++k)
            low[k] = butterworth(kLowPassShare * rate, inputRate, kButterworth8[k], false);
        for (int k = 0; k < 2; ++k)
            high[k] = butterworth(kHighPassHz, rate, kButterworth4[k], true);
        hop = std::max(1, static_cast<int>(std::lround(kHopSeconds * rate)));
        frame = std::max(1, static_cast<int>(std::lround(kFrameSeconds * rate)));
        maxWindow = static_cast<int>(std::lround(kWindowSeconds * rate));
        settle = static_cast<int>(std::lround(kSettleSeconds * rate));
        shortest = static_cast<int>(std::lround(kShortestSeconds * rate));
        fftSize = 1;
        while (fftSize < kPadding * maxWindow)
            fftSize *= 2;
        ring.assign(static_cast<std::size_t>(maxWindow), 0.0);
        windowed.assign(static_cast<std::size_t>(maxWindow), 0.0);
        fft.assign(static_cast<std::size_t>(fftSize / 2), {});
        twiddles.resize(static_cast<std::size_t>(fftSize / 2));
        for (int k = 0; k < fftSize / 2; ++k)
            twiddles[static_cast<std::size_t>(k)] = std::polar(1.0, -twoPi * k / fftSize);
        power.assign(static_cast<std::size_t>(fftSize / 2 + 1), 0.0);
        spectrum.assign(static_cast<std::size_t>(fftSize / 2 + 1), {});
        scratch.reserve(static_cast<std::size_t>(fftSize / 2 + 1));
    }

    double sample(std::int64_t index) const { return ring[static_cast<std::size_t>(index % maxWindow)]; }

    // The power spectrum of windowed (zero-padded to fftSize), from a
    // complex FFT of half the size over the even and odd samples.
    void powerSpectrum(int n)
    {
        const int half = fftSize / 2;
        for (int k = 0; k < half; ++k) {
            const int a = 2 * k, b = 2 * k + 1;
            fft[static_cast<std::size_t>(k)] = {a < n ? windowed[static_cast<std::size_t>(a)] : 0.0,
                                                b < n ? windowed[static_cast<std::size_t>(b)] : 0.0};
        }
        for (int i = 1, j = 0; i < half; ++i) {
            int bit = half >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(fft[static_cast<std::size_t>(i)], fft[static_cast<std::size_t>(j)]);
        }
        // On the doubles themselves (std::complex's layout allows it): as
        // complex values the compiler shuffles halves in and out of vector
        // registers, which costs more than the arithmetic.
        double* d = reinterpret_cast<double*>(fft.data());
        const double* turns = reinterpret_cast<const double*>(twiddles.data());
        for (int length = 2; length <= half; length <<= 1) {
            const int stride = fftSize / length; // in twiddles of the full size
            for (int i = 0; i < half; i += length)
                for (int k = 0; k < length / 2; ++k) {
                    const double tr = turns[2 * k * stride], ti = turns[2 * k * stride + 1];
                    double* u = d + 2 * (i + k);
                    double* v = d + 2 * (i + k + length / 2);
                    const double xr = v[0] * tr - v[1] * ti, xi = v[0] * ti + v[1] * tr;
                    v[0] = u[0] - xr;
                    v[1] = u[1] - xi;
                    u[0] += xr;
                    u[1] += xi;
                }
        }
        for (int k = 0; k <= half; ++k) {
            const Complex z = fft[static_cast<std::size_t>(k % half)];
            const Complex mirror = std::conj(fft[static_cast<std::size_t>((half - k) % half)]);
            const Complex even = 0.5 * (z + mirror);
            const Complex odd = Complex(0, -0.5) * (z - mirror);
            const Complex turn = k < half ? twiddles[static_cast<std::size_t>(k)] : Complex(-1, 0);
            spectrum[static_cast<std::size_t>(k)] = even + turn * odd;
            power[static_cast<std::size_t>(k)] = std::norm(spectrum[static_cast<std::size_t>(k)]);
        }
    }

    // X(omega) = sum windowed[i] e^{-i omega i} at kLanes frequencies, their
    // Goertzel recurrences side by side.
    template <int kLanes> void evaluate(int n, const double* omegas, Complex* out) const
    {
        double c[kLanes] = {}, s1[kLanes] = {}, s2[kLanes] = {};
        for (int k = 0; k < kLanes; ++k)
            c[k] = 2 * std::cos(omegas[k]);
        for (int i = 0; i < n; ++i) {
            const double x = windowed[static_cast<std::size_t>(i)];
            for (int k = 0; k < kLanes; ++k) {
                const double s = x + c[k] * s1[k] - s2[k];
                s2[k] = s1[k];
                s1[k] = s;
            }
        }
        for (int k = 0; k < kLanes; ++k) {
            const Complex y = s1[k] - std::polar(1.0, -omegas[k]) * s2[k];
            out[k] = std::polar(1.0, -omegas[k] * (n - 1)) * y;
        }
    }
};

namespace {

// The transform of the window the analysis uses, w[i] = 0.5 - 0.5 cos(2 pi
// (i + 0.5) / n), at theta: three Dirichlet kernels a bin apart. Their
// numerators and phases differ only in sign, so one kernel's sines serve
// all three, a third of the trigonometry.
struct HannTransform {
    int n;
    double halfBinSin, halfBinCos; // of pi / n

    explicit HannTransform(int length)
        : n(length),
          halfBinSin(std::sin(std::numbers::pi / length)),
          halfBinCos(std::cos(std::numbers::pi / length))
    {
    }

    Complex operator()(double theta) const
    {
        const double s = std::sin(theta / 2), c = std::cos(theta / 2);
        const double numerator = std::sin(n * theta / 2);
        // sin(N x / 2) / sin(x / 2), N where the denominator vanishes.
        const auto ratio = [&](double half, double top) { return std::abs(half) < 1e-12 ? n : top / half; };
        const double sum = 0.5 * ratio(s, numerator) + 0.25 * ratio(s * halfBinCos - c * halfBinSin, -numerator)
            + 0.25 * ratio(s * halfBinCos + c * halfBinSin, -numerator);
        return std::polar(sum, -theta * (n - 1) / 2);
    }
};

// A partial heard in the analysis: its frequency and complex amplitude.
struct Partial {
    bool present = false;
    double omega = 0;
    Complex amplitude;

    // What it adds to the windowed spectrum at w. Its image at -omega lies
    // over a hundred bins away, 80 dB down: left out.
    Complex at(double w, const HannTransform& hann) const { return 0.5 * amplitude * hann(w - omega); }
};

} // namespace

StrumDetector::StrumDetector(const Targets& targets, double sampleRate) : targets_(targets), rate_(sampleRate)
{
    // For each string the lowest partial that no other string's first eight
    // lie near; where none is clear, the fundamental, and a note of whose
    // partial lies on it.
    const auto usable = [](double hz) { return std::isfinite(hz) && hz > 0; };
    for (int i = 0; i < 4; ++i) {
        partial_[i] = 1;
        if (!usable(targets[i]))
            continue;
        const auto near = [&](int k, int j) {
            for (int m = 1; m <= 8; ++m)
                if (usable(targets[j]) && std::abs(cents(m * targets[j], k * targets[i])) < kClearCents)
                    return m;
            return 0;
        };
        int chosen = 0;
        for (int k = 1; k <= 4 && !chosen; ++k) {
            bool clear = true;
            for (int j = 0; j < 4; ++j)
                clear = clear && (j == i || !near(k, j));
            if (clear)
                chosen = k;
        }
        partial_[i] = chosen ? chosen : 1;
        if (!chosen)
            for (int j = 0; j < 4; ++j)
                shadow_[i][j] = j == i ? 0 : near(1, j);
    }
}

StrumDetector::~StrumDetector() = default;
StrumDetector::StrumDetector(StrumDetector&&) noexcept = default;
StrumDetector& StrumDetector::operator=(StrumDetector&&) noexcept = default;

const StrumDetector::Readings& StrumDetector::feed(std::span<const float> samples)
{
    if (!(rate_ >= 8000 && rate_ <= 192000))
        return readings_;
    if (!state_) {
        double highest = 0;
        for (int i = 0; i < 4; ++i)
            if (std::isfinite(targets_[i]) && targets_[i] > 0)
                highest = std::max(highest, partial_[i] * targets_[i] * std::exp2(kSearchCents / 1200));
        state_ = std::make_unique<State>(rate_, highest);
    }
    State& s = *state_;

    const auto startSound = [&](std::int64_t at) {
        s.onset = std::max({at, s.count - s.maxWindow + 1, s.onset});
        readings_ = {};
        for (auto& t : s.tracks)
            t = {};
    };

    const auto analyse = [&] {
        // Half of what was heard since the onset, between the shortest and
        // the longest window: the attack, loud and sharp, drops out as the
        // strings ring on, and neighbours stay apart by a few bins.
        const std::int64_t heardSince = s.count - s.onset;
        const int n = static_cast<int>(
            std::min<std::int64_t>({std::max<std::int64_t>(heardSince / 2, s.shortest), heardSince, s.maxWindow}));
        s.readingEnd = s.inputFrames;
        s.readingStart = std::max<std::int64_t>(0, s.inputFrames - std::int64_t(n) * s.decimation);
        const auto nothing = [&] {
            readings_ = {};
            s.loudest = 0;
            for (auto& t : s.tracks)
                t = {};
        };
        if (n < s.settle)
            return nothing();
        double energy = 0;
        const std::int64_t first = s.count - n;
        // The window by a rotating phasor: no cosine per sample.
        const Complex turn = std::polar(1.0, twoPi / n);
        Complex phase = std::polar(1.0, std::numbers::pi / n);
        for (int i = 0; i < n; ++i) {
            const double x = s.sample(first + i);
            energy += x * x;
            s.windowed[static_cast<std::size_t>(i)] = (0.5 - 0.5 * phase.real()) * x;
            phase *= turn;
        }
        if (energy / n < kSilence)
            return nothing();
        s.powerSpectrum(n);

        const double binHz = s.rate / s.fftSize;
        const double bin = twoPi / n; // of the window itself
        std::array<Partial, 4> heard{};
        std::array<double, 4> noise{};
        for (int i = 0; i < 4; ++i) {
            const double place = partial_[i] * targets_[i];
            if (!(place > 0) || place * (1 + kNoiseBand) > 0.45 * s.rate)
                continue;
            // The band's mean power, from a low quantile: the main lobes of
            // the strings in it may fill half of it while the window is short
            // (noise's power has an exponential distribution).
            // At least a few main lobes wide, for a low string early on.
            const double halfBand = std::max(place * kNoiseBand, kNoiseLobes * s.rate / n);
            const int bandLow = std::max(1, static_cast<int>((place - halfBand) / binHz));
            const int bandHigh = std::min(s.fftSize / 2, static_cast<int>((place + halfBand) / binHz));
            s.scratch.assign(s.power.begin() + bandLow, s.power.begin() + bandHigh + 1);
            const auto quantile = s.scratch.begin() + static_cast<std::ptrdiff_t>(kNoiseQuantile * s.scratch.size());
            std::nth_element(s.scratch.begin(), quantile, s.scratch.end());
            noise[i] = *quantile / -std::log1p(-kNoiseQuantile);
            // The highest local peak within the search.
            const int low = std::max(1, static_cast<int>(std::ceil(place * std::exp2(-kSearchCents / 1200) / binHz)));
            const int high = static_cast<int>(place * std::exp2(kSearchCents / 1200) / binHz);
            int best = -1;
            for (int b = low; b <= high; ++b) {
                const double p = s.power[static_cast<std::size_t>(b)];
                if (p > s.power[static_cast<std::size_t>(b - 1)] && p >= s.power[static_cast<std::size_t>(b + 1)]
                    && (best < 0 || p > s.power[static_cast<std::size_t>(best)]))
                    best = b;
            }
            if (best < 0 || s.power[static_cast<std::size_t>(best)] < kPeakOverNoise * noise[i])
                continue;
            const double a = std::log(s.power[static_cast<std::size_t>(best - 1)] + 1e-300);
            const double b = std::log(s.power[static_cast<std::size_t>(best)] + 1e-300);
            const double c = std::log(s.power[static_cast<std::size_t>(best + 1)] + 1e-300);
            const double d = a - 2 * b + c;
            const double shift = d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0;
            heard[i].present = true;
            heard[i].omega = twoPi * (best + shift) / s.fftSize;
            heard[i].amplitude = 4.0 / n * s.spectrum[static_cast<std::size_t>(best)];
        }

        // Each partial refined on the spectrum with the others' taken out,
        // so that a loud neighbour's skirt pulls no string; a few rounds, as
        // each refinement moves the others' models.
        const HannTransform hann(n);
        const auto others = [&](int i, double w) {
            Complex sum;
            for (int j = 0; j < 4; ++j)
                if (j != i && heard[j].present)
                    sum += heard[j].at(w, hann);
            return sum;
        };
        // With no neighbour within kNeighbourBins, whose skirt there is 75 dB
        // down, one round finds the peak.
        const auto near = [&](int i, int j) {
            return j != i && heard[j].present && std::abs(heard[j].omega - heard[i].omega) < kNeighbourBins * bin;
        };
        bool crowded = false;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                crowded = crowded || (heard[i].present && near(i, j));
        // Power one bin either side of each peak, against the peak: a
        // sinusoid's main lobe gives a quarter, a sidelobe or noise other.
        std::array<std::pair<double, double>, 4> lobe{};
        const int rounds = crowded ? 3 : 1;
        for (int round = 0; round < rounds; ++round) {
            const bool last = round == rounds - 1;
            // All strings' evaluations in one pass over the window: each
            // string's own places do not move within a round, and twenty
            // recurrences side by side cost little more than three.
            const double h = 0.05 * bin;
            double omegas[4][5] = {};
            Complex xs[4][5];
            for (int i = 0; i < 4; ++i)
                if (heard[i].present) {
                    const double w = heard[i].omega;
                    const double places[5] = {w - h, w, w + h, w - bin, w + bin};
                    std::copy(std::begin(places), std::end(places), omegas[i]);
                }
            if (last)
                s.evaluate<20>(n, &omegas[0][0], &xs[0][0]);
            else {
                double firstThree[4][3];
                Complex out[4][3];
                for (int i = 0; i < 4; ++i)
                    std::copy(omegas[i], omegas[i] + 3, firstThree[i]);
                s.evaluate<12>(n, &firstThree[0][0], &out[0][0]);
                for (int i = 0; i < 4; ++i)
                    std::copy(out[i], out[i] + 3, xs[i]);
            }
            for (int i = 0; i < 4; ++i) {
                if (!heard[i].present)
                    continue;
                const double w = heard[i].omega;
                const Complex* x = xs[i];
                double p[5];
                for (int k = 0; k < (last ? 5 : 3); ++k)
                    p[k] = std::norm(x[k] - others(i, omegas[i][k]));
                const double d = p[0] - 2 * p[1] + p[2];
                const double shift = d < 0 ? std::clamp(0.5 * h * (p[0] - p[2]) / d, -bin / 2, bin / 2) : 0;
                heard[i].omega = w + shift;
                heard[i].amplitude = 4.0 / n * (x[1] - others(i, w));
                if (last && p[1] > 0)
                    lobe[i] = {std::min(p[3], p[4]) / p[1], std::max(p[3], p[4]) / p[1]};
            }
        }

        // Which strings sound.
        double loudest = 0;
        std::array<double, 4> hz{};
        std::array<bool, 4> sounds{};
        for (int i = 0; i < 4; ++i) {
            if (!heard[i].present)
                continue;
            hz[i] = heard[i].omega * s.rate / twoPi / partial_[i];
            const double amplitude = std::abs(heard[i].amplitude);
            const double peakPower = std::pow(amplitude * n / 4, 2);
            sounds[i] = std::abs(cents(hz[i], targets_[i])) <= kStrumReadCents && peakPower >= kPeakOverNoise * noise[i]
                && lobe[i].first >= 0.1 && lobe[i].second <= 0.5;
            s.tracks[static_cast<std::size_t>(i)].amplitude = amplitude;
            if (sounds[i])
                loudest = std::max(loudest, amplitude);
        }
        s.loudest = loudest;
        for (int i = 0; i < 4; ++i) {
            if (sounds[i]
                && s.tracks[static_cast<std::size_t>(i)].amplitude < std::pow(10, kLowestLevelDb / 20) * loudest)
                sounds[i] = false;
            // A peak that another string's partial explains is that string's.
            for (int j = 0; j < 4 && sounds[i]; ++j)
                if (shadow_[i][j] && sounds[j]
                    && std::abs(cents(hz[i] * partial_[i], shadow_[i][j] * hz[j])) < kShadowCents)
                    sounds[i] = false;
        }
        for (int i = 0; i < 4; ++i) {
            State::Track& t = s.tracks[static_cast<std::size_t>(i)];
            if (!sounds[i]) {
                const double amplitude = t.amplitude;
                t = {};
                t.amplitude = amplitude;
                readings_[i].reset();
                continue;
            }
            if (t.last && std::abs(cents(hz[i], *t.last)) < kSureCents)
                ++t.agreeing;
            else
                t.agreeing = 0;
            t.last = hz[i];
            if (t.agreeing >= kConfirmations - 1)
                readings_[i] = hz[i];
            else
                readings_[i].reset();
        }
    };

    Biquad low[4] = {s.low[0], s.low[1], s.low[2], s.low[3]};
    int phase = s.phase;
    const std::int64_t first = s.inputFrames;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float sample = samples[i];
        // A sample that is no number would stay in the filters for good.
        if (!std::isfinite(sample))
            sample = 0;
        double x = sample;
        if (s.decimation > 1)
            x = low[3].step(low[2].step(low[1].step(low[0].step(x))));
        if (++phase < s.decimation)
            continue;
        phase = 0;
        for (Biquad& f : low)
            f.flushTiny();
        s.high[0].flushTiny();
        s.high[1].flushTiny();
        const double y = s.high[1].step(s.high[0].step(x));
        s.ring[static_cast<std::size_t>(s.count % s.maxWindow)] = y;
        ++s.count;
        s.inputFrames = first + static_cast<std::int64_t>(i) + 1;

        s.frameEnergy += y * y;
        if (++s.sinceFrame == s.frame) {
            const double energy = s.frameEnergy / s.frame;
            const double before = *std::max_element(std::begin(s.previousFrames), std::end(s.previousFrames));
            if (energy > kSilence && energy > kOnsetRise * before)
                startSound(s.count - 2 * s.frame);
            std::copy(std::begin(s.previousFrames) + 1, std::end(s.previousFrames), std::begin(s.previousFrames));
            s.previousFrames[3] = energy;
            s.frameEnergy = 0;
            s.sinceFrame = 0;
        }
        if (++s.sinceHop == s.hop) {
            s.sinceHop = 0;
            analyse();
        }
    }
    for (int k = 0; k < 4; ++k)
        s.low[k] = low[k];
    s.phase = phase;
    s.inputFrames = first + static_cast<std::int64_t>(samples.size());
    return readings_;
}

std::array<std::optional<double>, 4> StrumDetector::levels() const
{
    std::array<std::optional<double>, 4> out{};
    if (!state_)
        return out;
    // Against the loudest heard, so that strings ringing in sympathy are not
    // a strum while the plucked one is still being confirmed.
    const double loudest = state_->loudest;
    for (int i = 0; i < 4; ++i)
        if (readings_[i] && loudest > 0)
            out[i] = 20 * std::log10(state_->tracks[static_cast<std::size_t>(i)].amplitude / loudest);
    return out;
}

bool StrumDetector::strum() const
{
    int loud = 0;
    for (const auto& level : levels())
        loud += level && *level >= kStrumLevelDb;
    return loud >= 2;
}

void StrumDetector::reset()
{
    state_.reset();
    readings_ = {};
}

double StrumDetector::sampleRate() const
{
    return rate_;
}

const StrumDetector::Targets& StrumDetector::targets() const
{
    return targets_;
}

int StrumDetector::measuredPartial(int string) const
{
    return string >= 0 && string < 4 ? partial_[string] : 0;
}

std::int64_t StrumDetector::readingStart() const
{
    return state_ ? state_->readingStart : 0;
}

std::int64_t StrumDetector::readingEnd() const
{
    return state_ ? state_->readingEnd : 0;
}

} // namespace tonewick::pitch
