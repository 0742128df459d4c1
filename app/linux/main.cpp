#include "AlsaSoundPlayer.h"
#include "ExecutableFolder.h"
#include "Product.h"
#include "SoundLog.h"
#include "TitleBarFrame.h"
#include "WaylandExit.h"
#include "frmTune.h"

#include <QApplication>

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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tonewick"));
    QApplication::setApplicationDisplayName(QStringLiteral(TONEWICK_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(TONEWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TONEWICK_APP_ID));
    tonewick::logSoundThroughQt();

    const int status = [&] {
        tonewick::AlsaSoundPlayer sound;
        frmTune window(sound, tonewick::executableFolder());
        // Destroyed before the window it holds.
        const auto frame = tonewick::showOnDesktop(window);
        return app.exec();
    }();
    return tonewick::endOfRun(status);
}
