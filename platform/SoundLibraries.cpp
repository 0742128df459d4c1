#include "SoundLibraries.h"

#include <dlfcn.h>

#include <string>

namespace tonewick::soundlib {

namespace {

// A library's calls, looked up by name; the reason, empty when all are found.
struct Loaded {
    void* handle = nullptr;
    std::string why;

    explicit Loaded(const char* soname)
    {
        // RTLD_NODELETE: the sound threads a stuck play leaves behind may
        // still be inside the library when the process ends.
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            why = dlerror();
    }

    template <typename F> void find(F& call, const char* name)
    {
        if (!handle)
            return;
        call = reinterpret_cast<F>(dlsym(handle, name));
        if (!call && why.empty())
            why = std::string(name) + " is missing";
    }
};

const char* reason(const Loaded& loaded)
{
    return loaded.why.c_str();
}

// ALSA's library writes its own lines on stderr for every failed open;
// a play says what matters once instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...)
{
}

} // namespace

const Alsa* alsa(const char** why)
{
    static Alsa calls{};
    static const Loaded loaded = [] {
        Loaded l("libasound.so.2");
        l.find(calls.lib_error_set_handler, "snd_lib_error_set_handler");
        l.find(calls.strerror, "snd_strerror");
        l.find(calls.pcm_open, "snd_pcm_open");
        l.find(calls.pcm_set_params, "snd_pcm_set_params");
        l.find(calls.pcm_writei, "snd_pcm_writei");
        l.find(calls.pcm_wait, "snd_pcm_wait");
        l.find(calls.pcm_state, "snd_pcm_state");
        l.find(calls.pcm_delay, "snd_pcm_delay");
        l.find(calls.pcm_start, "snd_pcm_start");
        l.find(calls.pcm_recover, "snd_pcm_recover");
        l.find(calls.pcm_drop, "snd_pcm_drop");
        l.find(calls.pcm_close, "snd_pcm_close");
        l.find(calls.pcm_dump, "snd_pcm_dump");
        l.find(calls.output_buffer_open, "snd_output_buffer_open");
        l.find(calls.output_buffer_string, "snd_output_buffer_string");
        l.find(calls.output_close, "snd_output_close");
        if (l.why.empty())
            calls.lib_error_set_handler(quietAlsa);
        return l;
    }();
    if (why)
        *why = reason(loaded);
    return loaded.why.empty() ? &calls : nullptr;
}

const Sndfile* sndfile(const char** why)
{
    static Sndfile calls{};
    static const Loaded loaded = [] {
        Loaded l("libsndfile.so.1");
        l.find(calls.open_virtual, "sf_open_virtual");
        l.find(calls.readf_float, "sf_readf_float");
        l.find(calls.close, "sf_close");
        return l;
    }();
    if (why)
        *why = reason(loaded);
    return loaded.why.empty() ? &calls : nullptr;
}

} // namespace tonewick::soundlib
