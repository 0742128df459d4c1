// Why this exists, and when it can go: WaylandDecorations.h.
#include "WaylandDecorations.h"

#include "LogCategories.h"
#include "XdgProtocol.h"

#include <QGuiApplication>

#include <wayland-client.h>

#include <dlfcn.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace tonewick {
namespace {

// wl_registry's first event, for which the headers name no opcode.
constexpr uint32_t kRegistryGlobal = 0;

bool isWaylandPlugin(const QString& platform)
{
    // wayland, wayland-egl, wayland-brcm and the like.
    return platform.startsWith(QLatin1String("wayland"));
}

// libwayland-client, reached only once Qt's Wayland plugin has loaded it: an
// X11 session neither loads nor needs it, and the package gains no dependency.
struct WaylandClient {
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_roundtrip) roundtrip = nullptr;
    decltype(&wl_proxy_marshal_flags) marshalFlags = nullptr;
    decltype(&wl_proxy_add_dispatcher) addDispatcher = nullptr;
    decltype(&wl_proxy_get_version) version = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    const wl_interface* registryInterface = nullptr;
    const wl_interface* compositorInterface = nullptr;
    const wl_interface* surfaceInterface = nullptr;

    bool load()
    {
        void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return false;
        auto get = [library](auto& symbol, const char* name) {
            symbol = reinterpret_cast<std::remove_reference_t<decltype(symbol)>>(dlsym(library, name));
            return symbol != nullptr;
        };
        const bool all = get(connect, "wl_display_connect") && get(disconnect, "wl_display_disconnect")
            && get(roundtrip, "wl_display_roundtrip") && get(marshalFlags, "wl_proxy_marshal_flags")
            && get(addDispatcher, "wl_proxy_add_dispatcher") && get(version, "wl_proxy_get_version")
            && get(destroy, "wl_proxy_destroy") && get(registryInterface, "wl_registry_interface")
            && get(compositorInterface, "wl_compositor_interface") && get(surfaceInterface, "wl_surface_interface");
        // Qt's plugin keeps the library loaded; this reference goes.
        dlclose(library);
        return all;
    }
};

// One question on a connection of its own: the globals it finds, the proxies
// it makes (all destroyed with it, the connection last), and the mode the
// compositor configures.
class Question {
public:
    Question(const WaylandClient& wl, wl_display* display) : wl_(wl), display_(display) {}
    ~Question()
    {
        for (auto proxy = made_.rbegin(); proxy != made_.rend(); ++proxy)
            wl_.destroy(*proxy);
        wl_.disconnect(display_);
    }
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;

    TitleBarAnswer ask()
    {
        auto* display = reinterpret_cast<wl_proxy*>(display_);
        registry_ = listened(keep(wl_.marshalFlags(display, WL_DISPLAY_GET_REGISTRY, wl_.registryInterface,
                                                   wl_.version(display), 0, nullptr)));
        if (!registry_ || wl_.roundtrip(display_) < 0)
            return TitleBarAnswer::CannotAsk;
        if (!managerName_)
            return TitleBarAnswer::NotOffered;
        // A toplevel never given a buffer, so never shown, asks for the
        // compositor's title bars; its first commit brings the mode granted.
        if (compositorName_ && wmBaseName_) {
            wl_proxy* compositor = bind(compositorName_, wl_.compositorInterface);
            wmBase_ = listened(bind(wmBaseName_, &xdg::wmBase));
            wl_proxy* manager = bind(managerName_, &xdg::decorationManager);
            wl_proxy* surface = compositor ? make(compositor, WL_COMPOSITOR_CREATE_SURFACE, wl_.surfaceInterface)
                                           : nullptr;
            wl_proxy* xdgSurface = wmBase_ && surface ? make(wmBase_, xdg::wmBaseGetXdgSurface, &xdg::surface, surface)
                                                      : nullptr;
            wl_proxy* toplevel = xdgSurface ? make(xdgSurface, xdg::surfaceGetToplevel, &xdg::toplevel) : nullptr;
            decoration_ = manager && toplevel
                ? listened(make(manager, xdg::managerGetToplevelDecoration, &xdg::toplevelDecoration, toplevel))
                : nullptr;
            if (decoration_) {
                wl_.marshalFlags(decoration_, xdg::decorationSetMode, nullptr, 1, 0, xdg::serverSide);
                wl_.marshalFlags(surface, WL_SURFACE_COMMIT, nullptr, 1, 0);
                if (wl_.roundtrip(display_) < 0)
                    mode_ = 0;
            }
        }
        // Only a mode named is an answer. A compositor that names none, or
        // hangs up before it does, gets our title bar: a bar too many is
        // harmless where none at all would leave Qt's, whose maximise ends
        // the program.
        switch (mode_) {
        case xdg::serverSide: return TitleBarAnswer::ServerSide;
        case xdg::clientSide: return TitleBarAnswer::ClientSide;
        default: return TitleBarAnswer::CannotAsk;
        }
    }

private:
    wl_proxy* keep(wl_proxy* proxy)
    {
        if (proxy)
            made_.push_back(proxy);
        return proxy;
    }

