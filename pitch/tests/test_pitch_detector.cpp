// The detector on sounds whose pitch is known exactly: synthetic plucks with
// the faults of real ones (inharmonic partials, a strong or missing
// fundamental, noise, hum, clipping, DC), at every common rate, and sounds
// that must give no reading at all.
#include "Analyses.h"
#include "Check.h"
#include "CountedAllocations.h"
#include "PitchDetector.h"
#include "Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

using tonewick::pitch::PitchDetector;
using tonewick::pitch::testing::eachAnalysis;

// A window holds a detector from the start: it must cost nothing until
// listening starts.
using tonewick::testing::allocations;

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

struct Sound {
    double hz = 0;                                         // the fundamental's nominal frequency; 0 for none
    std::vector<double> partials{1, 0.5, 0.33, 0.25, 0.2}; // amplitudes, 1st up
    double inharmonicity = 0;                              // partial k at k f sqrt(1 + B k^2)
    double noise = 0;                                      // white noise, RMS relative to the pluck's peak
    double hum = 0;                                        // mains hum, relative likewise
    double humHz = 50;
    std::vector<double> humPartials{1, 0, 0.1}; // a transformer's odd harmonics
    double gain = 0.5;
    bool clip = false;
    double dc = 0;
    double seconds = 1.2;
    double lead = 0; // of noise (or silence) before the pluck
    double mute = 0; // the string damped this long after the pluck; 0: never
    // Where the pitch moves: cents from hz at each time in seconds.
    std::function<double(double)> bend;
};

// The frequency of the lowest partial present: what a reading must give.
double partialHz(const Sound& s, int k)
{
    return k * s.hz * std::sqrt(1 + s.inharmonicity * k * k);
}

std::vector<float> render(const Sound& s, double rate)
{
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    std::vector<float> out(static_cast<std::size_t>(s.seconds * rate));
    double cycles = 0; // of hz, as a bent pitch has run them
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // The time at which an unbent pitch would have run as many cycles.
        const double at = s.bend ? cycles / s.hz : t;
        if (s.bend)
            cycles += std::exp2(s.bend(t) / 1200) * s.hz / rate;
        double x = 0;
        if (s.hz > 0 && i >= static_cast<std::size_t>(s.lead * rate)) {
            const double since = (i - static_cast<std::size_t>(s.lead * rate)) / rate;
            double envelope = std::min(1.0, since / 0.003) * std::exp(-since / 0.8);
            if (s.mute > 0 && since > s.mute)
                envelope *= std::exp(-(since - s.mute) / 0.005);
            for (std::size_t k = 1; k <= s.partials.size(); ++k) {
                const double f = partialHz(s, static_cast<int>(k));
                if (f < rate / 2)
                    x += s.partials[k - 1] * std::exp(-since * k / 3.0) * std::sin(twoPi * f * at);
            }
            x *= envelope;
        }
        for (std::size_t k = 1; k <= s.humPartials.size(); ++k)
            x += s.hum * s.humPartials[k - 1] * std::sin(twoPi * k * s.humHz * t);
        x += s.noise * normal(random);
        x = x * s.gain + s.dc;
        if (s.clip)
            x = std::clamp(x, -0.25, 0.25);
        out[i] = static_cast<float>(x);
    }
    return out;
}

struct Readings {
    std::vector<std::pair<double, std::optional<double>>> at; // seconds, Hz
};

Readings listen(const std::vector<float>& samples, double rate, std::size_t block)
{
    PitchDetector detector(rate);
    Readings r;
    eachAnalysis(detector, samples, block,
                 [&](std::optional<double> hz, std::int64_t, std::int64_t end) { r.at.push_back({end / rate, hz}); });
    return r;
}

double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

struct Case {
    const char* name;
    Sound sound;
    double rate;
    double toleranceCents; // over the steady part; negative: no reading at all
    int expectedPartial = 1;
};

Sound with(double hz, auto change)
{
    Sound s;
    s.hz = hz;
    change(s);
    return s;
}

