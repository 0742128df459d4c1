#pragma once

#include <functional>
#include <string>

class frmTune;

namespace tonewick {

class SoundPlayer;

// The program from Qt's start to its end, for main and for whatever must start
// exactly as it does (the Wayland probe, the bench): the application's names,
// the window playing through `sound` the tones in `toneFolder`, shown as the
// desktop needs it, and the event loop until it is closed. Returns the loop's
// status through exitHereOnWayland, so on Wayland it may not return at all.
// `prepare` gets the window after it is made, before it is shown.
int runProgram(int& argc, char** argv, SoundPlayer& sound, const std::string& toneFolder,
               const std::function<void(frmTune&)>& prepare = {});

} // namespace tonewick
