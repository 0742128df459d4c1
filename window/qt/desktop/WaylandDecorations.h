#pragma once

// Part of the title-bar workaround (TitleBarFrame.h). Symptom without it: our
// title bar would be put on under compositors that draw their own (Plasma's
// KWin, sway), and the window would have two; Qt 6.4 has no public way to
// learn whether the compositor draws title bars, so we ask it ourselves.
// Upstream: none.
// Remove when: TitleBarFrame goes, or every Qt we build against tells which
// decorations the compositor granted a window.

#include <QString>

namespace tonewick {

// Whether Qt draws the windows through one of its Wayland platform plugins.
bool onWayland();

// What a Wayland compositor says of title bars.
enum class TitleBarAnswer {
    CannotAsk,  // no libwayland-client loaded, no compositor answering, or
                // the manager offered but no mode named
    NotOffered, // no zxdg_decoration_manager_v1 (weston, GNOME's mutter)
    ClientSide, // offered, but the mode granted is client-side
    ServerSide, // offered and granted (KWin, sway)
};

// The question put to the compositor WAYLAND_DISPLAY names, over a connection
// of our own, through the libwayland-client Qt's Wayland plugin has loaded.
// Where the decoration manager is offered, a toplevel that is never shown asks
// for server-side title bars, and the mode configured is the answer; none
// configured, or the connection lost before, is CannotAsk.
TitleBarAnswer askCompositorForTitleBars();

// Whether the desktop draws the window's title bar itself, on the platform
// Qt runs on: true off Wayland, and where the compositor grants server-side
// title bars; false where it leaves them to the client or cannot be asked.
// The choice and its reason go to the logging category org.tonewick.titlebar.
bool compositorDrawsTitleBars(const QString& platform);
bool compositorDrawsTitleBars();

} // namespace tonewick