void synthetic()
{
    const auto same = [](Sound&) {};
    const std::vector<Case> cases{
        {"harmonic A4", with(440, same), 48000, 0.02},
        {"inharmonic C4 with a strong second harmonic",
         with(261.63, [](Sound& s) { s.partials = {0.5, 1, 0.4, 0.3, 0.2, 0.1}, s.inharmonicity = 4e-4; }), 44100,
         0.02},
        {"second harmonic four times the fundamental", with(196, [](Sound& s) { s.partials = {0.25, 1, 0.5, 0.3}; }),
         48000, 0.05},
        {"missing fundamental", with(220, [](Sound& s) { s.partials = {0, 1, 0.8, 0.6, 0.4}; }), 48000, 0.05},
        {"noise 20 dB under", with(392, [](Sound& s) { s.noise = 0.1 / std::sqrt(2); }), 48000, 0.5},
        {"50 Hz hum 30 dB under", with(329.63, [](Sound& s) { s.hum = 0.0316; }), 48000, 0.05},
        {"60 Hz hum 30 dB under", with(110, [](Sound& s) { s.hum = 0.0316, s.humHz = 60; }), 48000, 0.1},
        {"clipped", with(293.66, [](Sound& s) { s.clip = true; }), 44100, 0.05},
        {"DC", with(130.81, [](Sound& s) { s.dc = 0.3; }), 48000, 0.05},
        {"lowest", with(100.5, same), 48000, 0.05},
        {"highest", with(1195, same), 48000, 0.05},
        // A slide: the analyses on the way never agree, and the notes passed
        // are not shown.
        {"slid up from C4 to G4 in 0.1 s",
         with(392, [](Sound& s) { s.bend = [](double t) { return t < 0.1 ? -700 * (1 - t / 0.1) : 0; }; }), 48000,
         0.05},
        {"8 kHz", with(1046.5, same), 8000, 0.05},
        {"11.025 kHz", with(987.77, same), 11025, 0.05},
        {"16 kHz", with(146.83, same), 16000, 0.05},
        {"22.05 kHz", with(880, same), 22050, 0.05},
        {"32 kHz", with(523.25, same), 32000, 0.05},
        {"88.2 kHz", with(349.23, same), 88200, 0.05},
        {"96 kHz", with(246.94, same), 96000, 0.05},
        {"176.4 kHz", with(659.26, same), 176400, 0.05},
        {"192 kHz", with(196, same), 192000, 0.05},
        // Nothing at all:
        {"silence", Sound{}, 48000, -1},
        {"noise alone", with(0, [](Sound& s) { s.noise = 0.3; }), 48000, -1},
        {"50 Hz hum alone", with(0, [](Sound& s) { s.hum = 0.5; }), 48000, -1},
        // Under what was once a fixed level gate (-70 dBFS), which no
        // longer stops them.
        {"faint noise alone", with(0, [](Sound& s) { s.noise = 0.3, s.gain = 0.0005; }), 48000, -1},
        {"faint 60 Hz buzz alone",
         with(0, [](Sound& s) { s.hum = 0.5, s.humHz = 60, s.humPartials = {1, 0.7, 0.5, 0.3}, s.gain = 0.0005; }),
         48000, -1},
        // A rectifier's buzz: its second harmonic in the range.
        {"60 Hz buzz alone", with(0, [](Sound& s) { s.hum = 0.5, s.humHz = 60, s.humPartials = {1, 0.7, 0.5, 0.3}; }),
         44100, -1},
        {"below the range", with(82.41, same), 48000, -1},
        // Under the range, a second harmonic in it stronger than the
        // fundamental: not sure which is heard, so nothing.
        {"below the range, its fundamental weak",
         with(82.41, [](Sound& s) { s.partials = {0.4, 1, 0.1, 0.6, 0.1, 0.3}; }), 48000, -1},
        {"60 Hz buzz, its second harmonic strongest",
         with(0, [](Sound& s) { s.hum = 0.5, s.humHz = 60, s.humPartials = {0.4, 1, 0, 0.5}; }), 48000, -1},
        {"above the range", with(1396.9, same), 48000, -1},
        {"very short", with(440, [](Sound& s) { s.seconds = 0.02; }), 48000, -1},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        const auto samples = render(c.sound, c.rate);
        const Readings r = listen(samples, c.rate, 512);
        int steady = 0, read = 0;
        double worst = 0;
        for (const auto& [t, hz] : r.at) {
            if (c.toleranceCents < 0) {
                CHECK(!hz);
                continue;
            }
            // Never a wrong reading, even early.
            if (hz)
                CHECK(std::abs(cents(*hz, partialHz(c.sound, 1))) < 50);
            if (t < 0.3 || t > 1.0)
                continue;
            ++steady;
            if (hz) {
                ++read;
                worst = std::max(worst, std::abs(cents(*hz, partialHz(c.sound, 1))));
            }
        }
        if (c.toleranceCents >= 0) {
            CHECK(read == steady && steady > 0);
            if (!CHECK(worst <= c.toleranceCents))
                std::printf("  worst %.4f cents\n", worst);
        }
    }
}

