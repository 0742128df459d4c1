// The strum detector on strums mixed from plucks rendered one string at a
// time, beside the single-string detector run on the same mixes (what a tuner
// without strums shows), in the same run. Each string's reference is measured
// on its own rendering over the stretch each reading used, so the mix never
// judges itself.
//
//   bench-strum plan                 the plucks to render, NAME:PROGRAM:NOTE:CENTS a line
//   bench-strum run SOLOS            the figures, a Markdown table on stdout
//   bench-strum fixture OUT.WAV LOWG STRING:SOLO:DELAY_MS:DB ...
//                                    one mix written, with its strings' references
//
// SOLOS is the folder the plan's plucks were rendered into (each 0.1 s of
// silence, then the pluck).

#include "PitchDetector.h"
#include "Reference.h"
#include "Strings.h"
#include "StrumDetector.h"
#include "WavFile.h"

#include "Bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tonewick::pitch;
using namespace tonewick::strings;

namespace {

// Every conversion between seconds and sample numbers below uses this one rate. load() ends the
// program on a file at another rate, so a solo can't slip in at the wrong speed.
constexpr double kRate = 48000;
// A voice with delay d therefore sounds at d + 0.1 s in the mix. lastOnset adds this, and truth()
// never measures before it.
constexpr double kSoloOnset = 0.1; // where each rendered pluck begins

// The result is printed with %s, so the entries of kNames have to end in a null character. The
// index isn't checked: 0 to 3.
const char* nameOfString(int string)
{
    return kNames[static_cast<std::size_t>(string)].data();
}

// How far a lies above b, negative when it is below: cents(440, 220) is 1200, an octave. Both must
// be above zero.
double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// Ends the process on an unreadable file or another rate, so callers use the result without a
// check.
std::vector<float> load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto sound = tonewick::wav::decodeMono(bytes);
    if (!sound || sound->rate != kRate) {
        std::fprintf(stderr, "bench-strum: cannot read %s (48 kHz WAV)\n", path.c_str());
        std::exit(2);
    }
    return sound->samples;
}

void save(const std::string& path, const std::vector<float>& x)
{
    const auto header = tonewick::bytes::pcmWaveHeader(static_cast<std::uint32_t>(kRate), 1, 16,
                                                       static_cast<std::uint32_t>(2 * x.size()));
    std::string out(header.begin(), header.end());
    // The fixed seed makes a repeated run dither the same mix with the same numbers.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> dither(-0.5, 0.5);
    for (const float v : x) {
        // Two uniform draws of half a step each add up to triangular dither of at most one step
        // either way. The clamp comes after the dither and before the cast: a full-scale 1.0
        // scales to 32768, which a 16-bit sample can't hold, and becomes 32767.
        const double scaled = std::clamp(v * 32768.0 + dither(random) + dither(random), -32768.0, 32767.0);
        tonewick::bytes::appendLe(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(scaled))), 2);
    }
    std::ofstream(path, std::ios::binary) << out;
}

// Processor time of the whole process, all threads included; time spent waiting doesn't count.
// Only differences between two calls are used.
double ownCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The targets with string 3, the G, an octave lower when lowG is set: half the frequency.
Targets targetsFor(bool lowG)
{
    Targets t = equalTempered();
    if (lowG)
        t[3] /= 2;
    return t;
}

const int kNotes[4] = {69, 64, 60, 67}; // A4, E4, C4, G4; the low G is 55

// One string of a strum: its rendering, when it starts in the mix, how loud.
struct Voice {
    int string = 0;
    int program = 24;
    int note = 69;
    double cents = 0; // the bend it was rendered with
    double delay = 0; // seconds from the mix's start to the solo's start
    // Gain on the rendering as it is, 0 leaving it unchanged. In a single pluck exactly 0 also
    // marks the plucked string, which plan() and mix() find by that comparison.
    double db = 0;
    std::string name;
    // Loaded for the run:
    std::vector<float> solo;
    // The solo filtered around its fundamental. truth() uses the same sample numbers for it as for
    // solo, so the two have to stay aligned.
    std::vector<double> band;
    double pitch = 0; // roughly, for the references' search
};

