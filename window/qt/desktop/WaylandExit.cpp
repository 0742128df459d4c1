#include "WaylandExit.h"

#include "WaylandDecorations.h"

#include <QLibraryInfo>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>

namespace tonewick {
namespace {

// Seen on Qt 6.4; the same threads and the same read are in qtwayland 6.8.2,
// the newest read. A later Qt gets its teardown back until it is tried.
bool disconnectMayHang()
{
    return QLibraryInfo::version() < QVersionNumber(6, 9);
}

[[noreturn]] void exitWithoutTeardown(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int exitHereOnWayland(int status)
{
    if (onWayland() && disconnectMayHang())
        exitWithoutTeardown(status);
    return status;
}

} // namespace tonewick
