// Why this exists, and when it can go: WaylandExit.h.
#include "WaylandExit.h"

#include "WaylandDecorations.h"

#include <QLibraryInfo>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>

namespace tonewick {
namespace {

// Seen on Qt 6.4. qtwayland's source up to 6.8.2 has the same threads and the
// same read; nobody has read or run 6.9 or later, so there Qt's own teardown
// runs as usual. If it hangs there, raise this bound.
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
