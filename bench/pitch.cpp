// The pitch detector beside aubio's aubiopitch (mcomb, yinfft), on the same
// files in the same run: accuracy against two offline references over the
// stretch each method heard, time to within a cent, wrong readings with
// noise and hum added, readings on noise, hum and silence alone, and CPU.
//
//   bench-pitch WORK TONEWICK_PITCH FILE...
//
// WORK is a scratch folder for the variants written for aubio. Prints a
// Markdown table on stdout, the details on stderr.

#include "PitchBench.h"
#include "PitchDetector.h"
#include "Reference.h"
#include "Strings.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tonewick::pitch;
using namespace tonewick::bench;
using namespace tonewick::strings;

namespace {

// The name does three jobs: "tonewick" selects the in-process detector, the part after the first
// space is handed to aubiopitch as its method, and the whole string is the key into the tallies.
// The window length only matters for readings that carry no start time of their own.
struct Method {
    std::string name;
    double window; // seconds of audio a reading uses
};

// What is worked out once from a file's clean sound and then used to judge every variant of it, so
// readings on the noisy and hummed copies are still held against the undisturbed tone.
struct File {
    std::string path, name;
    tonewick::wav::MonoSound sound;
    double onset = 0;
    double note = 0; // roughly, for the references' search
    double rms = 0;  // over the steady part
    std::vector<double> band;
    // Index into targets of the one nearest to note; a reading that lands on another index counts
    // as wrong.
    int string = 0;
    Targets targets{};
};

// One method's results summed over all files. Errors are absolute and in cents. A missing steady
// reading, or a file that does not end within a cent, is stored as INFINITY, so it drags the
// percentiles up instead of dropping out of them.
struct Tally {
    std::vector<double> errorsCrossings, errorsSpectral, toWithinCent;
    int wrong[3] = {}; // clean, noise, hum
    int judged[3] = {};
    int aloneReadings = 0; // on silence, noise and hum alone
    // Seconds, both from the clean variant alone, so that their ratio compares like with like.
    double cpu = 0, audio = 0;
};

} // namespace

