#include "AlsaSoundPlayer.h"
#include "CommandLine.h"
#include "ExecutableFolder.h"
#include "Listening.h"
#include "ProgramRun.h"
#include "ReadMono.h"
#include "SoundCapture.h"
#include "SoundLog.h"
#include "ToneTargets.h"
#include "frmTune.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char* argv[])
{
    const tonewick::CommandLine line = tonewick::readCommandLine(argc, argv);
    if (line.exitStatus)
        return *line.exitStatus;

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
    // Our tones, told to the Listen window as the controller plays them.
    tonewick::ListeningObserver toListening;
    const std::string folder = tonewick::executableFolder();
    return tonewick::runProgram(argc, argv, sound, folder, [&](frmTune& window) {
        // The tone files measured at the first listen, not at start-up.
        const auto targets = [folder] {
            return tonewick::strings::measureToneFolder(folder, tonewick::readMono, "tonewick");
        };
        // Belongs to the window, and goes with it.
        auto* listening = new tonewick::Listening(window, targets,
                                                  [] { return std::make_unique<tonewick::SoundCapture>(); });
        toListening.setListening(listening);
        window.setTuneObserver(&toListening);
        tonewick::offerListening(window, *listening);
        // Once the tuning window is shown, so that it opens beside it.
        if (line.listen)
            QTimer::singleShot(0, listening, &tonewick::Listening::open);
    });
}
