#pragma once

namespace tonewick {

// What main returns once its windows are gone and the event loop has ended:
// `status`, or on Wayland the end of the process with that status, there and
// then. Qt's Wayland client can hang for ever as it disconnects: its event
// thread may stop without giving up a read that the main thread has just
// prepared, and the thread for frame callbacks then waits for that read. On
// weston with Qt 6.4, from one close in a hundred to one in a few left the
// process hanging with its window gone; Qt 6.8 has the same code. Nothing of
// ours needs Qt's teardown, and the compositor cleans up after a closed
// connection as after any other.
int endOfRun(int status);

} // namespace tonewick
