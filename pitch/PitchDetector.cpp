#include "PitchDetector.h"

#include "Biquad.h"

#include "HannSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tonewick::pitch {

namespace {

// The detector works on the input low-passed and decimated to about 11 kHz:
// fundamentals up to 1.2 kHz and their first harmonics fit, and the cost
// hardly depends on the capture rate.
constexpr double kWorkingRate = 11000;
constexpr double kLowPassShare = 0.38; // of the working rate
constexpr double kHighPassHz = 80;     // for the coarse estimate only

constexpr double kHopSeconds = 0.010;    // one analysis per hop
constexpr double kFrameSeconds = 0.005;  // onset detection
constexpr double kWindowSeconds = 0.12;  // longest stretch for a reading, but:
constexpr double kLongestSeconds = 0.96; // where the string sinks into the noise
constexpr double kLostSeconds = 0.1;     // a followed string looked for again this long
constexpr double kSettleSeconds = 0.05;  // nothing earlier after an onset
constexpr double kOnsetRise = 4.0;       // energy over the frames before
constexpr double kTiny = 1e-20;          // mean square: rounding, not sound
constexpr double kClear = 2;             // mean square over the room's noise
constexpr double kFloorRise = 0.02;      // of the way to a frame's energy, a frame
constexpr double kQuietSeconds = 0.3;    // nothing heard before the floor rises
constexpr double kNewShare = 0.1;        // of the sound, not repeating at the period
constexpr double kFollowShare = 0.015;   // search around a followed reading
constexpr double kStandsOut = 30;        // a followed partial's power over its surroundings, at least
constexpr double kUnderStandsOut = 100;  // the same under another string
constexpr double kStillThere = 6;        // the same in the newest audio, a long stretch's end
constexpr double kSpreadCents = 0.7;     // a reading's spread in noise, where a longer stretch helps
constexpr double kYoungSpreadCents = 2;
constexpr int kFollowedPartials = 3;  // the same soon after an onset, the stretch still short
constexpr double kAperiodicity = 0.2; // YIN's threshold
constexpr double kSureCents = 30;     // agreement between analyses
constexpr int kConfirmations = 3;     // analyses that must agree

double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

// Fourth order: two sections.
constexpr double kQ1 = kButterworth4[0];
constexpr double kQ2 = kButterworth4[1];

} // namespace

// A delay by a fractional number of samples: four-point Lagrange
// interpolation, close enough at the harmonics that a string's own period
// cancels it to tens of decibels.
struct Delay {
    int whole = 0;
    double weight[4] = {};

    explicit Delay(double samples = 0)
    {
        whole = static_cast<int>(std::floor(samples));
        const double m = samples - whole;
        weight[0] = -m * (m - 1) * (m - 2) / 6;
        weight[1] = (m + 1) * (m - 1) * (m - 2) / 2;
        weight[2] = -(m + 1) * m * (m - 2) / 2;
        weight[3] = (m + 1) * m * (m - 1) / 6;
    }

    // x[i] less x delayed: what of the sound does not repeat after the delay.
    // x[i - whole - 2] must exist.
    double residual(const double* x, std::int64_t i) const
    {
        const double* at = x + i - whole;
        return x[i] - (weight[0] * at[1] + weight[1] * at[0] + weight[2] * at[-1] + weight[3] * at[-2]);
    }
};

struct PitchDetector::State {
    int decimation;
    double rate; // working rate
    Biquad low1, low2, high1, high2;
    int phase = 0;

    // The working signal: plain (for the fine estimate) and high-passed (for
    // the coarse one), newest last; trimmed from the front now and then.
    std::vector<double> plain, passed;
    std::int64_t dropped = 0; // samples trimmed from the front
    std::int64_t count = 0;   // samples so far
    std::int64_t onset = 0;   // where the current sound began
    std::int64_t inputFrames = 0;
    std::int64_t readingEnd = 0;
    std::int64_t readingStart = 0;
    int used = 0; // working samples the latest analysis used