// The block size is the capture's, not the detector's: any gives the same
// readings at the same times.
void anyBlockSize()
{
    const Sound s = with(440, [](Sound&) {});
    const auto samples = render(s, 48000);
    const Readings reference = listen(samples, 48000, 480);
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{1920}, std::size_t{4096}, samples.size()}) {
        tonewick::testing::Row row("block " + std::to_string(block));
        const Readings r = listen(samples, 48000, block);
        if (block <= 480) {
            CHECK_EQ(r.at.size(), reference.at.size());
            CHECK(r.at == reference.at);
        } else {
            // Larger blocks report only their last analysis, every block
            // (a held reading too), and as the small blocks read it then.
            CHECK(r.at.size() >= samples.size() / block);
            for (const auto& [t, hz] : r.at) {
                const auto same = std::find_if(reference.at.begin(), reference.at.end(),
                                               [t](const auto& other) { return other.first == t; });
                CHECK(same != reference.at.end() && hz == same->second);
            }
        }
    }
}

std::vector<float> mixed(std::vector<float> a, const std::vector<float>& b, std::size_t at)
{
    a.resize(std::max(a.size(), at + b.size()));
    for (std::size_t i = 0; i < b.size(); ++i)
        a[at + i] += b[i];
    return a;
}

// A string is followed as long as it stands clear of the room's noise, with
// no level of its own that stops it: a quiet pluck is read, right, until it
// sinks to a few decibels over the noise heard before it, and a damped
// string is not read on in the noise after it.
void followed()
{
    const double rate = 48000;
    struct Follow {
        const char* name;
        Sound sound;
        double readUntil;   // seconds: readings, within a cent, at least this late
        double nothingFrom; // and none after this; 0: no bound
    };
    const auto quiet = [](Sound& s) { s.gain = 0.0005, s.seconds = 3; };
    const std::vector<Follow> cases{
        // Peaks at -66 dBFS, under -80 dBFS by 1.6 s: no noise, so read to
        // the end.
        {"quiet pluck, no noise", with(392, quiet), 2.9, 0},
        // Noise heard for 1 s first, the pluck's level 19 dB over it at
        // first, 10 dB over it 0.8 s on: read for at least 90 % of that.
        {"quiet pluck in noise", with(261.63, [&](Sound& s) { quiet(s), s.noise = 0.1, s.lead = 1; }), 1.72, 0},
        {"damped in noise", with(329.63, [&](Sound& s) { quiet(s), s.noise = 0.1, s.lead = 1, s.mute = 0.5; }), 1.45,
         1.65},
        // Past where the pluck's level sinks under the noise's (2.5 s), its
        // fundamental stands clear in its own bins for a second more, read
        // there over longer stretches; and nothing once it is gone.
        {"decaying A, deep into the noise",
         with(440, [&](Sound& s) { quiet(s), s.noise = 0.1, s.lead = 1, s.seconds = 6; }), 3.9, 5},
        {"decaying C, deep into the noise",
         with(261.63, [&](Sound& s) { quiet(s), s.noise = 0.1, s.lead = 1, s.seconds = 6; }), 3.75, 5},
        // A long stretch still holds the string just damped: not read on.
        {"damped deep in the noise",
         with(392, [&](Sound& s) { quiet(s), s.noise = 0.1, s.lead = 1, s.seconds = 6, s.mute = 2.5; }), 3.4, 3.65},
    };
    for (const Follow& c : cases) {
        tonewick::testing::Row row(c.name);
        const Readings r = listen(render(c.sound, rate), rate, 256);
        double last = 0;
        for (const auto& [t, hz] : r.at) {
            if (!hz)
                continue;
            last = t;
            // Within a cent while the pluck stands 10 dB over the noise,
            // never a wrong reading after.
            const double tolerance = t <= c.readUntil ? 1 : 5;
            if (t > c.sound.lead + 0.05 && !CHECK(std::abs(cents(*hz, c.sound.hz)) < tolerance))
                std::printf("  at %.3f s: %.3f Hz\n", t, *hz);
        }
        if (!CHECK(last >= c.readUntil) | !CHECK(c.nothingFrom == 0 || last < c.nothingFrom))
            std::printf("  the last reading at %.3f s\n", last);
    }
}

