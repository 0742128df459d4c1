#pragma once

namespace tonewick {

// Where the event loop has ended with `status`: returns it, except on Wayland
// under a Qt whose disconnect can hang, where the process ends here and now
// with that status, without Qt's teardown. The hang: Qt's Wayland event thread
// may stop without giving up a read the main thread has just prepared, and the
// thread for frame callbacks then waits for that read for ever, the window
// already gone. The README says how often it came. Nothing of ours needs Qt's
// teardown, and the compositor cleans up after a closed connection as after
// any other.
int exitHereOnWayland(int status);

} // namespace tonewick