    int hop, frame, window, longest, lostWithin, settle, shortestLag, longestLag, quiet;
    int sinceHop = 0, sinceFrame = 0;
    // The working sample at which the block being fed has its last hop: a
    // held reading is analysed there only, as the caller sees no other.
    std::int64_t lastHopOfBlock = -1;
    double frameEnergy = 0;
    double previousFrames[4] = {};

    // The room's own noise: a frame's mean square while nothing sounds.
    // Unknown (zero) until heard.
    double floor = 0;
    // The sound less itself one reading's period earlier: the part that the
    // string being read does not explain, for a new string's onset.
    Delay readDelay;
    bool readDelaySet = false;
    double residualEnergy = 0;
    double previousResiduals[4] = {};
    int residualFrames = 0;
    // The string read last, and when: at an onset it may still ring, and is
    // then cancelled from every analysis of the new sound.
    double lastHz = 0;
    std::int64_t lastReadAt = -1;
    double cancelHz = 0;
    bool newHeard = false; // since the onset, a string other than that one was read
    bool readSinceOnset = false;
    bool fromCancelled = false;

    std::optional<double> reading;
    std::optional<double> lastEstimate;
    int sharpLength = 0; // the stretch the string was last measured over in noise
    int agreeing = 0;

    HannSpectrum spectrum;
    std::vector<double> difference;
    std::vector<double> cancelledPlain, cancelledPassed;

    State(double inputRate)
    {
        decimation = std::max(1, static_cast<int>(inputRate / kWorkingRate));
        rate = inputRate / decimation;
        low1 = butterworth(kLowPassShare * rate, inputRate, kQ1, false);
        low2 = butterworth(kLowPassShare * rate, inputRate, kQ2, false);
        high1 = butterworth(kHighPassHz, rate, kQ1, true);
        high2 = butterworth(kHighPassHz, rate, kQ2, true);
        hop = std::max(1, static_cast<int>(std::lround(kHopSeconds * rate)));
        frame = std::max(1, static_cast<int>(std::lround(kFrameSeconds * rate)));
        window = static_cast<int>(std::lround(kWindowSeconds * rate));
        longest = static_cast<int>(std::lround(kLongestSeconds * rate));
        lostWithin = static_cast<int>(std::lround(kLostSeconds * rate));
        settle = static_cast<int>(std::lround(kSettleSeconds * rate));
        quiet = static_cast<int>(std::lround(kQuietSeconds * rate));
        shortestLag = std::max(2, static_cast<int>(std::floor(rate / (kHighestHz * 1.03))));
        longestLag = static_cast<int>(std::ceil(rate / (kLowestHz * 0.97)));
        plain.reserve(2 * kept());
        passed.reserve(2 * kept());
        difference.resize(longestLag + 2);
        cancelledPlain.reserve(window);
        cancelledPassed.reserve(window);
    }

    // Samples kept at a trim: the longest stretch, and a period before it for
    // the cancellation.
    std::size_t kept() const { return static_cast<std::size_t>(longest + longestLag + 4); }

    void push(double x)
    {
        if (plain.size() == plain.capacity()) {
            const std::size_t cut = plain.size() - kept();
            plain.erase(plain.begin(), plain.begin() + cut);
            passed.erase(passed.begin(), passed.begin() + cut);
            dropped += cut;
        }
        high1.flushTiny();
        high2.flushTiny();
        const double y = high2.step(high1.step(x));
        plain.push_back(x);
        passed.push_back(y);
        ++count;

        frameEnergy += y * y;
        const auto newest = static_cast<std::int64_t>(passed.size()) - 1;
        if (readDelaySet && newest >= readDelay.whole + 2) {
            const double r = readDelay.residual(passed.data(), newest);
            residualEnergy += r * r;
        }
        if (++sinceFrame == frame)
            endFrame();
        if (++sinceHop == hop) {
            sinceHop = 0;
            if (reading && count != lastHopOfBlock)
                return;
            used = 0;
            analyse();
            readingEnd = inputFrames;
            readingStart = std::max<std::int64_t>(0, inputFrames - std::int64_t(used) * decimation);
        }
    }