// A new string plucked while another rings, quieter than it maybe, is read
// soon after its onset, in the detector's own frames, and the old string is
// never read again.
void overRinging()
{
    const double rate = 48000;
    struct Over {
        const char* name;
        double oldHz, newHz, newGain;
    };
    const std::vector<Over> cases{
        {"G over E, as loud", 329.63, 392, 0.5},
        {"E over G, 6 dB down", 392, 329.63, 0.25},
        {"C over A, 12 dB down", 440, 261.63, 0.125},
        {"A over G, 6 dB down", 392, 440, 0.25},
    };
    const std::size_t at = 36000; // 0.75 s
    for (const Over& c : cases) {
        tonewick::testing::Row row(c.name);
        const auto old = render(with(c.oldHz, [](Sound& s) { s.seconds = 2; }), rate);
        const auto fresh = render(with(c.newHz, [&](Sound& s) { s.gain = c.newGain, s.seconds = 1.25; }), rate);
        const auto samples = mixed(old, fresh, at);
        PitchDetector detector(rate);
        std::int64_t firstRight = -1;
        int oldAfter = 0;
        eachAnalysis(detector, samples, 256, [&](std::optional<double> hz, std::int64_t, std::int64_t last) {
            // A reading ending within a hop of the onset has not heard it.
            if (!hz || last <= static_cast<std::int64_t>(at + 480))
                return;
            if (std::abs(cents(*hz, c.oldHz)) < 50)
                ++oldAfter;
            else if (firstRight < 0 && std::abs(cents(*hz, c.newHz)) < 1)
                firstRight = last;
        });
        CHECK_EQ(oldAfter, 0);
        if (!CHECK(firstRight > 0 && firstRight - static_cast<std::int64_t>(at) <= 7200))
            std::printf("  first right %.0f ms after the onset\n", (firstRight - double(at)) / rate * 1000);
    }
}

// A reset forgets the sound: the next reading waits for the new one to be
// sure, and the new note is read, not the old.
void resetForgets()
{
    const auto a = render(with(440, [](Sound&) {}), 48000);
    const auto c = render(with(261.63, [](Sound&) {}), 48000);
    PitchDetector detector(48000);
    CHECK_EQ(detector.readingEnd(), 0);
    CHECK(detector.feed({a.data(), 24000}).has_value());
    detector.reset();
    CHECK(!detector.feed({c.data(), 480}).has_value());
    const auto reading = detector.feed({c.data() + 480, 24000});
    CHECK(reading && std::abs(cents(*reading, 261.63)) < 0.1);
}

// A new pluck over the ringing of another is read as the new note, and never
// as anything between or an octave off.
void replucked()
{
    const double rate = 48000;
    auto samples = render(with(329.63, [](Sound&) {}), rate);
    const auto second = render(with(392, [](Sound& s) { s.gain = 0.9; }), rate);
    const std::size_t at = 24000;
    samples.resize(at + second.size());
    for (std::size_t i = 0; i < second.size(); ++i)
        samples[at + i] = samples[at + i] * 0.3f + second[i];
    const Readings r = listen(samples, rate, 256);
    for (const auto& [t, hz] : r.at) {
        if (!hz)
            continue;
        const double expected = t < 0.5 + 0.01 ? 329.63 : 392;
        if (!CHECK(std::abs(cents(*hz, expected)) < 50))
            std::printf("  at %.3f s: %.3f Hz\n", t, *hz);
    }
    CHECK(!r.at.empty() && r.at.back().second && std::abs(cents(*r.at.back().second, 392)) < 0.1);
}

