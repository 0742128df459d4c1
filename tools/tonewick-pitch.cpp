// tonewick-pitch: reads recordings with the detector of the Listen window
// and prints its readings, one a line, for a console or a script.

#include "ExecutableFolder.h"
#include "Naming.h"
#include "PitchDetector.h"
#include "ReadMono.h"
#include "Strings.h"
#include "StrumDetector.h"
#include "ToneTargets.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "Utf16.h"
#endif

namespace {

void usage()
{
    // The text is itself printf's format string, so a percent sign added to it would have to be
    // doubled.
    std::printf("Usage: tonewick-pitch [--string N | --strum] [--targets A,E,C,G] FILE...\n"
                "Reads each recording with Tonewick's pitch detector and prints one line per\n"
                "reading, tab-separated: the time in seconds, the frequency in Hz, the string\n"
                "read against, the cents from that string's target, and the note heard (each\n"
                "- where there is none). Without --string, a string is named only within 50\n"
                "cents of its target or of that target an octave up or down.\n"
                "\n"
                "  --string N         read every pitch against string N (1 to 4), however far\n"
                "                     off it is\n"
                "  --strum            hear the four strings at once: one line per string heard\n"
                "                     per reading, the time, the string, its frequency in Hz and\n"
                "                     its cents from its target; a time with no string heard\n"
                "                     is one line of -\n"
                "  --targets A,E,C,G  the four strings' targets in Hz, in place of the pitch of\n"
                "                     the tone files that Tonewick plays\n"
                "  -h, --help         show this help\n");
}

// Says what is wrong on stderr, so that stdout holds readings alone, and gives back the exit
// status for run to return as it is.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "tonewick-pitch: %s\nTry 'tonewick-pitch --help'.\n", message.c_str());
    return 2;
}

// Exactly four positive, finite numbers parted by commas, in the order of the strings; nothing for
// any other text. Callers divide by these targets, so a zero must not get through.
std::optional<tonewick::strings::Targets> parseTargets(std::string_view text)
{
    tonewick::strings::Targets targets{};
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        // The first three fields must end at a comma and the fourth must not: "440,660,550" fails
        // at i = 2 for want of a comma, and a fifth number fails at i = 3 because one is left.
        if ((comma == std::string_view::npos) != (i == 3))
            return std::nullopt;
        const std::string_view field = text.substr(0, comma);
        double hz = 0;
        // from_chars stops at the first character it cannot use and still reports success, so
        // "440Hz" is refused only because end falls short of the field's end. It also reads "inf"
        // and "nan", hence the isfinite test.
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), hz);
        if (field.empty() || error != std::errc() || end != field.data() + field.size() || !std::isfinite(hz)
            || hz <= 0)
            return std::nullopt;
        targets[i] = hz;
        // The fourth field has no comma, so comma is npos there and no position to step past.
        text.remove_prefix(i < 3 ? comma + 1 : text.size());
    }
    return targets;
}

