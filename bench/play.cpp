// Drives the program's sound facility directly.
//
//   bench-play time FILE N
//       plays FILE N times; prints, one a line, each play's wall time minus
//       the sound's length, in ms (the first play loads the sound libraries).
//   bench-play stream WARMFILE FILE SECONDS
//       plays WARMFILE once (so that the sound libraries are in), takes the
//       resident set size, then plays FILE and, SECONDS later, prints
//       "IDLE_KB PEAK_KB" and ends the process in the middle of that play.
//   bench-play seq FILE N PAUSE_MS
//       plays FILE N times with PAUSE_MS of sleep between a play's return and
//       the next play: the rhythm of the facility alone, without the window.
#include "AlsaSoundPlayer.h"
#include "ProcStatus.h"
#include "ToneSource.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench-play time FILE N | bench-play stream WARMFILE FILE SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    tonewick::AlsaSoundPlayer player;
    if (argc == 4 && !std::strcmp(argv[1], "time")) {
        auto source = tonewick::ToneSource::openFile(argv[2]);
        if (!source) {
            std::fprintf(stderr, "bench-play: cannot read %s\n", argv[2]);
            return 1;
        }
        const double lengthMs = 1000.0 * source->frames() / source->rate();
        source.reset();
        const int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i) {
            const auto start = std::chrono::steady_clock::now();
            player.play(argv[2]);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            std::printf("%.3f\n", took.count() - lengthMs);
        }
        return 0;
    }
    if (argc == 5 && !std::strcmp(argv[1], "seq")) {
        const int n = std::atoi(argv[3]);
        const auto pause = std::chrono::milliseconds(std::atoi(argv[4]));
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(pause);
            player.play(argv[2]);
        }
        return 0;
    }
    if (argc == 5 && !std::strcmp(argv[1], "stream")) {
        player.play(argv[2]);
        const long idle = bench::statusKb("self", "VmRSS");
        // Peak from here on: writing 5 resets the high-water mark to now.
        const bool reset = std::ofstream("/proc/self/clear_refs") << "5" << std::flush ? true : false;
        const double seconds = std::atof(argv[4]);
        // The play runs on this thread, as in the program; a watcher ends it.
        std::thread([idle, reset, seconds] {
            long peak = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end) {
                const long rss = bench::statusKb("self", "VmRSS");
                peak = rss > peak ? rss : peak;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (reset)
                peak = std::max(peak, bench::statusKb("self", "VmHWM"));
            std::printf("%ld %ld\n", idle, peak);
            std::fflush(stdout);
            _exit(0);
        }).detach();
        player.play(argv[3]);
        std::fprintf(stderr, "bench-play: the long play ended before the watch did\n");
        return 1;
    }
    return usage();
}
