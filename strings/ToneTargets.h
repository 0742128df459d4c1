#pragma once

// The targets a reading is compared with: the pitch of each of the four tone
// files the buttons play, so that tones made for 442 Hz or a low G are what
// the player tunes to.

#include "Strings.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tonewick {

struct MonoSound {
    std::vector<float> samples; // channels averaged, in [-1, 1]
    double rate = 0;
};

// A recording read whole and mixed to mono; nothing when path is not a
// regular file or cannot be decoded. Linux reads whatever libsndfile reads
// (through its sound module); Windows reads WAV (windows/WavFile.h).
std::optional<MonoSound> readMono(const std::string& path);

struct ToneTargets {
    pitch::Targets hz{};
    // Which strings' targets were measured; the others are equal-tempered
    // at A4 = 440 Hz.
    std::array<bool, 4> measured{};
    // One line for the user, to be said once, when any string fell back;
    // empty otherwise.
    std::string notice;
};

// Measures each tone file once; paths by string index (A, E, C, G), as the
// buttons play them.
ToneTargets measureToneTargets(const std::array<std::string, 4>& paths);

} // namespace tonewick
