/*
 * Carries sounds and pitch readings between the benches and the commands they measure. save writes
 * samples as a 16-bit mono file that a command can read, and readingsOf runs the command and
 * parses what it prints into the Reading type that in-process results also use. cents and
 * percentile then reduce readings to figures. childCpuSeconds counts a command only once it has
 * been waited for, which readingsOf does before returning.
 */
#pragma once

// What the pitch benches share: reading and writing the sounds, the peers'
// readings, and the figures' arithmetic.

#include "WavFile.h"

#include "Bytes.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tonewick::bench {

// An empty hz still marks a moment at which the method reported no pitch.
struct Reading {
    double end; // seconds: the end of the audio it used
    std::optional<double> hz;
    double start; // and its start, where the method says; else negative
};

// Positive when a is the higher: cents(880, 440) is 1200, an octave. Both must be above zero.
inline double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

inline tonewick::wav::MonoSound load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto sound = tonewick::wav::decodeMono(bytes);
    if (!sound) {
        std::fprintf(stderr, "bench: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return *sound;
}

// As 16-bit samples, as a capture gives them.
inline std::int16_t quantised(float v)
{
    // The upper limit is one step below 1 because 32768 does not fit: 1.0 becomes 32767, -1.0
    // becomes -32768.
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 32767.0f / 32768) * 32768));
}

inline void save(const std::string& path, const std::vector<float>& x, double rate)
{
    const auto header = tonewick::bytes::pcmWaveHeader(static_cast<std::uint32_t>(rate), 1, 16,
                                                       static_cast<std::uint32_t>(2 * x.size()));
    std::string out(header.begin(), header.end());
    for (const float v : x)
        tonewick::bytes::appendLe(out, static_cast<std::uint16_t>(quantised(v)), 2);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // command opens it.
    std::ofstream(path, std::ios::binary) << out;
}

// A running total over finished children; take it before and after a command and subtract.
inline double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double ownCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Lines of "time hz" from a command; a frequency of 0 is no reading.
inline std::vector<Reading> readingsOf(const std::string& command, double shift, int hzColumn)
{
    std::vector<Reading> out;
    FILE* pipe = popen(command.c_str(), "r");
    char line[256];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        std::vector<std::string> fields;
        std::string field;
        for (const char* c = line; *c && *c != '\n'; ++c) {
            if (*c == '\t' || *c == ' ') {
                if (!field.empty())
                    fields.push_back(field);
                field.clear();
            } else {
                field += *c;
            }
        }
        // The last field has no blank after it to push it.
        if (!field.empty())
            fields.push_back(field);
        // hzColumn counts from 0, so column 1 needs at least two fields; shorter lines are
        // skipped.
        if (static_cast<int>(fields.size()) <= hzColumn)
            continue;
        const double t = std::atof(fields[0].c_str()) + shift;
        const double hz = fields[hzColumn] == "-" ? 0 : std::atof(fields[hzColumn].c_str());
        // A line without a pitch is kept with its time. The start of -1 says the command did not
        // tell it.
        out.push_back({t, hz > 0 ? std::optional<double>(hz) : std::nullopt, -1});
    }
    if (pipe)
        pclose(pipe);
    return out;
}

// Nearest rank, with p from 0 to 1: for ten values and 0.9, 0.9 * 9 + 0.5 = 8.6 picks index 8. The
// vector is a copy, so the caller's order survives the sort.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

} // namespace tonewick::bench