// One mix to make and judge. plan() fills in only what describes it; the voices' sound comes later
// from prepare(), so listing the plan needs no files.
struct Strum {
    std::string name, kind;
    bool lowG = false;
    bool single = false; // one pluck, the others ringing in sympathy
    // Relative to the strum's own level over its steady part. mix() adds no noise at -100 or
    // below, so the default means none.
    double noiseDb = -200;
    std::vector<Voice> voices;
    // Includes the silence at the head of the solo, so it is when the last pluck is heard, not
    // when its file starts. The times in the figures count from here.
    double lastOnset = 0; // seconds into the mix
};

// The strums, the same every run.
std::vector<Strum> plan()
{
    // The bends drawn here end up in the file names, so `plan` and `run` must draw the same
    // sequence. A draw added, removed or moved shifts all those after it, and the solos have to be
    // rendered again.
    std::mt19937 random(45);
    // In cents, seconds and dB, in that order.
    std::uniform_real_distribution<double> detune(-40, 40), gap(0.010, 0.040), level(-10, 0);
    std::vector<Strum> strums;
    // The cases repeat every 8 strums. Even k takes program 24, odd k 25; two strums down
    // alternate with two up. Of the 32, 8 have a damped string, 4 a quiet one, 4 noise, and 8 the
    // low G.
    for (int k = 0; k < 32; ++k) {
        Strum s;
        s.lowG = k % 8 == 5 || k % 8 == 6;
        const int program = k % 2 ? 25 : 24;
        const bool down = k % 4 < 2;
        // down: 4th to 1st, as a hand strums a ukulele; up: 1st to 4th
        std::vector<int> order = down ? std::vector<int>{3, 2, 1, 0} : std::vector<int>{0, 1, 2, 3};
        if (k % 4 == 2)
            s.kind = "three strings, one damped";
        else if (k % 8 == 3)
            s.kind = "four, one 20 dB under";
        else if (k % 8 == 7)
            s.kind = "four, noise 20 dB under";
        else
            s.kind = "four strings";
        if (s.lowG)
            s.kind += ", low G";
        if (k % 4 == 2) {
            // k = 2, 6, 10, 14 damp strings 0, 1, 2, 3, and the next four do so again, so each
            // string is damped twice.
            const int damped = (k / 4) % 4;
            order.erase(std::find(order.begin(), order.end(), damped));
        }
        if (k % 8 == 7)
            s.noiseDb = -20;
        double at = 0;
        for (std::size_t v = 0; v < order.size(); ++v) {
            Voice voice;
            voice.string = order[v];
            voice.program = program;
            voice.note = voice.string == 3 && s.lowG ? 55 : kNotes[voice.string];
            // Whole cents, because the bend goes into the file name and the render list as an
            // integer; a fraction would make the nominal pitch in prepare() differ from the
            // rendered one.
            voice.cents = std::round(detune(random));
            voice.db = level(random);
            // The first string starts at 0 and each later one 10 to 40 ms after the one before, so
            // four strings spread over 30 to 120 ms.
            if (v > 0)
                at += gap(random);
            voice.delay = at;
            s.voices.push_back(voice);
        }
        // voices is in the order struck, not by string number. k = 3, 11, 19, 27 pick the voices
        // at 1, 2, 3, 1, so the first one struck is never the quiet one. The level drawn, divided
        // by 10, puts it at -21 to -20 dB.
        if (k % 8 == 3)
            s.voices[1 + (k / 8) % 3].db = -20 + level(random) / 10;
        s.name = "s" + std::to_string(k) + (down ? " down" : " up");
        strums.push_back(s);
    }
    // Each string is plucked once with each of the two programs.
    for (int k = 0; k < 8; ++k) {
        Strum s;
        s.single = true;
        s.kind = "one pluck, the others 30 to 40 dB under";
        const int plucked = k % 4;
        std::uniform_real_distribution<double> quiet(-40, -30), late(0, 0.02);
        for (int string = 0; string < 4; ++string) {
            Voice voice;
            voice.string = string;
            voice.program = k < 4 ? 24 : 25;
            voice.note = kNotes[string];
            voice.cents = std::round(detune(random));
            // The others lie at -30 dB or lower, so the test for exactly 0 can't match them. The
            // conditional draws a random number only for the strings not plucked.
            voice.db = string == plucked ? 0 : quiet(random);
            voice.delay = string == plucked ? 0 : late(random);
            s.voices.push_back(voice);
        }
        s.name = "p" + std::to_string(k) + " " + nameOfString(plucked);
        strums.push_back(s);
    }
    for (Strum& s : strums) {
        for (Voice& v : s.voices) {
            char name[64];
            // The sign is always written, as in p24-n69-c+12. prepare() opens this name with .wav
            // added, so the renders must be named the same way.
            std::snprintf(name, sizeof name, "p%d-n%d-c%+d", v.program, v.note, static_cast<int>(v.cents));
            v.name = name;
            // In a single pluck only the plucked string sets the onset; the others start up to 20
            // ms later but are not what is timed.
            if (!s.single || v.db == 0)
                s.lastOnset = std::max(s.lastOnset, v.delay + kSoloOnset);
        }
    }
    return strums;
}

