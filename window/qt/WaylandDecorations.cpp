#include "WaylandDecorations.h"

#include <QGuiApplication>

#include <wayland-client.h>

#include <dlfcn.h>

#include <cstring>
#include <type_traits>

namespace tonewick {
namespace {

// libwayland-client, reached only once Qt's Wayland plugin has loaded it: an
// X11 session neither loads nor needs it, and the package gains no dependency.
struct WaylandClient {
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_roundtrip) roundtrip = nullptr;
    decltype(&wl_proxy_marshal_flags) marshalFlags = nullptr;
    decltype(&wl_proxy_add_listener) addListener = nullptr;
    decltype(&wl_proxy_get_version) version = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    const wl_interface* registryInterface = nullptr;

    bool load()
    {
        void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return false;
        auto get = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        const bool all = get(connect, "wl_display_connect") && get(disconnect, "wl_display_disconnect")
            && get(roundtrip, "wl_display_roundtrip") && get(marshalFlags, "wl_proxy_marshal_flags")
            && get(addListener, "wl_proxy_add_listener") && get(version, "wl_proxy_get_version")
            && get(destroy, "wl_proxy_destroy") && get(registryInterface, "wl_registry_interface");
        // Qt's plugin keeps the library loaded; this reference goes.
        dlclose(library);
        return all;
    }
};

void announced(void* found, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool*>(found) = true;
}

void removed(void*, wl_registry*, uint32_t)
{
}

const wl_registry_listener registryListener{announced, removed};

} // namespace

bool compositorDrawsTitleBars()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || compositorOffersDecorations();
}

bool compositorOffersDecorations()
{
    WaylandClient wl;
    if (!wl.load())
        return false;
    // A connection of our own for one roundtrip: Qt 6.4 has no public way to
    // lend its own, and the answer is the compositor's, the same on either.
    wl_display* display = wl.connect(nullptr);
    if (!display)
        return false;
    auto* proxy = reinterpret_cast<wl_proxy*>(display);
    auto* registry = wl.marshalFlags(proxy, WL_DISPLAY_GET_REGISTRY, wl.registryInterface, wl.version(proxy), 0,
                                     nullptr);
    bool found = false;
    const bool asked = registry
        && wl.addListener(registry, reinterpret_cast<void (**)()>(const_cast<wl_registry_listener*>(&registryListener)),
                          &found)
            == 0
        && wl.roundtrip(display) >= 0;
    if (registry)
        wl.destroy(registry);
    wl.disconnect(display);
    return asked && found;
}

} // namespace tonewick
