// The pitch detector beside aubio's aubiopitch (mcomb, yinfft) where a
// tuner is hardest to trust: quiet and decaying plucks in a room's noise
// (how long each follows the string), and a new string plucked over a
// ringing one (how soon the new one is read, and whether the old one is
// read after it). Each pluck is rendered alone and judged against its own
// render over the stretch a reading used.
//
//   bench-follow WORK FILE...
//
// FILEs are long plucks (48 kHz), named p<program>-n<note>-...; WORK a
// scratch folder for the mixes written for aubio. Prints a Markdown table on
// stdout, the details on stderr.

#include "PitchBench.h"
#include "PitchDetector.h"
#include "Reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tonewick::pitch;
using namespace tonewick::bench;

namespace {

constexpr double kRate = 48000;
const char* const kMethods[] = {"tonewick", "aubio mcomb", "aubio yinfft"};

struct Pluck {
    std::string name, kind;
    int program = 0, note = 0;
    std::vector<float> x;
    double onset = 0; // seconds
    double note_hz = 0;
};

double onsetOf(const std::vector<float>& x)
{
    float peak = 0;
    for (const float v : x)
        peak = std::max(peak, std::abs(v));
    return static_cast<double>(std::find_if(x.begin(), x.end(), [&](float v) { return std::abs(v) > 0.05f * peak; })
                               - x.begin())
        / kRate;
}

double rmsOf(const std::vector<float>& x, double from, double to)
{
    const auto a = static_cast<std::size_t>(std::max(0.0, from * kRate));
    const auto b = std::min(x.size(), static_cast<std::size_t>(to * kRate));
    double e = 0;
    for (std::size_t i = a; i < b; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return b > a ? std::sqrt(e / (b - a)) : 0;
}

// A method's readings of x, as 16-bit audio: ours in process in blocks of
// 256 frames, as captured live; aubio's from the file, as bench-pitch runs it.
std::vector<Reading> readingsBy(const std::string& method, const std::vector<float>& x, const std::string& path)
{
    std::vector<Reading> readings;
    if (method == "tonewick") {
        std::vector<float> q(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            q[i] = quantised(x[i]) / 32768.0f;
        PitchDetector d(kRate);
        std::int64_t last = 0;
        for (std::size_t at = 0; at < q.size(); at += 256) {
            const auto hz = d.feed(std::span<const float>(q).subspan(at, std::min<std::size_t>(256, q.size() - at)));
            if (d.readingEnd() != last) {
                last = d.readingEnd();
                readings.push_back({last / kRate, hz, d.readingStart() / kRate});
            }
        }
        return readings;
    }
    save(path, x, kRate);
    const std::string how = method.substr(method.find(' ') + 1);
    readings = readingsOf("aubiopitch -i '" + path + "' -p " + how + " -B 2048 -H 256 -s -70", 256 / kRate, 1);
    for (Reading& r : readings)
        r.start = r.end - 2048 / kRate;
    return readings;
}

// Pink noise (Paul Kellet's filter) at the given RMS, high-passed at 150 Hz
// as a laptop's microphone does.
std::vector<float> roomNoise(std::size_t n, double rms, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::vector<double> y(n);
    double b0 = 0, b1 = 0, b2 = 0, hpIn = 0, hpOut = 0;
    const double a = std::exp(-2 * 3.14159265358979 * 150 / kRate);
    double energy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = normal(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        const double pink = b0 + b1 + b2 + w * 0.1848;
        hpOut = a * (hpOut + pink - hpIn);
        hpIn = pink;
        y[i] = hpOut;
        energy += hpOut * hpOut;
    }
    const double scale = rms / std::sqrt(energy / static_cast<double>(n));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(y[i] * scale);
    return out;
}

struct Follow {
    std::vector<double> share, errors, first, seconds, past;
    int wrong = 0, judged = 0, alone = 0;
};

struct Over {
    std::vector<double> firstRight; // seconds after the new onset, or infinity
    int oldRead = 0, wrong = 0, judged = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-follow WORK FILE...\n");
        return 2;
    }
    const std::string work = argv[1];
    std::vector<Pluck> plucks, others;
    for (int i = 2; i < argc; ++i) {
        Pluck p;
        const std::string path = argv[i];
        p.name = path.substr(path.rfind('/') + 1);
        // p<program>-n<note>-long, or far-, short-, peg- or room- before it;
        // far and peg ones say their bend (-c<cents>).
        const std::size_t at = p.name.rfind("p", p.name.find("-n"));
        const std::string bare = p.name.substr(at);
        p.kind = p.name.substr(0, at);
        int bend = 0;
        std::sscanf(bare.c_str(), "p%d-n%d-c%d", &p.program, &p.note, &bend);
        const auto sound = load(path);
        p.x = sound.samples;
        p.onset = onsetOf(p.x);
        p.note_hz = 440 * std::exp2((p.note - 69) / 12.0 + bend / 1200.0);
        const auto from = static_cast<std::size_t>((p.onset + (p.kind == "short-" ? 0.05 : 0.3)) * kRate);
        const auto length = std::min(static_cast<std::size_t>(kRate), p.x.size() - from);
        p.note_hz = reference::spectral(std::span<const float>(p.x).subspan(from, length), kRate, p.note_hz);
        (p.kind.empty() ? plucks : others).push_back(std::move(p));
    }

    // Quiet and decaying plucks: 1 s of the room before the pluck, whose
    // level over the first 100 ms stands 30, 20 or 12 dB over the noise; and a
    // pluck peaking at -55 dBFS in a silent room (a good microphone's own
    // white noise at -90 dBFS).
    // The span the reference can measure runs from the onset to where the
    // pluck, over 100 ms, stands less than 10 dB over the noise.
    std::map<std::string, Follow> follow;
    std::map<std::string, std::vector<double>> spans;
    const double noiseRms = std::pow(10, -70 / 20.0);
    int index = 0;
    for (const Pluck& p : plucks) {
        for (const double over : {30.0, 20.0, 12.0, -1.0}) {
            ++index;
            // And 1 s of the room alone after the render ends: a string gone
            // is not read on in the noise.
            const double lead = 1.0, tail = 1.0;
            std::vector<float> clean(static_cast<std::size_t>(lead * kRate), 0.0f);
            clean.insert(clean.end(), p.x.begin(), p.x.end());
            const double gone = clean.size() / kRate;
            clean.resize(clean.size() + static_cast<std::size_t>(tail * kRate), 0.0f);
            const double onset = p.onset + lead;
            double gain, floorRms;
            std::vector<float> noise;
            if (over > 0) {
                gain = noiseRms * std::pow(10, over / 20) / rmsOf(p.x, p.onset, p.onset + 0.1);
                floorRms = noiseRms;
                noise = roomNoise(clean.size(), noiseRms, index);
            } else {
                float peak = 0;
                for (const float v : p.x)
                    peak = std::max(peak, std::abs(v));
                gain = std::pow(10, -55 / 20.0) / peak;
                floorRms = std::pow(10, -90 / 20.0);
                std::mt19937 random(index);
                std::normal_distribution<double> normal;
                noise.resize(clean.size());
                for (float& v : noise)
                    v = static_cast<float>(floorRms * normal(random));
            }
            for (float& v : clean)
                v = static_cast<float>(v * gain);
            std::vector<float> mix(clean.size());
            for (std::size_t i = 0; i < mix.size(); ++i)
                mix[i] = clean[i] + noise[i];
            double spanEnd = onset;
            for (double t = onset; t + 0.05 < clean.size() / kRate; t += 0.01)
                if (rmsOf(clean, t - 0.05, t + 0.05) > floorRms * std::pow(10, 10 / 20.0))
                    spanEnd = t;
            const auto band = reference::bandPassed(clean, kRate, p.note_hz);
            spans[over > 0 ? std::to_string(static_cast<int>(over)) + " dB over the noise"
                           : "-55 dBFS peak, no room noise"]
                .push_back(spanEnd - onset);
            const std::string label = over > 0 ? std::to_string(static_cast<int>(over)) + " dB over the noise"
                                               : "-55 dBFS peak, no room noise";
            if (std::getenv("BENCH_KEEP"))
                save(work + "/quiet-" + std::to_string(static_cast<int>(over)) + "-" + p.name, mix, kRate);
            for (const std::string method : kMethods) {
                const auto readings = readingsBy(method, mix, work + "/quiet.wav");
                Follow& f = follow[method + "|" + label];
                int live = 0, hops = 0;
                double first = INFINITY, seconds = 0;
                for (std::size_t k = 0; k < readings.size(); ++k) {
                    const Reading& r = readings[k];
                    const double after = r.end - onset;
                    // Over the room alone, before the pluck or after it (a
                    // reading's newest 120 ms and a hop past its end).
                    if (r.hz && (r.end < onset || r.end > gone + 0.15)) {
                        ++f.alone;
                        std::fprintf(stderr, "%-12s quiet %s %s: a reading on the noise alone at %.3f s: %.3f Hz\n",
                                     method.c_str(), label.c_str(), p.name.c_str(), r.end, *r.hz);
                    }
                    // The render's release, whose reference is no pitch, is
                    // not judged.
                    if (after < 0 || r.end > gone - 0.1)
                        continue;
                    const auto to = static_cast<std::size_t>(r.end * kRate);
                    const auto from = static_cast<std::size_t>(std::max(onset, r.start) * kRate);
                    const auto truth = reference::crossingsIn(band, kRate, from, to);
                    const bool inSpan = r.end <= spanEnd;
                    const bool right = r.hz && truth && std::abs(cents(*r.hz, *truth)) <= 10;
                    if (inSpan) {
                        ++hops;
                        live += right;
                    }
                    if (right)
                        first = std::min(first, after);
                    if (right && after >= 0.05 && k + 1 < readings.size())
                        seconds += readings[k + 1].end - r.end;
                    // Past the span, where the two references agree within
                    // 0.3 cent: the pitch can be known there.
                    if (right && !inSpan) {
                        const auto spectral = reference::spectral(
                            std::span<const float>(clean).subspan(from, to - from), kRate, *truth);
                        if (std::abs(cents(spectral, *truth)) <= 0.3)
                            f.past.push_back(std::abs(cents(*r.hz, *truth)));
                    }
                    if (r.hz && after >= 0.05 && truth) {
                        ++f.judged;
                        if (!right) {
                            ++f.wrong;
                            std::fprintf(stderr, "%-12s quiet %s %s: wrong at %.3f s: %.3f Hz for %.3f\n",
                                         method.c_str(), label.c_str(), p.name.c_str(), after, *r.hz, *truth);
                        }
                        if (inSpan)
                            f.errors.push_back(std::abs(cents(*r.hz, *truth)));
                    }
                }
                f.share.push_back(hops ? static_cast<double>(live) / hops : 1);
                f.first.push_back(first);
                f.seconds.push_back(seconds);
                std::fprintf(stderr, "%-12s quiet %-16s %-28s span %.2f s, live %.0f %%, %.2f s read right\n",
                             method.c_str(), label.c_str(), p.name.c_str(), spanEnd - onset, 100.0 * f.share.back(),
                             seconds);
            }
        }
    }

    // A new string over a ringing one: every pair of the four strings on each
    // instrument, the second 0.6 to 1 s after the first, as loud as rendered
    // and 6 dB down. The new pluck alone is its own reference; a reading of
    // the old string is one nearer it than the new, after the new onset.
    std::map<std::string, Over> over;
    int pair = 0;
    for (const Pluck& a : plucks) {
        for (const Pluck& b : plucks) {
            if (&a == &b || a.program != b.program || a.note < 60 || b.note < 60)
                continue;
            for (const double down : {0.0, 6.0}) {
                const double delay = 0.6 + 0.1 * (pair++ % 5);
                const auto shift = static_cast<std::size_t>((a.onset + delay - b.onset) * kRate);
                std::vector<float> alone(std::max(a.x.size(), shift + b.x.size()), 0.0f);
                const double gain = std::pow(10, -down / 20);
                for (std::size_t i = 0; i < b.x.size(); ++i)
                    alone[shift + i] = static_cast<float>(b.x[i] * gain);
                std::vector<float> mix = alone;
                for (std::size_t i = 0; i < a.x.size(); ++i)
                    mix[i] += a.x[i];
                const double onset = a.onset + delay;
                const auto band = reference::bandPassed(alone, kRate, b.note_hz);
                const std::string label = down > 0 ? "6 dB down" : "as loud";
                for (const std::string method : kMethods) {
                    const auto readings = readingsBy(method, mix, work + "/over.wav");
                    Over& o = over[method + "|" + label];
                    std::optional<double> first;
                    for (const Reading& r : readings) {
                        const double after = r.end - onset;
                        // A reading that ends within a hop of the onset has
                        // heard too little of it to know.
                        if (after < 0.01 || !r.hz)
                            continue;
                        const bool old = std::abs(cents(*r.hz, a.note_hz)) < std::abs(cents(*r.hz, b.note_hz));
                        if (old) {
                            ++o.oldRead;
                            std::fprintf(stderr, "%-12s over %s %s then %s: the old string at %.3f s: %.3f Hz\n",
                                         method.c_str(), label.c_str(), a.name.c_str(), b.name.c_str(), after, *r.hz);
                        }
                        const auto to = static_cast<std::size_t>(r.end * kRate);
                        const auto from = static_cast<std::size_t>(std::max(onset, r.start) * kRate);
                        const auto truth = reference::crossingsIn(band, kRate, from, to);
                        if (!truth)
                            continue;
                        if (after >= 0.05) {
                            ++o.judged;
                            if (std::abs(cents(*r.hz, *truth)) > 10) {
                                ++o.wrong;
                                std::fprintf(stderr, "%-12s over %s %s then %s: wrong at %.3f s: %.3f Hz for %.3f\n",
                                             method.c_str(), label.c_str(), a.name.c_str(), b.name.c_str(), after,
                                             *r.hz, *truth);
                            }
                        }
                        if (!first && std::abs(cents(*r.hz, *truth)) <= 1)
                            first = after;
                    }
                    o.firstRight.push_back(first.value_or(INFINITY));
                    std::fprintf(stderr, "%-12s over %-9s %-28s then %-28s within 1 cent after %6.0f ms\n",
                                 method.c_str(), label.c_str(), a.name.c_str(), b.name.c_str(),
                                 first.value_or(INFINITY) * 1000);
                }
            }
        }
    }

    // Far off, short, a peg turned, and in a room (reverb, then pink noise 15 dB under
    // the pluck's first 100 ms): errors against the dry pluck over the
    // stretch each reading used, from 50 ms after the onset to 1.5 s or the
    // note's end; the share of that time read within 10 cents.
    struct Other {
        std::vector<double> errors, share;
        int wrong = 0, judged = 0;
    };
    std::map<std::string, Other> other;
    for (const Pluck& p : others) {
        std::vector<float> mix = p.x;
        const Pluck* dry = &p;
        if (p.kind == "room-") {
            const auto same = std::find_if(plucks.begin(), plucks.end(),
                                           [&](const Pluck& q) { return "room-" + q.name == p.name; });
            if (same == plucks.end())
                continue;
            dry = &*same;
            const double level = rmsOf(dry->x, dry->onset, dry->onset + 0.1) * std::pow(10, -15 / 20.0);
            const auto noise = roomNoise(mix.size(), level, static_cast<unsigned>(mix.size()));
            for (std::size_t i = 0; i < mix.size(); ++i)
                mix[i] += noise[i];
        }
        const double onset = dry->onset;
        const double end = std::min(onset + (p.kind == "peg-" ? 2.5 : 1.5),
                                    p.kind == "short-" ? onset + 0.3 : mix.size() / kRate);
        const auto band = reference::bandPassed(dry->x, kRate, dry->note_hz);
        const std::string label = p.kind.substr(0, p.kind.size() - 1);
        for (const std::string method : kMethods) {
            Other& o = other[method + "|" + label];
            int live = 0, hops = 0;
            for (const Reading& r : readingsBy(method, mix, work + "/other.wav")) {
                const double after = r.end - onset;
                if (after < 0.05 || r.end > end)
                    continue;
                const auto to = static_cast<std::size_t>(r.end * kRate);
                const auto from = static_cast<std::size_t>(std::max(onset, r.start) * kRate);
                const auto truth = reference::crossingsIn(band, kRate, from, to);
                if (!truth)
                    continue;
                ++hops;
                if (!r.hz)
                    continue;
                const double error = std::abs(cents(*r.hz, *truth));
                ++o.judged;
                live += error <= 10;
                if (error > 10) {
                    ++o.wrong;
                    std::fprintf(stderr, "%-12s %s %s: wrong at %.3f s: %.3f Hz for %.3f\n", method.c_str(),
                                 label.c_str(), p.name.c_str(), after, *r.hz, *truth);
                }
                o.errors.push_back(error);
            }
            o.share.push_back(hops ? static_cast<double>(live) / hops : 1);
        }
    }

    std::printf("Quiet and decaying plucks (%zu plucks, 4 s, each four ways), in pink noise at -70 dBFS (or a "
                "microphone's own noise at -90 dBFS), then 1 s of that noise alone: share of "
                "the span the reference can measure (10 dB over the noise) read within 10 cents (median, worst); "
                "seconds read within 10 cents after the onset, past the span too (median); |error| against the "
                "pluck alone over the same stretch, in the span, and past it where the two references agree within "
                "0.3 cent; wrong: off by more than 10 cents after 50 ms; readings on the noise alone, before the "
                "pluck or after its render ends.\n\n",
                plucks.size());
    std::printf("| method | pluck | span, median | live, median | worst | first reading, median | read right | "
                "\\|error\\| median | 95th | past the span: median | 95th | within 1 cent | wrong | on the noise "
                "|\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string label :
         {"30 dB over the noise", "20 dB over the noise", "12 dB over the noise", "-55 dBFS peak, no room noise"})
        for (const std::string method : kMethods) {
            const Follow& f = follow[method + "|" + label];
            const auto within = std::count_if(f.past.begin(), f.past.end(), [](double e) { return e <= 1; });
            std::printf("| %s | %s | %.2f s | %.0f %% | %.0f %% | %.0f ms | %.2f s | %.3f cent | %.3f cent | %.3f cent "
                        "| %.3f cent | %.1f %% | %d of %d | %d |\n",
                        method.c_str(), label.c_str(), percentile(spans[label], 0.5), 100 * percentile(f.share, 0.5),
                        100 * percentile(f.share, 0), 1000 * percentile(f.first, 0.5), percentile(f.seconds, 0.5),
                        percentile(f.errors, 0.5), percentile(f.errors, 0.95), percentile(f.past, 0.5),
                        percentile(f.past, 0.95), f.past.empty() ? 100.0 : 100.0 * within / f.past.size(), f.wrong,
                        f.judged, f.alone);
        }
    std::printf("\nA new string over a ringing one (%zu pairs each way): the first reading within 1 cent of the new "
                "pluck alone after its onset; readings of the old string after it; wrong: off the new by more than "
                "10 cents after 50 ms.\n\n",
                over.empty() ? std::size_t{0} : over.begin()->second.firstRight.size());
    std::printf("| method | new string | within 1 cent after, median | 90th | never | old string read | wrong "
                "|\n|---|---|---|---|---|---|---|\n");
    for (const std::string label : {"as loud", "6 dB down"})
        for (const std::string method : kMethods) {
            const Over& o = over[method + "|" + label];
            const double median = percentile(o.firstRight, 0.5), ninetieth = percentile(o.firstRight, 0.9);
            const auto ms = [](double s) {
                return std::isfinite(s) ? std::to_string(std::lround(s * 1000)) + " ms" : std::string("never");
            };
            const auto never = std::count_if(o.firstRight.begin(), o.firstRight.end(),
                                             [](double s) { return !std::isfinite(s); });
            std::printf("| %s | %s | %s | %s | %td | %d | %d of %d |\n", method.c_str(), label.c_str(),
                        ms(median).c_str(), ms(ninetieth).c_str(), never, o.oldRead, o.wrong, o.judged);
        }
    std::printf("\nFar off (150 to 500 cents flat, 80 to 200 sharp), short notes (released 0.3 s after the onset), "
                "a peg turned as the string rings (30 or 40 cents up over 2 s, to 2.5 s after the onset) and in a room "
                "(reverb 40, pink noise 15 dB under): |error| against the dry pluck over the same stretch, "
                "from 50 ms after the onset to 1.5 s or the note's end; the share of that time read within 10 "
                "cents.\n\n");
    std::printf(
        "| method | condition | \\|error\\| median | 95th | read, median | wrong |\n|---|---|---|---|---|---|\n");
    for (const std::string label : {"far", "short", "peg", "room"})
        for (const std::string method : kMethods) {
            const Other& o = other[method + "|" + label];
            std::printf("| %s | %s | %.3f cent | %.3f cent | %.0f %% | %d of %d |\n", method.c_str(), label.c_str(),
                        percentile(o.errors, 0.5), percentile(o.errors, 0.95), 100 * percentile(o.share, 0.5), o.wrong,
                        o.judged);
        }
    return 0;
}