    void endFrame()
    {
        const double energy = frameEnergy / frame;
        const double residual = residualEnergy / frame;
        const double before = *std::max_element(std::begin(previousFrames), std::end(previousFrames));
        const double residualBefore = *std::max_element(std::begin(previousResiduals), std::end(previousResiduals));
        const bool clear = energy > kTiny && energy > kClear * floor;
        // An onset: the sound's energy rises; or, over a string being read,
        // the part that no longer repeats at its period rises and is a fair
        // share of the sound, as when another string is plucked, quieter
        // maybe than the one ringing.
        const bool louder = clear && energy > kOnsetRise * before;
        const bool another = residualFrames >= 4 && residual > kOnsetRise * residualBefore
            && residual > kNewShare * energy && residual > kClear * floor;
        if (louder || another)
            startSound(count - 2 * frame);
        std::copy(std::begin(previousFrames) + 1, std::end(previousFrames), std::begin(previousFrames));
        previousFrames[3] = energy;
        std::copy(std::begin(previousResiduals) + 1, std::end(previousResiduals), std::begin(previousResiduals));
        previousResiduals[3] = residual;
        if (readDelaySet)
            ++residualFrames;
        // The floor falls at once with the sound, and rises, slowly, only
        // once nothing has been read or begun for a while.
        if (energy < floor)
            floor = energy;
        else if (!reading && count - std::max(onset, lastReadAt) > quiet)
            floor += kFloorRise * (energy - floor);
        frameEnergy = 0;
        residualEnergy = 0;
        sinceFrame = 0;
    }

    void startSound(std::int64_t at)
    {
        // The string read until now may ring on under the new one.
        if (reading || count - lastReadAt <= window)
            cancelHz = lastHz;
        else if (count - onset > window)
            cancelHz = 0;
        newHeard = false;
        readSinceOnset = false;
        onset = std::max({at, dropped, onset});
        dropReading();
    }

    void dropReading()
    {
        reading.reset();
        lastEstimate.reset();
        agreeing = 0;
        readDelaySet = false;
        residualFrames = 0;
        sharpLength = 0;
    }

    // YIN's cumulative-mean-normalised difference over y, 2 longestLag + 1
    // samples: the period in working samples, or nothing where no lag
    // repeats the sound well enough.
    std::optional<double> coarsePeriod(const double* y)
    {
        const int span = longestLag;
        std::vector<double>& d = difference;
        // Every lag's sum at once, sample by sample: the lags' sums are
        // independent, so the inner loop does not wait on one running sum.
        std::fill(d.begin(), d.end(), 0.0);
        const int lags = longestLag + 1;
        double* sums = d.data() + 1;
        for (int j = 0; j < span; ++j) {
            const double yj = y[j];
            const double* later = y + j + 1;
            for (int k = 0; k < lags; ++k) {
                const double e = yj - later[k];
                sums[k] += e * e;
            }
        }
        double running = 0;
        std::optional<int> chosen;
        for (int lag = 1; lag <= lags; ++lag) {
            const double sum = d[lag];
            running += sum;
            d[lag] = running > 0 ? sum * lag / running : 1;
        }
        for (int lag = shortestLag; lag <= longestLag; ++lag) {
            if (d[lag] < kAperiodicity) {
                while (lag < longestLag && d[lag + 1] < d[lag])
                    ++lag;
                chosen = lag;
                break;
            }
        }
        if (!chosen)
            return std::nullopt;
        const int t = *chosen;
        const double a = d[t - 1], b = d[t], c = d[t + 1];
        const double denominator = a - 2 * b + c;
        const double shift = denominator > 0 ? 0.5 * (a - c) / denominator : 0;
        return t + std::clamp(shift, -0.5, 0.5);
    }

