#pragma once

#include "CapturePcm.h"
#include "Pcm.h"
#include "ToneSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tonewick {

// ALSA and libsndfile are reached through two small modules of ours that lie
// in a folder of the program's own, each linked to its library in the
// ordinary way, and loaded at the first play rather than with the program: with the codecs
// libsndfile brings they are nine libraries, whose loading costs every start
// some milliseconds and a megabyte, for a sound that comes seconds later at
// the earliest. Two, not one: without libsndfile a tone still gives way to
// the default sound, which needs ALSA alone.
struct AlsaModule {
    std::unique_ptr<Pcm> (*makePcm)();
    // ALSA's words for one of its error codes.
    const char* (*describe)(int error);
    // The Listen window's input.
    std::unique_ptr<CapturePcm> (*makeCapturePcm)();
};

struct SndfileModule {
    // A WAV file on fd, which it takes over, or in memory; null when it
    // cannot be decoded.
    std::unique_ptr<ToneSource> (*openDescriptor)(int fd);
    std::unique_ptr<ToneSource> (*openBytes)(std::vector<std::uint8_t> bytes);
};

namespace soundmodules {

// Loaded on the first call, once for the process, from any thread, by full
// path from the executable's folder; null when the module or its library
// cannot be loaded, which is then said once on stderr.
const AlsaModule* alsa();
const SndfileModule* sndfile();

} // namespace soundmodules

} // namespace tonewick

// Each module's one entry point.
extern "C" {
const tonewick::AlsaModule* tonewick_alsa_module();
const tonewick::SndfileModule* tonewick_sndfile_module();
}
