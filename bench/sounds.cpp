// Finds the sounds in a recording made by bench-capture and measures them.
//
//   bench-sounds RAWFILE LOGFILE [CLICKSFILE]
//
// Prints a line "sound START_MS END_MS" per sound (on the recording's
// timeline), "gap I MS" for the silence before sound I (counted from 0) less
// 2000 ms, and, for each click in
// CLICKSFILE (wall times in seconds, as bash's EPOCHREALTIME), "click MS": the
// time until the first samples of the next sound arrived from the sink
// ("click missed" when no sound began within a second).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr int kThreshold = 200;       // of 32767; the null sink is silent at 0
constexpr long kSilence = 48000 / 50; // 20 ms of quiet ends a sound

struct Sound {
    long start;
    long end;
};

struct Block {
    long long frames; // frames recorded once this block was in
    long long atNs;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-sounds RAWFILE LOGFILE [CLICKSFILE]\n");
        return 2;
    }
    std::ifstream rawIn(argv[1], std::ios::binary);
    std::vector<short> samples;
    short s;
    while (rawIn.read(reinterpret_cast<char*>(&s), sizeof s))
        samples.push_back(s);

    std::vector<Block> blocks;
    std::ifstream logIn(argv[2]);
    std::string word;
    while (logIn >> word) {
        if (word == "xrun") {
            logIn >> word;
            std::printf("xrun %s\n", word.c_str());
            continue;
        }
        Block b{std::atoll(word.c_str()), 0};
        logIn >> b.atNs;
        blocks.push_back(b);
    }

    std::vector<Sound> sounds;
    long quiet = kSilence;
    for (long i = 0; i < static_cast<long>(samples.size()); ++i) {
        if (std::abs(samples[i]) > kThreshold) {
            if (quiet >= kSilence)
                sounds.push_back({i, i + 1});
            sounds.back().end = i + 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    for (const Sound& sound : sounds)
        std::printf("sound %.3f %.3f\n", sound.start * 1000 / kRate, sound.end * 1000 / kRate);
    for (std::size_t i = 1; i < sounds.size(); ++i) {
        const double gap = (sounds[i].start - sounds[i - 1].end) * 1000 / kRate;
        std::printf("gap %zu %.3f\n", i, gap - 2000);
    }

    if (argc < 4)
        return 0;
    // When the block holding a sound's first sample arrived.
    auto arrival = [&](long frame) -> long long {
        for (const Block& b : blocks)
            if (b.frames > frame)
                return b.atNs;
        return -1;
    };
    std::ifstream clicksIn(argv[3]);
    std::string click;
    while (clicksIn >> click) {
        const std::size_t dot = click.find('.');
        std::string micros = dot == std::string::npos ? "" : click.substr(dot + 1);
        micros.resize(6, '0');
        const long long clickNs = std::atoll(click.substr(0, dot).c_str()) * 1000000000LL
            + std::atoll(micros.c_str()) * 1000LL;
        // The next sound, if it came within a second; else the click missed.
        bool found = false;
        for (const Sound& sound : sounds) {
            const long long at = arrival(sound.start);
            if (at > clickNs) {
                found = at - clickNs < 1000000000LL;
                if (found)
                    std::printf("click %.3f\n", (at - clickNs) / 1e6);
                break;
            }
        }
        if (!found)
            std::printf("click missed\n");
    }
    return 0;
}
