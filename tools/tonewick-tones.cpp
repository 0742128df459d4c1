// Writes Tonewick's four reference tones (a.wav, e.wav, c.wav, g.wav).
//
// Each tone is a plucked string built additively from exactly harmonic,
// exponentially decaying partials, so the fundamental sits on its nominal
// frequency by construction; there is no delay line to detune. The strings
// are made equally loud by giving each the same RMS over its first half
// second, with every tone's peak at -3 dBFS: a tone's ring time is the knob
// that trades peak against body. Everything is computed from fixed numbers,
// so every run writes the same bytes.

#include "Bytes.h"
#include "Strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr int sampleCount = 2 * sampleRate; // 2 s
constexpr double attackSeconds = 0.004;     // long enough not to click
constexpr double fadeStart = 1.1;           // tail fade to true silence
constexpr double fadeEnd = 1.95;
constexpr double peakDbfs = -3.0;
constexpr double loudnessSeconds = 0.5;      // RMS window from the start
constexpr double loudnessBelowPeakDb = 10.0; // that RMS, relative to peak
constexpr double pluckPoint = 0.18;          // fraction of the string length
constexpr double brightnessHz = 2500.0;      // gentle roll-off of the pluck
constexpr double highDamping = 0.5e-6;       // extra decay rate per Hz^2
constexpr double highestPartialHz = 8000.0;
constexpr double minA4 = 415.0;
constexpr double maxA4 = 466.0;

using tonewick::strings::kSemitonesFromA4;
using tonewick::strings::kToneFiles;
// The 4th string's index: G4, re-entrant; G3 with --low-g.
constexpr int kStringG = 3;

double envelope(double t)
{
    double gain = 1.0;
    if (t < attackSeconds)
        gain = 0.5 - 0.5 * std::cos(std::numbers::pi * t / attackSeconds);
    if (t >= fadeEnd)
        return 0.0;
    if (t > fadeStart)
        gain *= 0.5 + 0.5 * std::cos(std::numbers::pi * (t - fadeStart) / (fadeEnd - fadeStart));
    return gain;
}

// The string's sound without the common decay of its fundamental: partials of a
// string plucked at pluckPoint, the higher ones dying faster.
std::vector<double> pluckBody(double f0)
{
    std::vector<double> body(sampleCount, 0.0);
    for (int k = 1; k * f0 < highestPartialHz; ++k) {
        const double f = k * f0;
        const double amplitude = std::sin(k * std::numbers::pi * pluckPoint) / k
            / std::sqrt(1.0 + (f / brightnessHz) * (f / brightnessHz));
        const double damping = highDamping * f * f;
        for (int n = 0; n < sampleCount; ++n) {
            const double t = double(n) / sampleRate;
            // The phase is reduced in whole cycles first so it keeps its
            // precision late in the tone.
            const double cycles = f * n / sampleRate;
            const double phase = 2.0 * std::numbers::pi * (cycles - std::floor(cycles));
            body[n] += amplitude * std::exp(-damping * t) * std::cos(phase);
        }
    }
    for (int n = 0; n < sampleCount; ++n)
        body[n] *= envelope(double(n) / sampleRate);
    return body;
}

struct Shaped {
    std::vector<double> samples;
    double peak;
    double rms; // over the loudness window
};

Shaped ring(const std::vector<double>& body, double ringSeconds)
{
    Shaped s{std::vector<double>(body.size()), 0.0, 0.0};
    const int window = int(loudnessSeconds * sampleRate);
    double sum = 0.0;
    for (std::size_t n = 0; n < body.size(); ++n) {
        const double v = body[n] * std::exp(-double(n) / sampleRate / ringSeconds);
        s.samples[n] = v;
        s.peak = std::max(s.peak, std::abs(v));
        if (int(n) < window)
            sum += v * v;
    }
    s.rms = std::sqrt(sum / window);
    return s;
}

// Finds the ring time that puts the loudness window's RMS loudnessBelowPeakDb
// under the peak, then scales the peak to peakDbfs.
std::vector<std::int16_t> pluck(double f0)
{
    const std::vector<double> body = pluckBody(f0);
    const double wanted = std::pow(10.0, -loudnessBelowPeakDb / 20.0);
    double shortRing = 0.05, longRing = 20.0; // RMS/peak grows with ring time
    for (int i = 0; i < 60; ++i) {
        const double mid = std::sqrt(shortRing * longRing);
        const Shaped s = ring(body, mid);
        (s.rms / s.peak < wanted ? shortRing : longRing) = mid;
    }
    const Shaped s = ring(body, std::sqrt(shortRing * longRing));
    const double scale = 32768.0 * std::pow(10.0, peakDbfs / 20.0) / s.peak;
    std::vector<std::int16_t> pcm(s.samples.size());
    for (std::size_t n = 0; n < pcm.size(); ++n)
        pcm[n] = std::int16_t(std::lround(s.samples[n] * scale));
    return pcm;
}