    // The newest length samples with the string that rang at the onset
    // cancelled: a periodic sound less itself one period earlier is nothing,
    // and another string's partials pass, their frequencies unchanged.
    void cancel(int length)
    {
        const Delay delay(rate / cancelHz);
        const auto size = static_cast<std::int64_t>(plain.size());
        cancelledPlain.resize(length);
        cancelledPassed.resize(length);
        for (int i = 0; i < length; ++i) {
            const std::int64_t at = size - length + i;
            cancelledPlain[i] = delay.residual(plain.data(), at);
            cancelledPassed[i] = delay.residual(passed.data(), at);
        }
    }

    bool partialOfLast(double hz) const
    {
        for (const double k : {2.0, 3.0, 4.0, 1 / 2.0, 1 / 3.0})
            if (std::abs(cents(hz, k * lastHz)) < kSureCents)
                return true;
        return false;
    }

    bool farFromCancelled(double hz) const { return std::abs(cents(hz, cancelHz)) > kSureCents; }

    // The fundamental near hz, from the spectrum as assigned.
    std::optional<double> refine(double hz, double rms, double& amplitude)
    {
        auto peak = spectrum.peakNear(hz, 0.03 * hz);
        amplitude = peak && peak->amplitude >= 0.03 * rms ? peak->amplitude : 0;
        // A fundamental far under the sound's level: the ear hears the
        // spacing of the harmonics, so measure the second and halve it. Only
        // where the third is there too: with the second alone, YIN took
        // twice the period (in noise, say), and the sound is an octave up.
        if (!peak || peak->amplitude < 0.03 * rms) {
            const auto second = spectrum.peakNear(2 * hz, 0.03 * hz);
            const auto third = spectrum.peakNear(3 * hz, 0.045 * hz);
            if (!second || second->amplitude < 0.1 * rms || !third || third->amplitude < 0.1 * rms)
                return std::nullopt;
            peak = Peak{second->hz / 2, second->amplitude};
        }
        // As strong an octave below: the sound's true fundamental may be
        // there (mains hum's, below the range; or a weak one that YIN
        // skipped). Not sure either way: nothing.
        if (spectrum.amplitudeAt(peak->hz / 2) > 0.3 * peak->amplitude)
            return std::nullopt;
        return peak->hz;
    }

    // How surely the peak at hz in the spectrum as assigned (length samples)
    // is measured: its power over the spectrum around it, and the spread in
    // cents that noise of that power gives its top.
    struct Sureness {
        double standsOut, spread;
    };
    Sureness sureness(double hz, double amplitude, int length) const
    {
        const double bin = rate / length;
        const double around[4] = {hz - 3 * bin, hz + 3 * bin, hz - 4.5 * bin, hz + 4.5 * bin};
        double amplitudes[4];
        spectrum.amplitudesAt(around, amplitudes);
        double background = 0;
        for (const double a : amplitudes)
            background += a * a / 4;
        const double standsOut = background > 0 ? amplitude * amplitude / background : 1e30;
        return {standsOut, 1200 / std::numbers::ln2 * bin / (hz * std::sqrt(standsOut))};
    }

    // Whether the room's noise might spread a partial of this amplitude by
    // more than kSpreadCents, at a glance: white noise of the floor's power
    // puts 6 floor / length in a bin, and a coloured noise up to 16 times
    // that near the fundamentals. Spares a clear sound the closer look.
    bool mayBeSpread(double hz, double amplitude, int length) const
    {
        const double noise = 16 * 6 * floor / length;
        return amplitude * amplitude * kSpreadCents * kSpreadCents * hz * hz * length * length
            < noise * std::pow(1200 / std::numbers::ln2 * rate, 2);
    }

