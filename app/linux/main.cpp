#include "AlsaSoundPlayer.h"
#include "ExecutableFolder.h"
#include "ProgramRun.h"
#include "SoundLog.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char* argv[])
{
    // Without a display Qt aborts with a message about platform plugins that
    // tells a user little; say what is missing and how to get one.
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        std::fputs("tonewick: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "To run it without a desktop, start a virtual X server first:\n"
                   "    Xvfb :99 & DISPLAY=:99 tonewick\n",
                   stderr);
        return 1;
    }

    tonewick::logSoundThroughQt();
    tonewick::AlsaSoundPlayer sound;
    return tonewick::runProgram(argc, argv, sound, tonewick::executableFolder());
}