// A solo's fundamental's level, frame by frame (RMS over 20 ms frames of
// the band-passed solo).
constexpr std::size_t kEnvelopeFrame = 960;

// A last piece shorter than a frame is dropped: one second of sound gives 50 values.
std::vector<double> envelope(const std::vector<double>& x)
{
    std::vector<double> out;
    for (std::size_t at = 0; at + kEnvelopeFrame <= x.size(); at += kEnvelopeFrame) {
        double energy = 0;
        for (std::size_t i = at; i < at + kEnvelopeFrame; ++i)
            energy += x[i] * x[i];
        out.push_back(std::sqrt(energy / kEnvelopeFrame));
    }
    return out;
}

// The envelope at a position counted in frames, linear between frame centres. Value k stands for
// the position k + 0.5, hence the 0.5 taken off: 2.75 gives f = 2.25, three quarters of e[2] and
// one quarter of e[3]. Positions outside are held at the end values. The envelope needs at least
// two frames, or e.size() - 2 wraps around.
double at(const std::vector<double>& e, double frame)
{
    const double f = std::clamp(frame - 0.5, 0.0, static_cast<double>(e.size() - 1));
    const auto k = std::min(static_cast<std::size_t>(f), e.size() - 2);
    return e[k] + (f - k) * (e[k + 1] - e[k]);
}

// The mix of a strum's voices, seconds long, with its noise. In a single
// pluck the strings ringing in sympathy keep their level under the plucked
// one as it decays, as they are driven by it.
std::vector<float> mix(const Strum& s, double seconds)
{
    std::vector<double> x(static_cast<std::size_t>(seconds * kRate));
    const Voice* plucked = nullptr;
    for (const Voice& v : s.voices)
        if (s.single && v.db == 0)
            plucked = &v;
    const auto lead = plucked ? envelope(plucked->band) : std::vector<double>{};
    for (const Voice& v : s.voices) {
        // Amplitude, not power: -20 dB is a factor of 0.1.
        const double gain = std::pow(10, v.db / 20);
        const auto delay = static_cast<std::size_t>(std::lround(v.delay * kRate));
        // Left empty for the plucked string and for all voices of a strum, which keeps their gain
        // constant in the loop below.
        const auto own = plucked && &v != plucked ? envelope(v.band) : std::vector<double>{};
        const auto leadDelay = plucked ? static_cast<double>(std::lround(plucked->delay * kRate)) : 0.0;
        for (std::size_t i = 0; i < v.solo.size() && i + delay < x.size(); ++i) {
            double g = gain;
            if (!own.empty()) {
                const double frame = static_cast<double>(i) / kEnvelopeFrame;
                // Both envelopes are read at the same moment of the mix, each counted from the
                // start of its own solo.
                const double leadFrame = (static_cast<double>(i + delay) - leadDelay) / kEnvelopeFrame;
                // Dividing by the string's own level takes out its decay, and multiplying by the
                // plucked one's puts that in. With a gain of 0.02, own level 0.1 and lead 0.05, g
                // is 0.01, and the string sounds at 0.001, again 0.02 of the lead. The floor
                // avoids dividing by zero in silence.
                g *= at(lead, leadFrame) / std::max(at(own, frame), 1e-9);
                // In the silence before the pluck and its first 20 ms the ratio would compare
                // levels near zero and could take any size.
                if (i < static_cast<std::size_t>((kSoloOnset + 0.02) * kRate))
                    g = gain; // the onset as rendered
            }
            x[i + delay] += g * v.solo[i];
        }
    }
    if (s.noiseDb > -100) {
        // Against the strum's level over its steady part.
        const auto from = static_cast<std::size_t>((s.lastOnset + 0.3) * kRate);
        const auto to = std::min(x.size(), static_cast<std::size_t>((s.lastOnset + 1.5) * kRate));
        double energy = 0;
        for (std::size_t i = from; i < to; ++i)
            energy += x[i] * x[i];
        const double sigma = std::sqrt(energy / (to - from)) * std::pow(10, s.noiseDb / 20);
        // Seeded from the strum itself, so its noise is the same in each run and doesn't depend on
        // which strums were mixed before.
        std::mt19937 random(static_cast<unsigned>(s.voices.size() * 1000 + s.lastOnset * 1e6));
        std::normal_distribution<double> normal;
        for (double& v : x)
            v += sigma * normal(random);
    }
    return {x.begin(), x.end()};
}