    // The partial near hz measured over the shortest stretch, from length
    // samples up to the longest (and half of what was heard), in which noise
    // spreads it by at most kSpreadCents: a string far down in the noise
    // still stands clear in its own bins over a long enough stretch. The
    // last stretch tried where none is sure enough; nothing where the
    // partial does not stand out there at all.
    struct Sharp {
        double hz, spread;
    };
    std::optional<Sharp> sharpen(double hz, int length, int most, bool assigned)
    {
        // As a string decays its stretch only grows: start from the last.
        const int from = std::max(length, std::min(sharpLength, most));
        assigned = assigned && from == length;
        for (int n = from;; n = std::min(2 * n, most)) {
            if (!assigned)
                spectrum.assign({plain.data() + plain.size() - n, static_cast<std::size_t>(n)}, rate);
            assigned = false;
            const auto peak = spectrum.peakNear(hz, kFollowShare * hz);
            used = n;
            if (!peak) {
                if (n >= most)
                    return std::nullopt;
                continue;
            }
            const Sureness sure = sureness(peak->hz, peak->amplitude, n);
            sharpLength = n;
            if (sure.spread <= kSpreadCents || n >= most)
                return sure.standsOut >= kStandsOut ? std::optional<Sharp>(Sharp{peak->hz, sure.spread}) : std::nullopt;
        }
    }

    // The string being read, where YIN no longer hears it (in noise, or
    // under another string): its partial near the reading, if it stands
    // clear of the spectrum around it and is measured surely.
    std::optional<double> follow(double hz, int length, int most, bool cancelling)
    {
        // A long stretch still holds a string damped a moment ago: a partial
        // must stand out in the newest audio too.
        bool present[kFollowedPartials];
        bool any = false;
        for (int k = 1; k <= kFollowedPartials; ++k) {
            const double at = k * hz;
            present[k - 1] = at < kLowPassShare * rate && (k == 1 || !cancelling)
                && sureness(at, spectrum.amplitudeAt(at), length).standsOut >= kStillThere;
            any = any || present[k - 1];
        }
        if (!any)
            return std::nullopt;
        // Under a string that rings on, over the stretch of the analysis,
        // as the cancellation is.
        if (cancelling) {
            const auto peak = spectrum.peakNear(hz, kFollowShare * hz);
            if (!peak || sureness(peak->hz, peak->amplitude, length).standsOut < kUnderStandsOut)
                return std::nullopt;
            return peak->hz;
        }
        // The fundamental, or where it has sunk, a harmonic: pink noise is
        // weaker there, and a nylon string's second often outlasts it.
        bool assigned = true;
        for (int k = 1; k <= kFollowedPartials; ++k) {
            if (!present[k - 1])
                continue;
            const auto sharp = sharpen(k * hz, length, most, assigned);
            assigned = false;
            // Soon after the onset the stretch cannot be long yet.
            if (sharp && sharp->spread <= (most < longest ? kYoungSpreadCents : kSpreadCents))
                return sharp->hz / k;
        }
        return std::nullopt;
    }

