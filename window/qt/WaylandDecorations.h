#pragma once

namespace tonewick {

// Whether the desktop draws the window's title bar itself. True off Wayland,
// and on a Wayland compositor that offers server-side decorations (KWin,
// sway); false where it leaves them to the client (weston, GNOME's mutter),
// or where its registry cannot be asked.
bool compositorDrawsTitleBars();

} // namespace tonewick
