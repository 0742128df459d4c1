/*
 * On Wayland flushes stdio by hand, as _Exit runs no exit handlers; elsewhere returns the status.
 */
#include "WaylandExit.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace tonewick {

int endOfRun(int status)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace tonewick
