#pragma once

// Every way listening can fail, once for both platforms: the words in the
// window, after how long each is told, and whether the device is tried
// again. Standard C++ only.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tonewick::listen {

enum class Fault {
    NoLibrary,  // the system's sound library would not load
    NoThread,   // no thread for the device's work
    NoDevice,   // the system lists no recording device
    InUse,      // another program holds the device
    CannotOpen, // the device would not open, for the sound system's reason
    WontStart,  // it opened, but would not take its buffers or start
    BadRate,    // it offers no rate the detector can use
    Silence,    // it gives nothing but exact zeros: muted, or refused to us
    Stalled,    // it sends nothing at all
    Gone,       // it failed while listening: pulled out, the server gone
};

struct FaultFacts {
    Fault kind;
    // In the window, in a person's words; on stderr with the sound
    // system's own after it.
    std::string_view line;
    // How long the condition lasts before it is told.
    std::chrono::milliseconds toldAfter;
    // Whether the device is opened again after it: a system without its
    // sound library will not grow one.
    bool retried;
    // Whether it is found on opening the device, rather than of a device
    // that listens: a retry that fails so is not told again.
    bool onOpening;
};

inline constexpr FaultFacts kFaults[] = {
    {Fault::NoLibrary, "Cannot listen: the system's sound library would not load.", {}, false, true},
    {Fault::NoThread, "Cannot listen: no thread for the microphone.", {}, false, true},
    {Fault::NoDevice, "No microphone found. Listening once one is connected.", {}, true, true},
    {Fault::InUse, "The microphone is in use by another program. Listening once it is free.", {}, true, true},
    {Fault::CannotOpen, "Cannot listen: the microphone would not open.", {}, true, true},
    {Fault::WontStart, "Cannot listen: the microphone would not start.", {}, true, true},
    {Fault::BadRate, "Cannot listen: the microphone offers no rate from 8 to 192 kHz.", {}, true, true},
    {Fault::Silence, "Only silence: is the microphone muted, or off in Settings > Privacy & security?",
     std::chrono::milliseconds(3000), true, false},
    {Fault::Stalled, "The microphone sends nothing. Listening again when it does.", std::chrono::milliseconds(2000),
     true, false},
    {Fault::Gone, "The microphone has gone. Listening again when it is back.", {}, true, false},
};

const FaultFacts& factsOf(Fault kind);

// The line the window shows.
std::string faultLine(Fault kind);

// A device that failed, or was given up, is opened again this long after.
inline constexpr std::chrono::milliseconds kRetryEvery{1000};

// The rates the detector takes, in Hz.
inline constexpr unsigned kLowestRate = 8000;
inline constexpr unsigned kHighestRate = 192000;

} // namespace tonewick::listen
