#include "ProgramRun.h"

#include "Product.h"
#include "TitleBarFrame.h"
#include "WaylandExit.h"
#include "frmTune.h"

#include <QApplication>

namespace tonewick {

int runProgram(int& argc, char** argv, SoundPlayer& sound, const std::string& toneFolder,
               const std::function<void(frmTune&)>& prepare)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tonewick"));
    // No display name: Qt appends it to every window's title on X and
    // Wayland ("Tonewick - Listen — Tonewick - Tuning Helper"), and a title
    // bar that cuts the middle then shows both windows alike. The tuning
    // window's own title is the product's name.
    QApplication::setApplicationVersion(QStringLiteral(TONEWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TONEWICK_APP_ID));

    const int status = [&] {
        frmTune window(sound, toneFolder);
        if (prepare)
            prepare(window);
        // Destroyed before the window it holds.
        const auto frame = showOnDesktop(window);
        return app.exec();
    }();
    return exitHereOnWayland(status);
}

} // namespace tonewick