// What a broken capture hands over: samples that are no number pass
// without poisoning what follows; a rate outside the range hears nothing.
void brokenInput()
{
    auto samples = render(with(440, [](Sound&) {}), 48000);
    samples[24000] = std::numeric_limits<float>::quiet_NaN();
    samples[24001] = std::numeric_limits<float>::infinity();
    const Readings r = listen(samples, 48000, 256);
    CHECK(!r.at.empty() && r.at.back().second && std::abs(cents(*r.at.back().second, 440)) < 0.1);
    for (const double rate : {0.0, -1.0, 4000.0, 384000.0, std::numeric_limits<double>::quiet_NaN()}) {
        tonewick::testing::Row row("rate " + std::to_string(rate));
        PitchDetector detector(rate);
        CHECK(!detector.feed(samples).has_value());
    }
}

// A tone file's pitch, as the targets are measured: one pitch where the
// tone holds it, and nothing where it wanders (a warbling recording), as no
// single target fits it.
void measured()
{
    struct Tone {
        const char* name;
        Sound sound;
        bool clear;
    };
    const auto twoSeconds = [](Sound& s) { s.seconds = 2; };
    const std::vector<Tone> tones{
        {"steady", with(261.63, twoSeconds), true},
        {"steady, faintly wavering",
         with(261.63,
              [&](Sound& s) {
                  twoSeconds(s);
                  s.bend = [](double t) { return 3 * std::sin(twoPi * t); };
              }),
         true},
        {"wandering 40 cents each way",
         with(261.63,
              [&](Sound& s) {
                  twoSeconds(s);
                  s.bend = [](double t) { return 40 * std::sin(twoPi * t); };
              }),
         false},
    };
    for (const Tone& tone : tones) {
        tonewick::testing::Row row(tone.name);
        const auto hz = tonewick::pitch::measurePitch(render(tone.sound, 44100), 44100);
        if (hz)
            std::printf("  %s: %.3f Hz\n", tone.name, *hz);
        CHECK_EQ(hz.has_value(), tone.clear);
        if (hz && tone.clear)
            CHECK(std::abs(cents(*hz, tone.sound.hz)) < 1);
    }
}

void nothingUntilTheFirstFeed()
{
    const std::size_t before = allocations;
    PitchDetector detector(48000);
    PitchDetector moved = std::move(detector);
    moved.reset();
    CHECK_EQ(allocations - before, std::size_t{0});
    CHECK_EQ(moved.readingEnd(), 0);
    const float one[1] = {0.5f};
    CHECK(!moved.feed(one).has_value());
    CHECK(allocations > before);
}

void strings()
{
    const auto targets = tonewick::strings::equalTempered();
    CHECK(std::abs(targets[0] - 440) < 1e-9);
    CHECK(std::abs(targets[1] - 329.6275569) < 1e-6);
    CHECK(std::abs(targets[2] - 261.6255653) < 1e-6);
    CHECK(std::abs(targets[3] - 391.9954360) < 1e-6);
    struct Row {
        double hz;
        int string;
        double cents;
    };
    for (const Row& r :
         std::vector<Row>{{440, 0, 0}, {445, 0, 19.56}, {196, 2, -499.98}, {300, 1, -163.05}, {290, 2, 178.26}}) {
        const auto n = tonewick::strings::nearest(r.hz, targets);
        CHECK_EQ(n.stringIndex, r.string);
        CHECK(std::abs(n.cents - r.cents) < 0.05);
    }
}

} // namespace

int main()
{
    return tonewick::testing::run({
        {"synthetic", synthetic},
        {"anyBlockSize", anyBlockSize},
        {"resetForgets", resetForgets},
        {"replucked", replucked},
        {"followed", followed},
        {"overRinging", overRinging},
        {"brokenInput", brokenInput},
        {"measured", measured},
        {"nothingUntilTheFirstFeed", nothingUntilTheFirstFeed},
        {"strings", strings},
    });
}
