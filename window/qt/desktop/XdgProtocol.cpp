/*
 * Constant tables from which libwayland encodes requests and decodes events for five protocol
 * objects. A message's place in its array is its opcode, so the order must agree with the header's
 * enum.
 */
#include "XdgProtocol.h"

#include <wayland-util.h>

namespace tonewick::xdg {
namespace {

// The types of object arguments are only checked where given; none is.
const wl_interface* untyped[4] = {};

// create_positioner holds place 1 so that get_xdg_surface stays opcode 2; "no" is a new id, then
// an object.
const wl_message wmBaseRequests[] = {{"destroy", "", untyped},
                                     {"create_positioner", "n", untyped},
                                     {"get_xdg_surface", "no", untyped},
                                     {"pong", "u", untyped}};
const wl_message wmBaseEvents[] = {{"ping", "u", untyped}};

const wl_message surfaceRequests[] = {{"destroy", "", untyped}, {"get_toplevel", "n", untyped}};
const wl_message surfaceEvents[] = {{"configure", "u", untyped}};

const wl_message toplevelRequests[] = {{"destroy", "", untyped}};
// Needed even with no dispatcher on the toplevel: libwayland looks up the signature of each event
// that arrives.
const wl_message toplevelEvents[] = {{"configure", "iia", untyped}, {"close", "", untyped}};

const wl_message managerRequests[] = {{"destroy", "", untyped}, {"get_toplevel_decoration", "no", untyped}};

const wl_message decorationRequests[] = {
    {"destroy", "", untyped}, {"set_mode", "u", untyped}, {"unset_mode", "", untyped}};
const wl_message decorationEvents[] = {{"configure", "u", untyped}};

} // namespace

// After the name: version, then each count with its array; a count past the array's end would read
// beyond it.
const wl_interface wmBase{"xdg_wm_base", 1, 4, wmBaseRequests, 1, wmBaseEvents};
const wl_interface surface{"xdg_surface", 1, 2, surfaceRequests, 1, surfaceEvents};
const wl_interface toplevel{"xdg_toplevel", 1, 1, toplevelRequests, 2, toplevelEvents};
const wl_interface decorationManager{"zxdg_decoration_manager_v1", 1, 2, managerRequests, 0, nullptr};
const wl_interface toplevelDecoration{"zxdg_toplevel_decoration_v1", 1, 3, decorationRequests, 1, decorationEvents};

} // namespace tonewick::xdg
