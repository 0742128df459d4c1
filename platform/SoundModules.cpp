#include "SoundModules.h"

#include "ExecutableFolder.h"
#include "SoundDiagnostics.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace tonewick {

namespace {

std::atomic<SoundDiagnosticSink> diagnosticSink{nullptr};

// One module, from the executable's folder only: a search could find
// another program's file of the same name.
template <typename Module> const Module* load(const char* fileName, const char* entryName, const char* whatIsLost)
{
    const std::string path = executableFolder() + '/' + fileName;
    const auto start = std::chrono::steady_clock::now();
    // Every call bound now: a library that lacks one fails here, where it
    // can be said, not at the call, which would end the process. Never
    // closed: a stuck play's thread may still be inside it at the end.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const Module* module = nullptr;
    if (handle) {
        if (auto entry = reinterpret_cast<const Module* (*)()>(dlsym(handle, entryName)))
            module = entry();
    }
    if (!module) {
        // dlerror names the file that failed, the module or a library it
        // needs, and why.
        const char* why = dlerror();
        std::fprintf(stderr, "tonewick: %s: %s\n", whatIsLost, why ? why : path.c_str());
        noteSound("could not load " + path);
        return nullptr;
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    noteSound("loaded " + path + " in " + std::to_string(took.count()) + " us");
    return module;
}

} // namespace

void setSoundDiagnosticSink(SoundDiagnosticSink sink)
{
    diagnosticSink.store(sink);
}

void noteSound(const std::string& note)
{
    if (const SoundDiagnosticSink sink = diagnosticSink.load())
        sink(note);
}

namespace soundmodules {

const AlsaModule* alsa()
{
    static const AlsaModule* const module = load<AlsaModule>(TONEWICK_ALSA_MODULE, "tonewick_alsa_module",
                                                             "no sound: ALSA's library could not be loaded");
    return module;
}

const SndfileModule* sndfile()
{
    static const SndfileModule* const module = load<SndfileModule>(
        TONEWICK_SNDFILE_MODULE, "tonewick_sndfile_module",
        "tones play as the default sound: libsndfile could not be loaded");
    return module;
}

} // namespace soundmodules

std::unique_ptr<Pcm> makeAlsaPcm()
{
    const AlsaModule* module = soundmodules::alsa();
    return module ? module->makePcm() : nullptr;
}

} // namespace tonewick
