#pragma once

namespace tonewick {

// Whether the desktop draws the window's title bar itself. True off Wayland,
// and on a Wayland compositor that offers server-side decorations (KWin,
// sway); false where it leaves them to the client (weston, GNOME's mutter),
// or where its registry cannot be asked.
bool compositorDrawsTitleBars();

// The question itself, put to the compositor WAYLAND_DISPLAY names, through the
// libwayland-client already loaded: whether it offers zxdg_decoration_manager_v1.
// False where it cannot be asked.
bool compositorOffersDecorations();

} // namespace tonewick