// A voice's pitch over the mix's stretch [from, to) (seconds into the mix),
// measured on its own rendering: the band-passed crossings, or the spectral
// peak.
std::optional<double> truth(const Voice& v, double from, double to, bool spectral = false)
{
    // The stretch is moved to the solo's own time and cut at the pluck, so its leading silence
    // isn't measured. For 0.10 to 0.30 s of the mix and a delay of 0.05 s, the solo's 0.05 to 0.25
    // s becomes 0.10 to 0.25 s. With less than 20 ms left, or a stretch past the end of the solo,
    // there is no reference.
    const double soloFrom = std::max(from - v.delay, kSoloOnset), soloTo = to - v.delay;
    if (soloTo - soloFrom < 0.02)
        return std::nullopt;
    const auto a = static_cast<std::size_t>(soloFrom * kRate), b = static_cast<std::size_t>(soloTo * kRate);
    if (b > v.solo.size())
        return std::nullopt;
    if (spectral)
        return reference::spectral(std::span<const float>(v.solo).subspan(a, b - a), kRate, v.pitch);
    return reference::crossingsIn(v.band, kRate, a, b);
}

// Loads a voice's rendering and readies what truth() and mix() need. The pitch has to come before
// the band, which is filtered around it.
void prepare(Voice& v, const std::string& folder)
{
    v.solo = load(folder + "/" + v.name + ".wav");
    const Targets t = equalTempered();
    // Note 55 is the low G, an octave under string 3's usual target. The bend is added to the
    // nominal pitch below, so the search starts where the render should be: 40 cents up is a
    // factor of 1.0234.
    const double nominal = v.note == 55 ? t[3] / 2 : t[v.string];
    // The second from 0.5 to 1.5 s, clear of the attack. A solo must be at least 1.5 s long for
    // this.
    const auto steady = std::span<const float>(v.solo).subspan(static_cast<std::size_t>(0.5 * kRate),
                                                               static_cast<std::size_t>(1.0 * kRate));
    v.pitch = reference::spectral(steady, kRate, nominal * std::exp2(v.cents / 1200));
    v.band = reference::bandPassed(v.solo, kRate, v.pitch);
}

struct Figures {
    std::map<int, std::vector<double>> errors; // by string; infinity: not read
    // How far outside the two references each reading lies (0 between).
    std::map<int, std::vector<double>> outside;
    std::vector<double> errorsSpectral, agreement;
    // In seconds, the slowest string of each strum; infinity when one of them was not within a
    // cent at the end.
    std::vector<double> toWithinCent; // per strum
    int damped = 0, dampedReadings = 0;
    int late = 0, lateWrong = 0; // readings after 100 ms, off by more than 10 cents
    int singles = 0, singleStrums = 0, singleAnalyses = 0;
    int strumsShown = 0, strumAnalyses = 0;
    double cpu = 0, audio = 0;
    // The single-string detector on the mixes.
    std::vector<double> peerErrors;
    int peerAnalyses = 0, peerRead = 0, peerWithinCent = 0;
    std::vector<int> peerStrings; // strings it named per strum
    int strummed = 0;             // strings, over all strums
    double peerCpu = 0;
};