// RIFF WAVE, 16-bit PCM, mono: the one format every player reads.
std::string wave(const std::vector<std::int16_t>& pcm)
{
    const std::uint32_t dataBytes = std::uint32_t(pcm.size() * 2);
    const auto header = tonewick::bytes::pcmWaveHeader(sampleRate, 1, 16, dataBytes);
    std::string out(header.begin(), header.end());
    for (std::int16_t v : pcm)
        tonewick::bytes::appendLe(out, std::uint16_t(v), 2);
    return out;
}

void usage(std::ostream& out)
{
    out << "Usage: tonewick-tones [options] [FOLDER]\n"
           "Writes Tonewick's reference tones a.wav, e.wav, c.wav and g.wav (A4, E4, C4, G4;\n"
           "equal temperament) into FOLDER, or into the current folder.\n"
           "\n"
           "  -o, --output FOLDER  the folder to write into (it must exist)\n"
           "  --a4 HZ              concert pitch of A4, 415 to 466 (default 440)\n"
           "  --low-g              the 4th string an octave lower (G3)\n"
           "  -h, --help           show this help\n";
}

int fail(const std::string& message)
{
    std::cerr << "tonewick-tones: " << message << "\n"
              << "Try 'tonewick-tones --help'.\n";
    return 2;
}

std::optional<double> parseHz(std::string_view text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    double a4 = 440.0;
    bool lowG = false;
    std::optional<std::string> folder;

    auto setFolder = [&](const std::string& value) -> bool {
        if (folder)
            return false;
        folder = value;
        return true;
    };

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const std::string& name) -> std::optional<std::string> {
            const std::string prefix = name + "=";
            if (arg.rfind(prefix, 0) == 0)
                return arg.substr(prefix.size());
            if (i + 1 < argc)
                return std::string(argv[++i]);
            return std::nullopt;
        };
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        } else if (arg == "--low-g") {
            lowG = true;
        } else if (arg == "--a4" || arg.rfind("--a4=", 0) == 0) {
            const auto text = value("--a4");
            if (!text)
                return fail("--a4 needs a frequency in Hz");
            const auto hz = parseHz(*text);
            if (!hz)
                return fail("--a4: '" + *text + "' is not a number");
            if (*hz < minA4 || *hz > maxA4)
                return fail("--a4: " + *text + " Hz is outside 415 to 466 Hz");
            a4 = *hz;
        } else if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            const auto text = value("--output");
            if (!text)
                return fail(arg + " needs a folder");
            if (!setFolder(*text))
                return fail("more than one output folder given");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option '" + arg + "'");
        } else if (!setFolder(arg)) {
            return fail("more than one output folder given");
        }
    }

    const std::filesystem::path dir = folder.value_or(".");
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error))
        return fail("'" + dir.string() + "' is not a folder");

    // All four tones are made and written before any takes its real name, so
    // a full disk or a bad folder leaves the old tones as they were.
    std::vector<std::filesystem::path> written;
    auto cleanUp = [&] {
        std::error_code ignored;
        for (const auto& p : written)
            std::filesystem::remove(p, ignored);
    };
    for (int i = 0; i < tonewick::strings::kCount; ++i) {
        const int semitones = kSemitonesFromA4[i] - (lowG && i == kStringG ? 12 : 0);
        const double f0 = a4 * std::pow(2.0, semitones / 12.0);
        const std::string bytes = wave(pluck(f0));
        const std::filesystem::path temp = dir / (std::string(".") + kToneFiles[i] + ".part");
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            written.push_back(temp);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            cleanUp();
            return fail("cannot write into '" + dir.string() + "'");
        }
    }
    for (std::size_t i = 0; i < kToneFiles.size(); ++i) {
        std::filesystem::rename(written[i], dir / kToneFiles[i], error);
        if (error) {
            const std::string why = error.message();
            cleanUp();
            return fail("cannot write " + (dir / kToneFiles[i]).string() + ": " + why);
        }
    }
    return 0;
}
