/*
 * Runs the tuning window in Qt's event loop; the sound player, declared first, outlives the
 * window.
 */
#include "AlsaSoundPlayer.h"
#include "ExecutableFolder.h"
#include "frmTune.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    tonewick::AlsaSoundPlayer sound;
    frmTune window(sound, tonewick::executableFolder());
    window.show();
    return app.exec();
}