    wl_proxy* listened(wl_proxy* proxy)
    {
        return proxy && wl_.addDispatcher(proxy, &Question::dispatch, this, nullptr) == 0 ? proxy : nullptr;
    }

    wl_proxy* bind(uint32_t name, const wl_interface* interface)
    {
        return keep(wl_.marshalFlags(registry_, WL_REGISTRY_BIND, interface, 1, 0, name, interface->name, 1u, nullptr));
    }

    template <typename... Args>
    wl_proxy* make(wl_proxy* from, uint32_t opcode, const wl_interface* interface, Args... args)
    {
        return keep(wl_.marshalFlags(from, opcode, interface, 1, 0, nullptr, args...));
    }

    // Every event on our proxies, told apart by the proxy it is for.
    static int dispatch(const void* self, void* target, uint32_t opcode, const wl_message*, wl_argument* args)
    {
        auto& q = *static_cast<Question*>(const_cast<void*>(self));
        auto* proxy = static_cast<wl_proxy*>(target);
        if (proxy == q.registry_ && opcode == kRegistryGlobal) {
            const char* name = args[1].s;
            if (std::strcmp(name, "wl_compositor") == 0)
                q.compositorName_ = args[0].u;
            else if (std::strcmp(name, xdg::wmBase.name) == 0)
                q.wmBaseName_ = args[0].u;
            else if (std::strcmp(name, xdg::decorationManager.name) == 0)
                q.managerName_ = args[0].u;
        } else if (proxy == q.wmBase_ && opcode == xdg::wmBasePing) {
            // Answered, lest the compositor take us for hung.
            q.wl_.marshalFlags(proxy, xdg::wmBasePong, nullptr, 1, 0, args[0].u);
        } else if (proxy == q.decoration_ && opcode == xdg::decorationConfigure) {
            q.mode_ = args[0].u;
        }
        return 0;
    }

    const WaylandClient& wl_;
    wl_display* display_;
    std::vector<wl_proxy*> made_;
    wl_proxy* registry_ = nullptr;
    wl_proxy* wmBase_ = nullptr;
    wl_proxy* decoration_ = nullptr;
    uint32_t compositorName_ = 0;
    uint32_t wmBaseName_ = 0;
    uint32_t managerName_ = 0;
    uint32_t mode_ = 0;
};

const char* said(TitleBarAnswer answer)
{
    switch (answer) {
    case TitleBarAnswer::CannotAsk: return "cannot be asked";
    case TitleBarAnswer::NotOffered: return "offers no server-side title bars";
    case TitleBarAnswer::ClientSide: return "offers server-side title bars but grants client-side ones";
    case TitleBarAnswer::ServerSide: return "grants server-side title bars";
    }
    return "";
}

} // namespace

bool onWayland()
{
    return isWaylandPlugin(QGuiApplication::platformName());
}

TitleBarAnswer askCompositorForTitleBars()
{
    WaylandClient wl;
    if (!wl.load()) {
        qCDebug(lcTitleBar) << "libwayland-client is not loaded: no compositor to ask";
        return TitleBarAnswer::CannotAsk;
    }
    // A connection of our own: Qt 6.4 has no public way to lend its own, and
    // the answer is the compositor's, the same on either.
    wl_display* display = wl.connect(nullptr);
    if (!display) {
        qCDebug(lcTitleBar) << "no Wayland compositor answers at" << qgetenv("WAYLAND_DISPLAY");
        return TitleBarAnswer::CannotAsk;
    }
    return Question(wl, display).ask();
}

bool compositorDrawsTitleBars(const QString& platform)
{
    if (!isWaylandPlugin(platform)) {
        qCDebug(lcTitleBar) << "platform" << platform << "- the desktop's own title bar";
        return true;
    }
    const TitleBarAnswer answer = askCompositorForTitleBars();
    const bool drawn = answer == TitleBarAnswer::ServerSide;
    qCDebug(lcTitleBar, "the compositor %s - %s", said(answer),
            drawn ? "its own title bar" : "our title bar, close only");
    return drawn;
}

bool compositorDrawsTitleBars()
{
    return compositorDrawsTitleBars(QGuiApplication::platformName());
}

} // namespace tonewick
