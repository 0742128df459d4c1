#pragma once

// Part of the title-bar workaround (WaylandDecorations.h), and goes with it.

#include <cstdint>

struct wl_interface;

// The few messages of xdg-shell and xdg-decoration that asking a compositor
// for its title bars takes, as the wire describes them: enough for a client
// to send them and read the answers, and for a test's compositor to take and
// give them. Version 1 of each; every request and event up to the last used.
namespace tonewick::xdg {

extern const wl_interface wmBase;             // xdg_wm_base
extern const wl_interface surface;            // xdg_surface
extern const wl_interface toplevel;           // xdg_toplevel
extern const wl_interface decorationManager;  // zxdg_decoration_manager_v1
extern const wl_interface toplevelDecoration; // zxdg_toplevel_decoration_v1

// Opcodes, requests then events.
enum : std::uint32_t {
    destroy = 0, // the first request of every one of these
    wmBaseGetXdgSurface = 2,
    wmBasePong = 3,
    wmBasePing = 0,
    surfaceGetToplevel = 1,
    surfaceConfigure = 0,
    managerGetToplevelDecoration = 1,
    decorationSetMode = 1,
    decorationConfigure = 0,
};

// zxdg_toplevel_decoration_v1's modes.
enum : std::uint32_t { clientSide = 1, serverSide = 2 };

} // namespace tonewick::xdg
