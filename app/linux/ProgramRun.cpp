/*
 * Builds the application, then the window and its frame, and runs the event loop until it ends.
 */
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
    QApplication::setApplicationDisplayName(QStringLiteral(TONEWICK_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(TONEWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TONEWICK_APP_ID));

    // The inner scope destroys the frame and the window before exitHereOnWayland, which may not
    // return, while the application they depend on still exists.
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
