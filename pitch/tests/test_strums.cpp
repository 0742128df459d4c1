// The strum detector on real strums: strings rendered one at a time from a
// soundfont and mixed (tests/strums), judged against each string's pitch
// measured on its own rendering, as the folder's README lists it.
#include "Check.h"
#include "Strings.h"
#include "StrumDetector.h"
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using tonewick::pitch::StrumDetector;

namespace {

std::string folder;

double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

// The stretches the references cover, after the last onset: each the
// detector's longest window.
constexpr int kStretches = 4;
constexpr double kFirst = 0.3, kStretch = 0.25;

struct Reference {
    int string;       // 0 to 3
    double lastOnset; // seconds
    double hz[kStretches];
};

// The README's table of references: | `file.wav` | string | onset | Hz ... |
std::map<std::string, std::vector<Reference>> references()
{
    std::map<std::string, std::vector<Reference>> out;
    std::ifstream in(folder + "/README.md");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(cell);
        if (cells.size() != 4 + kStretches || cells[1].find(".wav`") == std::string::npos)
            continue;
        Reference r{};
        std::string joined;
        for (std::size_t k = 2; k < cells.size(); ++k)
            joined += cells[k];
        std::istringstream numbers(joined);
        numbers >> r.string >> r.lastOnset;
        for (double& hz : r.hz)
            numbers >> hz;
        if (!numbers)
            continue;
        --r.string;
        const auto quote = cells[1].find('`');
        out[cells[1].substr(quote + 1, cells[1].rfind('`') - quote - 1)].push_back(r);
    }
    return out;
}

void strums()
{
    const auto table = references();
    CHECK_EQ(table.size(), std::size_t{3});
    for (const auto& [file, strings] : table) {
        tonewick::testing::Row row(file);
        std::ifstream in(folder + "/" + file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto sound = tonewick::wav::decodeMono(bytes);
        if (!CHECK(sound))
            continue;
        const double rate = sound->rate;
        auto targets = tonewick::strings::equalTempered();
        std::array<const Reference*, 4> of{};
        for (const Reference& r : strings) {
            of[r.string] = &r;
            if (r.string == 3 && r.hz[0] < 230)
                targets[3] /= 2; // tuned with the low G
        }
        const double lastOnset = strings.front().lastOnset;

        StrumDetector detector(targets, rate);
        std::array<std::array<std::optional<double>, kStretches>, 4> judged{};
        int steady = 0, shown = 0;
        const std::size_t block = 256;
        std::int64_t last = 0;
        for (std::size_t at = 0; at < sound->samples.size(); at += block) {
            const auto& readings = detector.feed(
                std::span<const float>(sound->samples).subspan(at, std::min(block, sound->samples.size() - at)));
            if (detector.readingEnd() == last)
                continue;
            last = detector.readingEnd();
            const double start = detector.readingStart() / rate - lastOnset, end = last / rate - lastOnset;
            if (end >= 0.3 && end <= 0.8) {
                ++steady;
                shown += detector.strum();
            }
            for (int string = 0; string < 4; ++string) {
                tonewick::testing::Row stringRow(std::string(tonewick::strings::name(string)));
                const auto& hz = readings[string];
                if (!of[string]) {
                    if (!CHECK(!hz))
                        std::printf("  damped, read at %.3f s: %.3f Hz\n", end, *hz);
                    continue;
                }
                // Never far off once the strings have sounded 100 ms.
                const int k = std::clamp(static_cast<int>((end - kFirst) / kStretch), 0, kStretches - 1);
                const double nearest = of[string]->hz[k];
                if (hz && end >= 0.1 && !CHECK(std::abs(cents(*hz, nearest)) < 10))
                    std::printf("  at %.3f s: %.3f Hz, reference %.3f Hz\n", end, *hz, nearest);
                // The reading over a reference's stretch, to within a hop.
                for (int s = 0; s < kStretches; ++s)
                    if (std::abs(start - (kFirst + s * kStretch)) < 0.005
                        && std::abs(end - (kFirst + (s + 1) * kStretch)) < 0.005)
                        judged[string][s] = hz ? cents(*hz, of[string]->hz[s]) : INFINITY;
            }
        }
        for (const Reference& r : strings) {
            tonewick::testing::Row stringRow(std::string(tonewick::strings::name(r.string)));
            for (int k = 0; k < kStretches; ++k) {
                const auto& error = judged[r.string][k];
                std::printf("  %s %s from %.2f s: %+.3f cent\n", file.c_str(),
                            std::string(tonewick::strings::name(r.string)).c_str(), kFirst + k * kStretch,
                            error.value_or(NAN));
                // From 0.8 s a string may have faded 40 dB under the others
                // (a nylon E4 falls 20 dB in a quarter second at its loop's
                // seam): unread, or read within a cent.
                if (CHECK(error.has_value()) && !(std::isinf(*error) && k >= 2))
                    CHECK(std::abs(*error) < (k < 2 ? 0.5 : 1.0));
            }
        }
        CHECK(steady > 0 && shown == steady);
    }
}

} // namespace

int main(int argc, char** argv)
{
    folder = argc > 1 ? argv[1] : "tests/strums";
    return tonewick::testing::run({{"strums", strums}});
}
