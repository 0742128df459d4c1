#pragma once

#include "MonoSound.h"

#include <optional>
#include <string>

namespace tonewick {

// A recording read whole and mixed to mono; nothing when path is not a
// regular file or cannot be decoded. Linux reads whatever libsndfile reads
// (through its sound module); Windows reads WAV (windows/WavFile.h).
std::optional<pitch::MonoSound> readMono(const std::string& path);

} // namespace tonewick
