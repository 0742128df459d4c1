#pragma once

// Workaround. Symptom: on Wayland, the process sometimes hangs after its
// window has closed, in Qt's disconnect from the compositor: on weston with
// Qt 6.4, from once in a hundred closes to once in a few.
// Upstream: none filed by us.
// Remove when: a Qt without the hang is the oldest we build against. Qt 6.9
// and later are not bounded here only because nobody has run them yet: the
// first to run tests/wayland on one raises the bound in WaylandExit.cpp if it
// hangs there.

namespace tonewick {

// Where the event loop has ended with `status`: returns it, except on Wayland
// under a Qt whose disconnect can hang, where the process ends here and now
// with that status, without Qt's teardown. The hang: Qt's Wayland event thread
// may stop without giving up a read the main thread has just prepared, and the
// thread for frame callbacks then waits for that read for ever, the window
// already gone. Nothing of ours needs Qt's
// teardown, and the compositor cleans up after a closed connection as after
// any other.
int exitHereOnWayland(int status);

} // namespace tonewick
