#pragma once

// main() of a test that drives tonewick.exe under Wine: skipped (77) without
// the private sound server or the Windows build; run in the tests' Xvfb.

#include "Desktop.h"
#include "SoundServer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

#include <cstdio>

template <typename Test> int runWineTest(int argc, char* argv[], const char* what)
{
    const QString noSound = tonewick::testing::soundServerUnavailable();
    if (!noSound.isEmpty()) {
        std::printf("SKIP: %s needs the private sound server: %s\n", what, qPrintable(noSound));
        return 77;
    }
    const QString exe = qEnvironmentVariable("TONEWICK_WINDOWS_EXE");
    if (!QFileInfo::exists(exe)) {
        std::printf("SKIP: %s is not built (cmake --preset windows && cmake --build --preset windows)\n",
                    qPrintable(exe));
        return 77;
    }
    QString error;
    if (!e2e::Desktop::useDisplayOf(qEnvironmentVariable("TONEWICK_E2E_XVFB_DIR"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