    std::optional<double> estimate()
    {
        const std::int64_t heard = count - onset;
        const std::int64_t have = count - dropped;
        const int needed = 2 * longestLag + 1;
        if (heard < settle || heard < needed)
            return std::nullopt;
        // Half of what was heard since the onset, up to the longest window:
        // the attack, whose pitch moves fastest, drops out as the sound
        // goes on.
        const int length = static_cast<int>(
            std::min<std::int64_t>({std::max<std::int64_t>(heard / 2, needed), window, have - longestLag - 4}));
        used = length;
        const double* newest = passed.data() + passed.size() - length;
        double energy = 0;
        for (int i = 0; i < length; ++i)
            energy += newest[i] * newest[i];
        // Clear of the room's noise, and no mere rounding; a string being
        // read is followed under the noise, in its own bins.
        // A string lost in the noise a moment ago, with no onset since, is
        // looked for again where it was: noise may hide it for a hop.
        const bool lost = !reading && readSinceOnset && count - lastReadAt <= lostWithin;
        const bool following = reading || lost;
        const double followed = reading ? *reading : lastHz;
        const bool clear = energy / length > kClear * floor;
        if (!(energy / length > kTiny) || (!clear && !following))
            return std::nullopt;
        const int most = static_cast<int>(
            std::max<std::int64_t>(length, std::min<std::int64_t>({longest, heard - settle, have - longestLag - 4})));

        const bool cancelling = cancelHz > 0;
        double remaining = energy;
        if (cancelling) {
            cancel(length);
            remaining = 0;
            for (const double v : cancelledPassed)
                remaining += v * v;
        }
        const auto plainPeriod = clear ? coarsePeriod(passed.data() + passed.size() - needed) : std::nullopt;
        const auto cancelledPeriod = cancelling && clear ? coarsePeriod(cancelledPassed.data() + length - needed)
                                                         : std::optional<double>();
        // Which sound to measure: the new string, with the one that rang
        // taken out; the plain sound where nothing rang, where the new string
        // stands far from it, or where it is that string plucked again (the
        // cancellation leaves little).
        std::optional<double> hz;
        bool cancelled = false;
        if (cancelledPeriod && farFromCancelled(rate / *cancelledPeriod)) {
            hz = rate / *cancelledPeriod;
            cancelled = true;
        } else if (plainPeriod
                   && (!cancelling || farFromCancelled(rate / *plainPeriod)
                       || (!newHeard && remaining < kNewShare * energy))) {
            hz = rate / *plainPeriod;
            cancelled = cancelling && farFromCancelled(*hz);
        }
        // Following a string, YIN's guess far from it (in noise, an octave
        // off) is not taken: the string's own partial is looked for.
        if (following && (!hz || std::abs(cents(*hz, followed)) > kSureCents)) {
            hz.reset();
            cancelled = fromCancelled;
        }
        if (!hz && !following)
            return std::nullopt;
        // With no onset since a string was read, a guess at a partial of it,
        // or an octave under, is that string still: its fundamental faded
        // under its harmonics, or under the cancellation.
        if (hz && !following && lastReadAt > onset && partialOfLast(*hz))
            return std::nullopt;
        // A partial at a multiple of the cancelled string's is gone from the
        // cancelled sound: measure it in the plain one.
        if (cancelled) {
            const double gain = 2 * std::abs(std::sin(std::numbers::pi * (hz ? *hz : followed) / cancelHz));
            cancelled = gain > 0.5;
        }
        const double* source = cancelled ? cancelledPlain.data() : plain.data() + plain.size() - length;
        spectrum.assign({source, static_cast<std::size_t>(length)}, rate);
        fromCancelled = cancelled;
        std::optional<double> result;
        if (hz) {
            double amplitude = 0; // the fundamental's, where measured itself
            result = refine(*hz, std::sqrt((cancelled ? remaining : energy) / length), amplitude);
            // In noise, measured over a longer stretch where that is surer;
            // and where the string was last measured so, whatever the glance
            // says: a room's reverb spreads the partial as noise does.
            if (result && amplitude > 0 && !cancelling && most > length
                && ((length == window && sharpLength > length) || mayBeSpread(*result, amplitude, length))
                && sureness(*result, amplitude, length).spread > kSpreadCents) {
                const auto sharp = sharpen(*result, length, most, true);
                if (sharp)
                    result = sharp->hz;
                else
                    used = length;
            }
        } else {
            result = follow(followed, length, most, cancelling);
        }
        if (result && (*result < kLowestHz || *result > kHighestHz))
            return std::nullopt;
        if (result && cancelling && !farFromCancelled(*result) && newHeard)
            return std::nullopt;
        return result;
    }

    void analyse()
    {
        const auto hz = estimate();
        if (!hz) {
            dropReading();
            return;
        }
        if (lastEstimate && std::abs(cents(*hz, *lastEstimate)) < kSureCents)
            ++agreeing;
        else
            agreeing = 0;
        lastEstimate = hz;
        if (agreeing < kConfirmations - 1) {
            reading.reset();
            readDelaySet = false;
            residualFrames = 0;
            return;
        }
        if (!readDelaySet)
            residualFrames = -1; // the frame under way began without it
        reading = hz;
        readDelay = Delay(rate / *hz);
        readDelaySet = true;
        lastHz = *hz;
        lastReadAt = count;
        readSinceOnset = true;
        if (cancelHz > 0 && farFromCancelled(*hz))
            newHeard = true;
    }
};

