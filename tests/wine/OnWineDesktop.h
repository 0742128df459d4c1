#pragma once

// main() of a test that runs the Windows build under Wine in the private X
// server, with the private sound server: skipped (exit 77) without that
// server or without the build's file it needs, which the environment
// variable `builtFileVariable` names.

#include "Desktop.h"
#include "Recording.h"
#include "SoundServer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace e2e {

// After a test: the program closed (killed if it will not go), Wine's server
// and with it every Windows process ended, and the recording stopped.
inline void endWineRun(QProcess& app, Desktop& desk, Recorder* rec)
{
    if (app.state() != QProcess::NotRunning) {
        desk.close();
        if (!app.waitForFinished(3000))
            app.kill();
    }
    QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    if (rec && rec->running()) {
        QString error;
        rec->stop(&error);
    }
}

template <class Test> int runOnWineDesktop(int argc, char* argv[], const char* builtFileVariable)
{
    const QString noSound = tonewick::testing::soundServerUnavailable();
    if (!noSound.isEmpty()) {
        std::printf("SKIP: this test needs the private sound server: %s\n", qPrintable(noSound));
        return 77;
    }
    const QString built = qEnvironmentVariable(builtFileVariable);
    if (!QFileInfo::exists(built)) {
        std::printf("SKIP: %s is not built (cmake --preset windows && cmake --build --preset windows)\n",
                    qPrintable(built));
        return 77;
    }
    QString error;
    if (!Desktop::useDisplayOf(qEnvironmentVariable("TONEWICK_E2E_XVFB_DIR"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace e2e