// Mixes and judges the strums one after another, then prints the tables. A goal that isn't met
// shows as "no" in the table; the return value stays 0.
int run(const std::string& folder)
{
    std::vector<Strum> strums = plan();
    Figures f;
    for (Strum& s : strums) {
        for (Voice& v : s.voices)
            prepare(v, folder);
        // A little beyond the 1.5 s up to which readings are judged.
        const double seconds = s.lastOnset + 1.55;
        const std::vector<float> x = mix(s, seconds);
        const Targets targets = targetsFor(s.lowG);
        // Null marks a string that isn't judged for pitch: a damped one in a strum, a sympathetic
        // one in a single pluck. The pointers lead into s.voices, which must not grow or move
        // while they are in use.
        std::array<const Voice*, 4> voiceOf{};
        for (const Voice& v : s.voices)
            if (!s.single || v.db == 0)
                voiceOf[v.string] = &v;

        // A new detector for each mix, so nothing carries over from the strum before.
        StrumDetector strum(targets, kRate);
        std::array<std::optional<double>, 4> within{}; // from when each string stays within 1 cent
        std::array<bool, 4> everRead{};
        // Only feeding and keeping the results lies between the two clock readings. The judging
        // waits until after the loop, since the references would otherwise count as the detector's
        // cost.
        const double before = ownCpuSeconds();
        std::vector<std::pair<std::int64_t, StrumDetector::Readings>> analyses;
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        std::vector<bool> shown;
        std::vector<std::array<std::optional<double>, 4>> levels;
        std::int64_t last = 0;
        // Blocks of 256 samples, 5.3 ms; the last one may be shorter.
        for (std::size_t at = 0; at < x.size(); at += 256) {
            const auto& r = strum.feed(
                std::span<const float>(x).subspan(at, std::min<std::size_t>(256, x.size() - at)));
            // A feed that leaves readingEnd() unchanged brought no new analysis; counting it would
            // enter the same readings again. The four lists grow together, so one index serves
            // them all.
            if (strum.readingEnd() != last) {
                last = strum.readingEnd();
                analyses.push_back({last, r});
                spans.push_back({strum.readingStart(), last});
                shown.push_back(strum.strum());
                levels.push_back(strum.levels());
            }
        }
        f.cpu += ownCpuSeconds() - before;
        f.audio += x.size() / kRate;

        for (std::size_t a = 0; a < analyses.size(); ++a) {
            const double end = spans[a].second / kRate, start = spans[a].first / kRate;
            // Measured from the end of the stretch analysed, so a window may still reach back
            // before the last onset. Negative while strings are yet to be struck.
            const double after = end - s.lastOnset;
            if (s.single) {
                if (after >= 0) {
                    ++f.singleAnalyses;
                    f.singleStrums += shown[a];
                    if (shown[a] && std::getenv("BENCH_TRACE"))
                        std::fprintf(stderr, "  %s strum at %.3f: %.1f %.1f %.1f %.1f dB\n", s.name.c_str(), after,
                                     levels[a][0].value_or(-99), levels[a][1].value_or(-99), levels[a][2].value_or(-99),
                                     levels[a][3].value_or(-99));
                }
            } else if (after >= 0.3 && after <= 1.5) {
                ++f.strumAnalyses;
                f.strumsShown += shown[a];
                if (!shown[a] && std::getenv("BENCH_TRACE"))
                    std::fprintf(stderr, "  %s no strum at %.3f: %.1f %.1f %.1f %.1f dB\n", s.name.c_str(), after,
                                 levels[a][0].value_or(-99), levels[a][1].value_or(-99), levels[a][2].value_or(-99),
                                 levels[a][3].value_or(-99));
            }
            for (int string = 0; string < 4; ++string) {
                const auto& hz = analyses[a].second[string];
                const Voice* v = voiceOf[string];
                // Comes before the time limits below, so a reading of a damped string counts at
                // whatever time it is made.
                if (!v) {
                    if (!s.single && hz) {
                        ++f.dampedReadings;
                        std::fprintf(stderr, "%s %s: damped, read at %.3f s: %.3f Hz\n", s.name.c_str(),
                                     nameOfString(string), after, *hz);
                    }
                    continue;
                }
                if (s.single)
                    continue;
                if (after < 0 || after > 1.5)
                    continue;
                const auto t = truth(*v, start, end);
                if (!t)
                    continue;
                // A string not read counts as an infinite error, so misses push the percentiles up
                // instead of dropping out of them.
                const double error = hz ? cents(*hz, *t) : INFINITY;
                if (hz)
                    everRead[string] = true;
                if (after >= 0.1 && hz) {
                    ++f.late;
                    if (std::abs(error) > 10) {
                        ++f.lateWrong;
                        std::fprintf(stderr, "%s %s: off at %.3f s: %.3f Hz for %.3f\n", s.name.c_str(),
                                     nameOfString(string), after, *hz, *t);
                    }
                }
                // The variable's value is matched against the start of the strum's name: "s1"
                // traces s1 and also s10 to s19. The traces of the strum flag above only ask
                // whether it is set.
                if (const char* traced = std::getenv("BENCH_TRACE"); traced && s.name.rfind(traced, 0) == 0)
                    std::fprintf(stderr, "  %s %.3f %s %+.3f (%.3f to %.3f)\n", nameOfString(string), after,
                                 hz ? "read" : "none", hz ? error : 0.0, start - s.lastOnset, end - s.lastOnset);
                // Across the nylon sample's loop seam the pitch moves 9 cents
                // within a window, and the two references, which weigh the
                // window differently, part: there a reading between them is
                // right.
                double apart = std::abs(error);
                if (hz && apart > 1) {
                    // Errors of the same sign put the reading outside both references, and the
                    // nearer one counts: +1.5 and +0.8 give 0.8. Opposite signs put it between
                    // them, which gives 0. The result can be dereferenced because t passed the
                    // same checks on the stretch.
                    const double other = cents(*hz, *truth(*v, start, end, true));
                    apart = (error > 0) == (other > 0) ? std::min(std::abs(error), std::abs(other)) : 0;
                }
                if (apart <= 1) {
                    if (!within[string])
                        within[string] = after;
                } else {
                    // Only an unbroken run up to the end counts. Good at 0.12 s, off or unread at
                    // 0.15 s and good from 0.18 s on gives 0.18 s.
                    within[string].reset();
                }
                if (after >= 0.3) {
                    f.errors[string].push_back(std::abs(error));
                    if (hz) {
                        const auto spectral = truth(*v, start, end, true);
                        const double other = cents(*hz, *spectral);
                        f.outside[string].push_back(
                            (error > 0) == (other > 0) ? std::min(std::abs(error), std::abs(other)) : 0);
                        f.errorsSpectral.push_back(std::abs(other));
                        f.agreement.push_back(std::abs(cents(*spectral, *t)));
                    } else {
                        // Keeps this list as long as errors, so the percentiles of both cover the
                        // same readings.
                        f.outside[string].push_back(INFINITY);
                    }
                }
            }
        }
        if (s.single) {
            ++f.singles;
        } else {
            double all = 0;
            for (int string = 0; string < 4; ++string) {
                if (!voiceOf[string]) {
                    ++f.damped;
                    continue;
                }
                // The strum is settled when its slowest string is; one string that isn't makes the
                // whole strum infinite.
                all = std::max(all, within[string].value_or(INFINITY));
            }
            f.toWithinCent.push_back(all);
            f.strummed += static_cast<int>(s.voices.size());
            std::fprintf(stderr, "%-8s %-36s all within 1 cent from %5.0f ms\n", s.name.c_str(), s.kind.c_str(),
                         all * 1000);
        }

        // The single-string detector on the same mix: one string at a time.
        if (!s.single) {
            PitchDetector peer(kRate);
            std::array<bool, 4> named{};
            const double peerBefore = ownCpuSeconds();
            struct PeerReading {
                double start, end;
                std::optional<double> hz;
            };
            std::vector<PeerReading> readings;
            std::int64_t peerLast = 0;
            for (std::size_t at = 0; at < x.size(); at += 256) {
                const auto hz = peer.feed(
                    std::span<const float>(x).subspan(at, std::min<std::size_t>(256, x.size() - at)));
                if (peer.readingEnd() != peerLast) {
                    peerLast = peer.readingEnd();
                    readings.push_back({peer.readingStart() / kRate, peerLast / kRate, hz});
                }
            }
            f.peerCpu += ownCpuSeconds() - peerBefore;
            for (const PeerReading& r : readings) {
                const double start = r.start, end = r.end;
                const double after = end - s.lastOnset;
                if (after < 0.3 || after > 1.5)
                    continue;
                ++f.peerAnalyses;
                const auto& hz = r.hz;
                if (!hz)
                    continue;
                ++f.peerRead;
                // This detector gives a frequency without a string, so the reading is judged
                // against the string whose target lies nearest. If that one is damped or has no
                // reference here, the error is infinite.
                const int string = nearest(*hz, targets).stringIndex;
                named[string] = true;
                const Voice* v = voiceOf[string];
                const auto t = v ? truth(*v, start, end) : std::nullopt;
                const double error = t ? std::abs(cents(*hz, *t)) : INFINITY;
                f.peerErrors.push_back(error);
                f.peerWithinCent += error <= 1;
            }
            // Counts different strings, however often each was named.
            f.peerStrings.push_back(static_cast<int>(std::count(named.begin(), named.end(), true)));
        }
    }

    std::printf("Strums of %zu strings' renders (FluidR3 nylon and steel guitar, 48 kHz), %zu single plucks; "
                "errors against each string's own rendering over the stretch each reading used, 0.3 to 1.5 s after "
                "the last onset.\n\n",
                strums.size() - f.singles, static_cast<std::size_t>(f.singles));
    std::printf("| string | readings | read | median \\|error\\| (crossings) | 95th | outside both references, "
                "median | 95th |\n|---|---|---|---|---|---|---|\n");
    std::vector<double> all, allOutside;
    for (const auto& [string, errors] : f.errors) {
        // Infinity stands for a string not read, so the finite errors are the readings made.
        const auto read = std::count_if(errors.begin(), errors.end(), [](double e) { return std::isfinite(e); });
        const auto& outside = f.outside[string];
        std::printf("| %s | %zu | %.1f %% | %.3f cent | %.3f cent | %.3f cent | %.3f cent |\n", nameOfString(string),
                    errors.size(), 100.0 * read / errors.size(), percentile(errors, 0.5), percentile(errors, 0.95),
                    percentile(outside, 0.5), percentile(outside, 0.95));
        // The overall figures are percentiles of the pooled readings, not means of the rows for
        // each string.
        all.insert(all.end(), errors.begin(), errors.end());
        allOutside.insert(allOutside.end(), outside.begin(), outside.end());
    }
    const auto read = std::count_if(all.begin(), all.end(), [](double e) { return std::isfinite(e); });
    std::printf("| all | %zu | %.1f %% | %.3f cent | %.3f cent | %.3f cent | %.3f cent |\n\n", all.size(),
                100.0 * read / all.size(), percentile(all, 0.5), percentile(all, 0.95), percentile(allOutside, 0.5),
                percentile(allOutside, 0.95));
    const double within = percentile(f.toWithinCent, 0.5);
    std::printf("| figure | measured | goal | met? |\n|---|---|---|---|\n");
    const auto yes = [](bool ok) { return ok ? "yes" : "no"; };
    std::printf("| median \\|error\\|, all strings | %.3f cent | <= 0.3 cent | %s |\n", percentile(all, 0.5),
                yes(percentile(all, 0.5) <= 0.3));
    std::printf("| 95th percentile | %.3f cent | <= 1 cent | %s |\n", percentile(all, 0.95),
                yes(percentile(all, 0.95) <= 1));
    std::printf("| readings of a damped string (%d damped) | %d | 0 | %s |\n", f.damped, f.dampedReadings,
                yes(f.dampedReadings == 0));
    std::printf("| readings off by more than 10 cents after 100 ms | %d of %d | 0 | %s |\n", f.lateWrong, f.late,
                yes(f.lateWrong == 0));
    std::printf("| all strings within 1 cent after the last onset (median of %zu; worst) | %.0f ms; %.0f ms | <= "
                "200 ms | %s |\n",
                f.toWithinCent.size(), within * 1000, percentile(f.toWithinCent, 1.0) * 1000, yes(within <= 0.2));
    std::printf("| a strum shown, single plucks ringing the others at -30 to -40 dB | %d of %d analyses | 0 | %s |\n",
                f.singleStrums, f.singleAnalyses, yes(f.singleStrums == 0));
    std::printf("| a strum shown, strums, 0.3 to 1.5 s | %d of %d analyses | | |\n", f.strumsShown, f.strumAnalyses);
    std::printf("| CPU, strum detector | %.3f %% of a core | | |\n", 100 * f.cpu / f.audio);
    std::printf("| CPU, single-string detector, same mixes | %.3f %% of a core | | |\n",
                100 * f.peerCpu / (f.audio - 0));
    double named = 0;
    for (const int n : f.peerStrings)
        named += n;
    std::printf("\nThe single-string detector (PitchDetector) on the same mixes, 0.3 to 1.5 s: a reading in %.1f %% of "
                "%d analyses; of those, %.1f %% within 1 cent of the string it names, median |error| %.3f cent; it "
                "named %.2f strings a strum, of %.2f strummed (means).\n",
                100.0 * f.peerRead / f.peerAnalyses, f.peerAnalyses, 100.0 * f.peerWithinCent / std::max(1, f.peerRead),
                percentile(f.peerErrors, 0.5), named / f.peerStrings.size(),
                static_cast<double>(f.strummed) / f.peerStrings.size());
    std::printf("\nThe two references (band-passed zero crossings; Hann window zero-padded to 2^21 points) agree to "
                "%.3f cent (median), %.3f (95th) over the same stretches; against the spectral one, the readings' "
                "median |error| is %.3f cent, 95th %.3f.\n",
                percentile(f.agreement, 0.5), percentile(f.agreement, 0.95), percentile(f.errorsSpectral, 0.5),
                percentile(f.errorsSpectral, 0.95));
    return 0;
}

