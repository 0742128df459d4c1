// The program's start-up with one removed cost put back, so that bench/run
// shows each cost against the program in the same run. It starts through the
// program's own runProgram, as app/linux/main.cpp does; what it adds is chosen
// by its argument:
//
//   bench-startup-costs                  the program as it is (a check on the start)
//   bench-startup-costs --four-image-icon  the window icon carrying the 32, 64,
//       128 and 256 pixel images, all sent to the X server
//   bench-startup-costs-linked           built linked to ALSA and libsndfile,
//       which then load with the program, their codecs with them
#include "AlsaSoundPlayer.h"
#include "ExecutableFolder.h"
#include "Pictures.h"
#include "ProgramRun.h"
#include "frmTune.h"

#include <cstring>

int main(int argc, char* argv[])
{
    bool fourImages = false;
    for (int i = 1; i < argc; ++i)
        fourImages = fourImages || !std::strcmp(argv[i], "--four-image-icon");

    tonewick::AlsaSoundPlayer sound;
    return tonewick::runProgram(argc, argv, sound, tonewick::executableFolder(), [fourImages](frmTune& window) {
        if (!fourImages)
            return;
        // The same pixels as the icon file's four images, each its own pixmap.
        const QIcon design = tonewick::pictures::instrumentIcon();
        QIcon icon;
        for (int size : {32, 64, 128, 256})
            icon.addPixmap(design.pixmap(size, size));
        window.setWindowIcon(icon);
    });
}