PitchDetector::PitchDetector(double sampleRate) : rate_(sampleRate)
{
}
PitchDetector::~PitchDetector() = default;
PitchDetector::PitchDetector(PitchDetector&&) noexcept = default;
PitchDetector& PitchDetector::operator=(PitchDetector&&) noexcept = default;

std::optional<double> PitchDetector::feed(std::span<const float> samples)
{
    // Outside the rates it is made for, it hears nothing.
    if (!(rate_ >= 8000 && rate_ <= 192000))
        return std::nullopt;
    if (!state_)
        state_ = std::make_unique<State>(rate_);
    State& s = *state_;
    // Working samples this block makes, and the last of them that ends a hop.
    const std::int64_t pushes = (s.phase + static_cast<std::int64_t>(samples.size())) / s.decimation;
    const std::int64_t hops = (s.sinceHop + pushes) / s.hop;
    s.lastHopOfBlock = hops > 0 ? s.count + hops * s.hop - s.sinceHop : -1;
    // The filters' state in locals for the loop: through memory, every
    // sample would wait on the last one's stores.
    Biquad low1 = s.low1, low2 = s.low2;
    int phase = s.phase;
    const int decimation = s.decimation;
    const std::int64_t first = s.inputFrames;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float sample = samples[i];
        // A sample that is no number would stay in the filters for good.
        if (!std::isfinite(sample))
            sample = 0;
        const double x = decimation > 1 ? low2.step(low1.step(sample)) : sample;
        if (++phase < decimation)
            continue;
        phase = 0;
        low1.flushTiny();
        low2.flushTiny();
        s.inputFrames = first + static_cast<std::int64_t>(i) + 1;
        s.push(x);
    }
    s.low1 = low1;
    s.low2 = low2;
    s.phase = phase;
    s.inputFrames = first + static_cast<std::int64_t>(samples.size());
    return s.reading;
}

void PitchDetector::reset()
{
    state_.reset();
}

bool PitchDetector::settling() const
{
    if (!state_)
        return false;
    const State& s = *state_;
    return !s.reading && s.onset > 0 && s.count - s.onset <= s.window;
}

double PitchDetector::sampleRate() const
{
    return rate_;
}

std::int64_t PitchDetector::readingEnd() const
{
    return state_ ? state_->readingEnd : 0;
}

std::int64_t PitchDetector::readingStart() const
{
    return state_ ? state_->readingStart : 0;
}

std::optional<double> measurePitch(std::span<const float> samples, double sampleRate)
{
    // The detector's readings over the whole recording give the note; one
    // window over its sounding part then gives the pitch to a hair.
    if (sampleRate < 8000 || sampleRate > 192000)
        return std::nullopt;
    PitchDetector detector(sampleRate);
    std::vector<double> readings;
    std::int64_t first = -1, last = -1;
    const std::size_t block = 256;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const auto reading = detector.feed(samples.subspan(at, std::min(block, samples.size() - at)));
        if (reading) {
            readings.push_back(*reading);
            if (first < 0)
                first = detector.readingEnd();
            last = detector.readingEnd();
        }
    }
    const std::size_t analyses = samples.size() / static_cast<std::size_t>(kHopSeconds * sampleRate + 1);
    if (readings.empty() || readings.size() * 4 < analyses)
        return std::nullopt;
    std::vector<double> sorted = readings;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::size_t near = 0;
    for (const double r : readings)
        near += std::abs(cents(r, median)) < 20;
    if (near * 10 < readings.size() * 9)
        return std::nullopt;

    const std::int64_t from = std::max<std::int64_t>(0, first - static_cast<std::int64_t>(kWindowSeconds * sampleRate));
    std::vector<double> part(samples.begin() + from, samples.begin() + last);
    HannSpectrum spectrum;
    spectrum.assign(part, sampleRate);
    const auto peak = spectrum.peakNear(median, 0.01 * median);
    // A note at the edge of the range can refine to just past it.
    if (!peak || peak->hz < kLowestHz || peak->hz > kHighestHz)
        return std::nullopt;
    return peak->hz;
}

} // namespace tonewick::pitch
