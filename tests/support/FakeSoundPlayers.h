#pragma once

// Sound outputs that play nothing, for the window's tests: one that ignores
// every play, one that keeps each path it is asked to play, and one that only
// counts, for runs of thousands of plays that must not grow. Standard C++, for
// the tests of both front ends.

#include "SoundPlayer.h"

#include <string>
#include <vector>

namespace tonewick::testing {

class SilentSoundPlayer : public SoundPlayer {
public:
    void play(const std::string&) override {}
};

class RecordingSoundPlayer : public SoundPlayer {
public:
    void play(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

class CountingSoundPlayer : public SoundPlayer {
public:
    void play(const std::string& path) override
    {
        ++plays;
        lastPath = path;
    }
    long plays = 0;
    std::string lastPath;
};

} // namespace tonewick::testing
