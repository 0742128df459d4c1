#pragma once

#include <alsa/asoundlib.h>
#include <sndfile.h>

namespace tonewick::soundlib {

// ALSA and libsndfile, loaded at the first play rather than with the program:
// with the codecs libsndfile brings they are nine libraries, whose loading
// and relocation cost every start some milliseconds and a megabyte of
// memory, for a sound that comes seconds later at the earliest.
// Each call has the library's own type and name, less the prefix.
struct Alsa {
    decltype(&::snd_lib_error_set_handler) lib_error_set_handler;
    decltype(&::snd_strerror) strerror;
    decltype(&::snd_pcm_open) pcm_open;
    decltype(&::snd_pcm_set_params) pcm_set_params;
    decltype(&::snd_pcm_writei) pcm_writei;
    decltype(&::snd_pcm_wait) pcm_wait;
    decltype(&::snd_pcm_state) pcm_state;
    decltype(&::snd_pcm_delay) pcm_delay;
    decltype(&::snd_pcm_start) pcm_start;
    decltype(&::snd_pcm_recover) pcm_recover;
    decltype(&::snd_pcm_drop) pcm_drop;
    decltype(&::snd_pcm_close) pcm_close;
    decltype(&::snd_pcm_dump) pcm_dump;
    decltype(&::snd_output_buffer_open) output_buffer_open;
    decltype(&::snd_output_buffer_string) output_buffer_string;
    decltype(&::snd_output_close) output_close;
};

struct Sndfile {
    decltype(&::sf_open_virtual) open_virtual;
    decltype(&::sf_readf_float) readf_float;
    decltype(&::sf_close) close;
};

// Loaded on the first call, once for the process, from any thread; null when
// the library or one of its calls is missing (what went wrong in *why).
const Alsa* alsa(const char** why = nullptr);
const Sndfile* sndfile(const char** why = nullptr);

} // namespace tonewick::soundlib