// A recording whole, in mono; nothing, said on stderr, when it cannot be read.
std::optional<tonewick::pitch::MonoSound> readSound(const std::string& path)
{
    auto sound = tonewick::readMono(path);
    if (!sound) {
        std::fprintf(stderr, "tonewick-pitch: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    // Both limits are themselves accepted.
    if (sound->rate < 8000 || sound->rate > 192000) {
        std::fprintf(stderr, "tonewick-pitch: cannot read %s: its rate, %.0f Hz, is outside 8 to 192 kHz\n",
                     path.c_str(), sound->rate);
        return std::nullopt;
    }
    return sound;
}

// Prints the strum readings of one recording: each string heard, its Hz and
// its cents from its own target; false when it cannot be read.
bool listenStrum(const std::string& path, const tonewick::strings::Targets& targets)
{
    const auto sound = readSound(path);
    if (!sound)
        return false;
    // A new detector for each recording, set to its sample rate, so that nothing heard in one file
    // carries over to the next.
    tonewick::pitch::StrumDetector detector(targets, sound->rate);
    // Blocks shorter than the detector's 10 ms between analyses, so that
    // each analysis gives its lines.
    constexpr std::size_t block = 32;
    std::int64_t last = 0;
    const std::span<const float> samples = sound->samples;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        // The last block may be shorter: 100 samples go in as 32, 32, 32 and 4.
        const auto& readings = detector.feed(samples.subspan(at, std::min(block, samples.size() - at)));
        // Most blocks complete no analysis and leave readingEnd where it was; without this test
        // the same reading would be printed again for each of them. At 8000 Hz a block is 4 ms, so
        // two or three pass between analyses.
        if (detector.readingEnd() == last)
            continue;
        last = detector.readingEnd();
        // readingEnd counts samples from the start of the recording, so dividing by the rate gives
        // seconds.
        const double seconds = static_cast<double>(last) / sound->rate;
        bool heard = false;
        for (int string = 0; string < tonewick::strings::kCount; ++string) {
            if (!readings[string])
                continue;
            heard = true;
            // Cents are 1200 times the base-2 logarithm of the ratio to the target: 445 Hz against
            // 440 gives +19.56, and an octave up +1200.00.
            std::printf("%.3f\t%s\t%.3f\t%+.2f\n", seconds, std::string(tonewick::strings::name(string)).c_str(),
                        *readings[string], 1200 * std::log2(*readings[string] / targets[string]));
        }
        if (!heard)
            std::printf("%.3f\t-\t-\t-\n", seconds);
    }
    // Sends this file's lines out before the next file's error can reach stderr, which keeps the
    // two in order when both go to one place.
    std::fflush(stdout);
    return true;
}

// Prints the readings of one recording; false when it cannot be read.
bool listen(const std::string& path, const tonewick::strings::Targets& targets, int chosen)
{
    const auto sound = readSound(path);
    if (!sound)
        return false;
    tonewick::pitch::PitchDetector detector(sound->rate);
    // Blocks shorter than the detector's 10 ms between analyses, so that
    // each analysis is a line.
    constexpr std::size_t block = 32;
    std::int64_t last = 0;
    const std::span<const float> samples = sound->samples;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const auto hz = detector.feed(samples.subspan(at, std::min(block, samples.size() - at)));
        if (detector.readingEnd() == last)
            continue;
        last = detector.readingEnd();
        const double seconds = static_cast<double>(last) / sound->rate;
        // An analysis that found no pitch still gets its line, with all five columns, so a script
        // can split every line alike.
        if (!hz) {
            std::printf("%.3f\t-\t-\t-\t-\n", seconds);
            continue;
        }
        // chosen is -1 without --string, or the string's index from 0. A negative stringIndex in
        // the result means that no string was named; the note is printed all the same.
        const tonewick::strings::Naming named = tonewick::strings::nameOf(*hz, targets, chosen);
        if (named.stringIndex < 0)
            std::printf("%.3f\t%.3f\t-\t-\t%s\n", seconds, *hz, named.note.c_str());
        else
            std::printf("%.3f\t%.3f\t%s\t%+.2f\t%s\n", seconds, *hz,
                        std::string(tonewick::strings::name(named.stringIndex)).c_str(), named.cents,
                        named.note.c_str());
    }
    std::fflush(stdout);
    return true;
}

// Reads all arguments before it opens a recording, so a wrong option prints no readings. Returns
// 0, or 2 for a usage error or when a file could not be read.
int run(const std::vector<std::string>& args)
{
    std::optional<tonewick::strings::Targets> targets;
    int chosen = -1;
    bool strum = false;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option's value, given as "--name VALUE" or "--name=VALUE".
        std::string value;
        // On a match, value is filled and, in the two-word form, i moves past it; arg still refers
        // to the option itself. The next argument is taken whatever it looks like. An option that
        // comes last without a value does not match, and falls to the branch below that reports
        // it.
        const auto takes = [&](const std::string& name) {
            if (arg == name && i + 1 < args.size()) {
                value = args[++i];
                return true;
            }
            if (arg.rfind(name + "=", 0) == 0) {
                value = arg.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        // A lone "-" and an empty argument count as file names, as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (takes("--string")) {
            if (value.size() != 1 || value[0] < '1' || value[0] > '4')
                return usageError("--string: '" + value + "' is not a string number, 1 to 4");
            // Strings are 1 to 4 for the user and 0 to 3 in the code. Given twice, the last one
            // holds.
            chosen = value[0] - '1';
        } else if (arg == "--string") {
            return usageError("--string needs a string number, 1 to 4");
        } else if (arg == "--strum") {
            strum = true;
        } else if (takes("--targets")) {
            targets = parseTargets(value);
            if (!targets)
                return usageError("--targets: '" + value + "' is not four frequencies in Hz, A,E,C,G");
        } else if (arg == "--targets") {
            return usageError("--targets needs four frequencies in Hz, A,E,C,G");
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    // Tested after the loop, so that the order of the two options does not matter.
    if (strum && chosen >= 0)
        return usageError("--strum hears every string; --string chooses one");
    if (files.empty())
        return usageError("no file to read");
    if (!targets) {
        // The tones the program plays, beside it.
        targets = tonewick::strings::measureToneFolder(tonewick::executableFolder(), tonewick::readMono,
                                                       "tonewick-pitch");
    }
    // One unreadable file does not stop the rest: the others are still read, and the status stays
    // 2.
    int status = 0;
    for (const std::string& file : files)
        if (!(strum ? listenStrum(file, *targets) : listen(file, *targets, chosen)))
            status = 2;
    return status;
}

} // namespace

#ifdef _WIN32
// The command line as the system holds it, in UTF-16, so that any file name
// can be given.
int wmain(int argc, wchar_t* argv[])
{
    std::vector<std::string> args;
    // Starts at 1 to leave out the program's own name, which run would take for a file.
    for (int i = 1; i < argc; ++i)
        args.push_back(tonewick::narrow(argv[i]));
    return run(args);
}
#else
int main(int argc, char* argv[])
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