int printPlan()
{
    // Keyed by name, so a pluck that occurs in several strums is rendered once; its level and
    // delay don't matter, as mix() applies them. The pointers lead into strums, which has to
    // outlive the map.
    std::map<std::string, const Voice*> unique;
    const auto strums = plan();
    for (const Strum& s : strums)
        for (const Voice& v : s.voices)
            unique[v.name] = &v;
    for (const auto& [name, v] : unique)
        std::printf("%s:%d:%d:%+d\n", name.c_str(), v->program, v->note, static_cast<int>(v->cents));
    return 0;
}

// One mix for the committed strums, and its strings' references.
constexpr double kFixtureStretch = 0.25;

// The arguments still include the program's name and the mode, so the output file is argv[2] and
// the strings start at argv[4]. Too few of them return 2 without a message.
int fixture(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    Strum s;
    s.lowG = std::string(argv[3]) == "1";
    for (int i = 4; i < argc; ++i) {
        const std::string given = argv[i];
        Voice v;
        // Splits at the first three colons, so the path can't contain one. "2:c4.wav:35:-6" is
        // string 2, c4.wav, starting at 0.035 s with a gain of about 0.5. A field that isn't a
        // number makes stoi or stod throw.
        std::size_t p1 = given.find(':'), p2 = given.find(':', p1 + 1), p3 = given.find(':', p2 + 1);
        v.string = std::stoi(given.substr(0, p1));
        const std::string path = given.substr(p1 + 1, p2 - p1 - 1);
        v.delay = std::stod(given.substr(p2 + 1, p3 - p2 - 1)) / 1000;
        v.db = std::stod(given.substr(p3 + 1));
        v.solo = load(path);
        const Targets t = targetsFor(s.lowG);
        const auto steady = std::span<const float>(v.solo).subspan(static_cast<std::size_t>(0.5 * kRate),
                                                                   static_cast<std::size_t>(1.0 * kRate));
        // No bend is given here, so the search starts from the string's target itself, with the
        // low G already in it.
        v.pitch = reference::spectral(steady, kRate, t[v.string]);
        v.band = reference::bandPassed(v.solo, kRate, v.pitch);
        s.lastOnset = std::max(s.lastOnset, v.delay + kSoloOnset);
        s.voices.push_back(std::move(v));
    }
    // Leaves room after the last stretch below, which ends 1.3 s after the last onset.
    const double seconds = s.lastOnset + 1.6;
    save(argv[2], mix(s, seconds));
    // Over the stretches the detector's longest window covers, from 0.3 s
    // after the last onset: its readings there are judged one by one.
    for (const Voice& v : s.voices) {
        std::printf("%d\t%.3f", v.string, s.lastOnset);
        // Four stretches, starting at 0.3, 0.55, 0.8 and 1.05 s. They are measured on the string's
        // own solo, so neither the other strings nor the dither affects them. A stretch without a
        // reference prints as nan, which keeps the columns in place.
        for (double from = 0.3; from < 1.2; from += kFixtureStretch)
            std::printf("\t%.4f", truth(v, s.lastOnset + from, s.lastOnset + from + kFixtureStretch).value_or(NAN));
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "plan")
        return printPlan();
    if (mode == "run" && argc == 3)
        return run(argv[2]);
    // The number of arguments isn't checked here, as it varies with the strings; fixture() does
    // that.
    if (mode == "fixture")
        return fixture(argc, argv);
    std::fprintf(stderr, "usage: bench-strum plan | run SOLOS | fixture OUT.WAV LOWG STRING:SOLO:DELAY_MS:DB ...\n");
    return 2;
}
