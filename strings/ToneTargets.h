#pragma once

// The targets a reading is compared with: the pitch of each of the four tone
// files the buttons play, so that tones made for 442 Hz or a low G are what
// the player tunes to.

#include "MonoSound.h"
#include "Strings.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tonewick::strings {

// Reads a recording whole, mixed to mono; nothing when it cannot. The
// platform's readMono (platform/ReadMono.h), passed in: reading a file is
// device work, measuring it is not.
using ReadMono = std::function<std::optional<pitch::MonoSound>(const std::string& path)>;

struct ToneTargets {
    Targets hz{};
    // Which strings' targets were measured; the others are equal-tempered
    // at A4 = 440 Hz.
    std::array<bool, kCount> measured{};
    // One line for the user, to be said once, when any string fell back;
    // empty otherwise.
    std::string notice;
};

// Measures each tone file once; paths by string index (A, E, C, G), as the
// buttons play them.
ToneTargets measureToneTargets(const std::array<std::string, kCount>& paths, const ReadMono& read);

// The four tone files in folder measured, and a fallback said on stderr as
// "program: notice".
Targets measureToneFolder(const std::string& folder, const ReadMono& read, std::string_view program);

} // namespace tonewick::strings