// The stages depend on each other's order. Loading derives the references and levels of every
// file; the variant runs write the clean copies that the process timing near the end reads back;
// the runs on noise, hum and silence alone need the mean level of all files. The table is printed
// last, from the finished tallies.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench-pitch WORK TONEWICK_PITCH FILE...\n");
        return 2;
    }
    const std::string work = argv[1], pitchCommand = argv[2];
    const double rate48 = 48000;

    // aubio as measured in docs: a 2048-sample window, a 256 hop, its
    // silence gate lowered so that it reads the whole pluck. Its time is the
    // start of the hop whose end closes the window.
    std::vector<Method> methods{{"tonewick", 0.12}, {"aubio mcomb", 2048 / rate48}, {"aubio yinfft", 2048 / rate48}};
    // BENCH_NO_PEERS: ours alone, for a quick look while tuning.
    if (std::getenv("BENCH_NO_PEERS"))
        methods.resize(1);
    std::map<std::string, Tally> tallies;

    std::vector<File> files;
    for (int i = 3; i < argc; ++i) {
        File f;
        f.path = argv[i];
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept as
        // the name.
        f.name = f.path.substr(f.path.rfind('/') + 1);
        f.sound = load(f.path);
        const auto& x = f.sound.samples;
        float peak = 0;
        for (const float v : x)
            peak = std::max(peak, std::abs(v));
        // The onset is the first sample above 5 % of the file's peak, in seconds: with a peak of
        // 0.8 the first sample beyond 0.04, so faint noise before the pluck is passed over.
        f.onset = static_cast<double>(
                      std::find_if(x.begin(), x.end(), [&](float v) { return std::abs(v) > 0.05f * peak; }) - x.begin())
            / f.sound.rate;
        // The steady part is one second long and starts 0.3 s after the onset, the same point from
        // which errors are counted below. The file has to last at least 1.3 s past its onset, as
        // the span is taken by pointer and length.
        const std::size_t from = static_cast<std::size_t>((f.onset + 0.3) * f.sound.rate);
        const std::size_t length = static_cast<std::size_t>(1.0 * f.sound.rate);
        const std::span<const float> steady(x.data() + from, length);
        double energy = 0;
        for (const float v : steady)
            energy += v * v;
        f.rms = std::sqrt(energy / length);
        // The nearest note, then its pitch.
        double guess = 0;
        {
            PitchDetector d(f.sound.rate);
            std::vector<double> r;
            // The last block is cut to what is left: 1000 samples are fed as 256, 256, 256 and
            // 232.
            for (std::size_t at = 0; at < x.size(); at += 256)
                if (const auto hz = d.feed(
                        std::span<const float>(x).subspan(at, std::min<std::size_t>(256, x.size() - at))))
                    r.push_back(*hz);
            // The median keeps a few stray readings, such as those from the attack, from moving
            // the guess. It only tells the spectral reference where to look.
            guess = percentile(r, 0.5);
        }
        f.note = reference::spectral(steady, f.sound.rate, guess);
        // Filtered over the whole sound, not just the steady part, because it is indexed below by
        // positions counted from the start of the file.
        f.band = reference::bandPassed(x, f.sound.rate, f.note);
        f.targets = equalTempered();
        // Halving lowers that target by an octave. This has to come before nearest(), or a low
        // note would be matched against the higher pitch.
        if (f.note < 230)
            f.targets[3] /= 2; // the low G
        f.string = nearest(f.note, f.targets).stringIndex;
        files.push_back(std::move(f));
    }

    // The variants: as rendered, white noise 20 dB under the pluck, 50 and
    // 60 Hz hum 30 dB under it (alternate files).
    const auto variant = [&](const File& f, int kind, int index) {
        // Works on a copy, so the clean samples in f stay intact for the references; kind 0
        // returns that copy unchanged.
        std::vector<float> x = f.sound.samples;
        // Seeded with the file's index, so a file gets the same noise in every run.
        std::mt19937 random(index);
        std::normal_distribution<double> normal;
        const double humHz = index % 2 ? 60 : 50;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = i / f.sound.rate;
            // A factor of 0.1 in amplitude is 20 dB down, since 20 * log10(0.1) = -20.
            if (kind == 1)
                x[i] += static_cast<float>(0.1 * f.rms * normal(random));
            // 0.0316 is 30 dB down. A sine's RMS is its amplitude divided by the square root of 2,
            // so that factor brings the hum's RMS, not its peak, to the wanted level.
            if (kind == 2)
                x[i] += static_cast<float>(0.0316 * f.rms * std::sqrt(2.0)
                                           * std::sin(2 * std::numbers::pi * humHz * t));
        }
        return x;
    };

    // Cents between the two references, gathered only during tonewick's clean pass so that a
    // stretch is not entered again for each further method.
    std::vector<double> agreement;
    // The position here is the kind passed to variant() and the index into wrong and judged. The
    // words also prefix the written files, and "clean-" is spelled out again where the process is
    // timed.
    const char* kinds[] = {"clean", "noise", "hum"};
    for (std::size_t index = 0; index < files.size(); ++index) {
        const File& f = files[index];
        const double rate = f.sound.rate;
        for (int kind = 0; kind < 3; ++kind) {
            const std::vector<float> x = variant(f, kind, static_cast<int>(index));
            const std::string path = work + "/" + kinds[kind] + "-" + f.name;
            save(path, x, rate);
            for (const Method& m : methods) {
                Tally& tally = tallies[m.name];
                std::vector<Reading> readings;
                if (m.name == "tonewick") {
                    // In process, in blocks of 256 frames as captured live.
                    PitchDetector d(rate);
                    const double before = ownCpuSeconds();
                    std::int64_t last = 0;
                    for (std::size_t at = 0; at < x.size(); at += 256) {
                        const auto hz = d.feed(
                            std::span<const float>(x).subspan(at, std::min<std::size_t>(256, x.size() - at)));
                        // A changed end position marks a new reading, even one without a pitch.
                        // Testing hz instead would lose the empty ones, which count as judged and
                        // break a run of readings within a cent.
                        if (d.readingEnd() != last) {
                            last = d.readingEnd();
                            readings.push_back({last / rate, hz, d.readingStart() / rate});
                        }
                    }
                    if (kind == 0) {
                        tally.cpu += ownCpuSeconds() - before;
                        tally.audio += x.size() / rate;
                    }
                } else {
                    // "aubio mcomb" becomes "mcomb".
                    const std::string how = m.name.substr(m.name.find(' ') + 1);
                    const double before = childCpuSeconds();
                    // The hop passed along, 5.33 ms at 48 kHz, makes up for aubio stamping a
                    // reading with the start of the hop that closes its window.
                    readings = readingsOf("aubiopitch -i '" + path + "' -p " + how + " -B 2048 -H 256 -s -70",
                                          256 / rate, 1);
                    if (kind == 0) {
                        tally.cpu += childCpuSeconds() - before;
                        tally.audio += x.size() / rate;
                    }
                }
                // Time after the onset from which every later judged reading stayed within a cent.
                // Readings within a cent at 0.12 s, off at 0.20 s and within again from 0.26 s on
                // give 0.26, not 0.12.
                std::optional<double> sureFrom;
                for (const Reading& r : readings) {
                    const double after = r.end - f.onset;
                    if (after < 0.05 || after > 1.5)
                        continue;
                    const auto to = static_cast<std::size_t>(r.end * rate);
                    // A negative start means the method gave none, so its window is counted back
                    // from the end: 0.500 s less 2048 / 48000 gives 0.457 s. The next step holds
                    // the start at the onset, so the reference does not measure what came before
                    // the pluck.
                    const double start = r.start >= 0 ? r.start : r.end - m.window;
                    const auto from = static_cast<std::size_t>(std::max(f.onset, start) * rate);
                    const auto crossing = reference::crossingsIn(f.band, rate, from, to);
                    // Without a reference there is nothing to judge by, so the reading is left out
                    // of every count.
                    if (!crossing)
                        continue;
                    ++tally.judged[kind];
                    // Wrong means a pitch was given and it is over 50 cents out (beyond about
                    // 452.9 Hz for a 440 Hz tone) or belongs to another string. An empty reading
                    // is judged but not wrong.
                    if (r.hz
                        && (std::abs(cents(*r.hz, *crossing)) > 50
                            || nearest(*r.hz, f.targets).stringIndex != f.string)) {
                        ++tally.wrong[kind];
                        std::fprintf(stderr, "%-14s %s %s: wrong at %.3f s: %.3f Hz for %.3f\n", m.name.c_str(),
                                     kinds[kind], f.name.c_str(), after, *r.hz, *crossing);
                    }
                    if (kind != 0)
                        continue;
                    // An empty reading is not within a cent, so it resets sureFrom just as a bad
                    // one does.
                    const bool within = r.hz && std::abs(cents(*r.hz, *crossing)) <= 1;
                    if (std::getenv("BENCH_TRACE") && m.name == "tonewick" && after < 0.3)
                        std::fprintf(stderr, "  %s %.3f %s %+.2f\n", f.name.c_str(), after, r.hz ? "read" : "none",
                                     r.hz ? cents(*r.hz, *crossing) : 0.0);
                    if (!within)
                        sureFrom.reset();
                    else if (!sureFrom)
                        sureFrom = after;
                    if (after >= 0.3 && r.hz) {
                        // Both references cover the very samples the reading used, so a pitch that
                        // drifts as the string decays is not charged to the method.
                        const double spectral = reference::spectral(
                            std::span<const float>(f.sound.samples).subspan(from, to - from), rate, *crossing);
                        tally.errorsCrossings.push_back(std::abs(cents(*r.hz, *crossing)));
                        tally.errorsSpectral.push_back(std::abs(cents(*r.hz, spectral)));
                        if (m.name == "tonewick")
                            agreement.push_back(std::abs(cents(spectral, *crossing)));
                    } else if (after >= 0.3) {
                        // No reading in the steady part counts as no accuracy.
                        tally.errorsCrossings.push_back(INFINITY);
                        tally.errorsSpectral.push_back(INFINITY);
                    }
                }
                if (kind == 0) {
                    // One entry per file; it is INFINITY if the last judged reading was off, or if
                    // none was judged.
                    tally.toWithinCent.push_back(sureFrom.value_or(INFINITY));
                    std::fprintf(stderr, "%-14s %-22s %9.3f Hz  within 1 cent from %6.0f ms\n", m.name.c_str(),
                                 f.name.c_str(), f.note, sureFrom.value_or(INFINITY) * 1000);
                }
            }
        }
    }

    // Alone: silence, noise and each hum at the levels used above under a
    // typical pluck, 2 s each.
    {
        double typical = 0;
        for (const File& f : files)
            typical += f.rms / files.size();
        const double rate = 48000;
        // The fixed seed makes the signals repeat from run to run. Both noise entries draw from
        // this one generator in list order, so moving an entry changes the samples of the noises
        // after it.
        std::mt19937 random(1);
        std::normal_distribution<double> normal;
        const std::vector<std::pair<const char*, std::function<double(double)>>> alone{
            {"silence", [](double) { return 0.0; }},
            {"noise", [&](double) { return 0.1 * typical * normal(random); }},
            {"hum50",
             [&](double t) { return 0.0316 * typical * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 50 * t); }},
            {"hum60",
             [&](double t) { return 0.0316 * typical * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 60 * t); }},
            // Louder than any pluck's: as loud as the plucks themselves.
            {"loud noise", [&](double) { return typical * normal(random); }},
            {"loud hum", [&](double t) { return typical * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 50 * t); }},
        };
        for (const auto& [name, make] : alone) {
            std::vector<float> x(static_cast<std::size_t>(2 * rate));
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = static_cast<float>(make(i / rate));
            const std::string path = work + "/alone-" + name + ".wav";
            save(path, x, rate);
            for (const Method& m : methods) {
                std::vector<Reading> readings;
                if (m.name == "tonewick") {
                    PitchDetector d(rate);
                    // Only the presence of a pitch is counted below, so the numbers stored with it
                    // do not matter.
                    for (std::size_t at = 0; at < x.size(); at += 256)
                        if (d.feed(std::span<const float>(x).subspan(at, std::min<std::size_t>(256, x.size() - at))))
                            readings.push_back({0, 1.0, -1});
                } else {
                    const std::string how = m.name.substr(m.name.find(' ') + 1);
                    readings = readingsOf("aubiopitch -i '" + path + "' -p " + how + " -B 2048 -H 256 -s -70", 0, 1);
                }
                int n = 0;
                for (const Reading& r : readings)
                    n += r.hz.has_value();
                tallies[m.name].aloneReadings += n;
                std::fprintf(stderr, "%-14s alone %-10s %d readings\n", m.name.c_str(), name, n);
            }
        }
    }

    // tonewick-pitch as a process beside aubiopitch: decoding and start-up
    // included, on the same clean files.
    double commandCpu = 0, commandAudio = 0;
    // The readings are thrown away, as only the CPU time is wanted. The clean files must have been
    // written by the runs above.
    for (const File& f : files) {
        const double before = childCpuSeconds();
        readingsOf("'" + pitchCommand + "' --targets 440,329.628,261.626,391.995 '" + work + "/clean-" + f.name + "'",
                   0, 1);
        commandCpu += childCpuSeconds() - before;
        commandAudio += f.sound.samples.size() / f.sound.rate;
    }

    std::printf("Pitch on %zu plucked and shipped tones (%s); errors against the reference over the stretch each "
                "reading used, 0.3 to 1.5 s after the onset.\n\n",
                files.size(), "48 kHz plucks, 44.1 kHz tones");
    std::printf("| method | median \\|error\\| (crossings) | 95th | median (spectral) | 95th | within 1 cent "
                "after (median) | wrong readings: clean / noise / hum | readings alone | CPU, share of one core |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Method& m : methods) {
        const Tally& t = tallies[m.name];
        const double within = percentile(t.toWithinCent, 0.5);
        // If too many files never settled, the median is infinite. The check must come before
        // lround, which has no defined result for infinity; 0.1834 s prints as "183 ms".
        const std::string withinText = std::isfinite(within) ? std::to_string(std::lround(within * 1000)) + " ms"
                                                             : "never";
        // The count after "of" is that of the clean variant. CPU time is divided by the length of
        // the audio, so 0.05 s spent on 10 s of sound shows as 0.50 %.
        std::printf("| %s | %.3f cent | %.3f cent | %.3f cent | %.3f cent | %s | %d / %d / %d of %d | %d | %.2f %% |\n",
                    m.name.c_str(), percentile(t.errorsCrossings, 0.5), percentile(t.errorsCrossings, 0.95),
                    percentile(t.errorsSpectral, 0.5), percentile(t.errorsSpectral, 0.95), withinText.c_str(),
                    t.wrong[0], t.wrong[1], t.wrong[2], t.judged[0], t.aloneReadings, 100 * t.cpu / t.audio);
    }
    std::printf("| tonewick-pitch (process) | | | | | | | | %.2f %% |\n", 100 * commandCpu / commandAudio);
    // This spread bounds how finely the errors in the table can be told apart; the percentile at
    // 1.0 is the largest difference.
    std::printf("\nThe two references (band-passed zero crossings; Hann window zero-padded to 2^21 points) agree "
                "to %.3f cent (median), %.3f (95th), %.3f (worst) over the same stretches.\n",
                percentile(agreement, 0.5), percentile(agreement, 0.95), percentile(agreement, 1.0));
    return 0;
}
