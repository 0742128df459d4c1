// The question put to a Wayland compositor, whether it draws title bars,
// asked of a small compositor of the test's own that offers the decoration
// manager or not, grants the mode asked or the other, names none or hangs up,
// and of none at all; and the window shown in our frame or not by that answer.
#include "TitleBarFrame.h"
#include "WaylandDecorations.h"
#include "XdgProtocol.h"

#include <QLoggingCategory>
#include <QWidget>
#include <QTemporaryDir>
#include <QTest>

#include <wayland-server.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using tonewick::TitleBarAnswer;
Q_DECLARE_METATYPE(TitleBarAnswer)

namespace {

// Another global, which the client must tell from the manager by its name.
const wl_interface somethingElse{"wp_viewporter", 1, 0, nullptr, 0, nullptr};

// The core requests taken, which the server's headers number only in a table.
constexpr uint32_t createSurface = 0; // wl_compositor
constexpr uint32_t commit = 6;        // wl_surface

// What the compositor offers, and how it answers the first commit of a
// toplevel's surface where it offers the decoration manager: the mode it
// grants, then the surface's configure, as the protocol orders them; only
// the surface's configure; or a protocol error, which ends the connection.
enum class Offer { nothing, grantsServerSide, grantsClientSide, namesNoMode, hangsUp };

// A compositor on its own socket in a private runtime folder, answering on a
// thread of its own.
class Compositor {
public:
    explicit Compositor(Offer offer)
        : offer_(offer),
          granted_(offer == Offer::grantsClientSide ? tonewick::xdg::clientSide : tonewick::xdg::serverSide)
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        display_ = wl_display_create();
        global(&somethingElse);
        if (offer != Offer::nothing) {
            global(&wl_compositor_interface);
            global(&tonewick::xdg::wmBase);
            global(&tonewick::xdg::decorationManager);
        }
        ok_ = wl_display_add_socket(display_, "tonewick-test-compositor") == 0;
        qputenv("WAYLAND_DISPLAY", "tonewick-test-compositor");
        thread_ = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (!stop_) {
                wl_event_loop_dispatch(loop, 10);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~Compositor()
    {
        stop_ = true;
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }
    bool ok() const { return ok_; }
    // The mode the client asked for, once it has.
    uint32_t asked() const { return asked_; }

private:
    struct Global {
        Compositor* compositor;
        const wl_interface* interface;
    };

    void global(const wl_interface* interface)
    {
        Global& g = globals_[count_++];
        g = {this, interface};
        wl_global_create(display_, interface, 1, &g, [](wl_client* client, void* data, uint32_t, uint32_t id) {
            auto* g = static_cast<Global*>(data);
            g->compositor->make(client, g->interface, id);
        });
    }

    wl_resource* make(wl_client* client, const wl_interface* interface, uint32_t id)
    {
        wl_resource* r = wl_resource_create(client, interface, 1, id);
        wl_resource_set_dispatcher(r, &Compositor::request, this, this, [](wl_resource* gone) {
            auto* c = static_cast<Compositor*>(wl_resource_get_user_data(gone));
            if (c->decoration_ == gone)
                c->decoration_ = nullptr;
            if (c->xdgSurface_ == gone)
                c->xdgSurface_ = nullptr;
        });
        return r;
    }

    static int request(const void* self, void* target, uint32_t opcode, const wl_message*, wl_argument* args)
    {
        namespace xdg = tonewick::xdg;
        auto& c = *static_cast<Compositor*>(const_cast<void*>(self));
        auto* r = static_cast<wl_resource*>(target);
        const auto is = [r](const wl_interface& i) { return std::strcmp(wl_resource_get_class(r), i.name) == 0; };
        wl_client* client = wl_resource_get_client(r);
        if (is(wl_compositor_interface) && opcode == createSurface) {
            c.make(client, &wl_surface_interface, args[0].n);
        } else if (is(wl_surface_interface) && opcode == commit) {
            if (c.offer_ == Offer::hangsUp) {
                wl_resource_post_error(r, 0, "no commits taken");
                return 0;
            }
            if (c.decoration_ && c.offer_ != Offer::namesNoMode)
                wl_resource_post_event(c.decoration_, xdg::decorationConfigure, c.granted_);
            if (c.xdgSurface_)
                wl_resource_post_event(c.xdgSurface_, xdg::surfaceConfigure, 1u);
        } else if (is(xdg::wmBase) && opcode == xdg::wmBaseGetXdgSurface) {
            c.xdgSurface_ = c.make(client, &xdg::surface, args[0].n);
        } else if (is(xdg::surface) && opcode == xdg::surfaceGetToplevel) {
            c.make(client, &xdg::toplevel, args[0].n);
        } else if (is(xdg::decorationManager) && opcode == xdg::managerGetToplevelDecoration) {
            c.decoration_ = c.make(client, &xdg::toplevelDecoration, args[0].n);
        } else if (is(xdg::toplevelDecoration) && opcode == xdg::decorationSetMode) {
            c.asked_ = args[0].u;
        } else if (opcode == xdg::destroy && !is(wl_compositor_interface)) {
            wl_resource_destroy(r);
        }
        return 0;
    }

    const Offer offer_;
    const uint32_t granted_;
    std::atomic<uint32_t> asked_{0};
    Global globals_[4] = {};
    int count_ = 0;
    wl_resource* decoration_ = nullptr;
    wl_resource* xdgSurface_ = nullptr;
    QTemporaryDir runtime_;
    wl_display* display_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool clientLoaded()
{
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// What the title-bar category says, while it is turned on.
QStringList said;

void keep(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::strcmp(context.category, "org.tonewick.titlebar") == 0)
        said << message;
}

} // namespace

class TestWaylandDecorations : public QObject {
    Q_OBJECT

private slots:
    // Before anything loads libwayland-client: a program on X11 has none, and
    // the question is not put, even to a compositor that would say yes.
    void notLoadedNotAsked()
    {
        if (clientLoaded())
            QSKIP("libwayland-client is already loaded in this process");
        Compositor compositor(Offer::grantsServerSide);
        QVERIFY(compositor.ok());
        QCOMPARE(tonewick::askCompositorForTitleBars(), TitleBarAnswer::CannotAsk);
        QVERIFY(!clientLoaded());
        QVERIFY(!tonewick::compositorDrawsTitleBars(QStringLiteral("wayland")));
    }

    void asked_data()
    {
        QTest::addColumn<Offer>("offer");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<TitleBarAnswer>("answer");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("granted (KWin, sway)")
            << Offer::grantsServerSide << "wayland" << TitleBarAnswer::ServerSide << true;
        QTest::newRow("offered, client-side granted")
            << Offer::grantsClientSide << "wayland" << TitleBarAnswer::ClientSide << false;
        // Offered, but no mode to count on: our title bar.
        QTest::newRow("offered, no mode named")
            << Offer::namesNoMode << "wayland" << TitleBarAnswer::CannotAsk << false;
        QTest::newRow("offered, hung up before a mode")
            << Offer::hangsUp << "wayland" << TitleBarAnswer::CannotAsk << false;
        QTest::newRow("none offered (weston, mutter)")
            << Offer::nothing << "wayland-egl" << TitleBarAnswer::NotOffered << false;
        // Off Wayland the desktop's window manager draws it; nothing is asked.
        QTest::newRow("X11") << Offer::nothing << "xcb" << TitleBarAnswer::NotOffered << true;
    }
    void asked()
    {
        QFETCH(Offer, offer);
        QFETCH(QString, platform);
        QFETCH(TitleBarAnswer, answer);
        QFETCH(bool, drawn);
        // Loaded as Qt's Wayland plugin loads it; the program itself never does.
        QVERIFY(dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_GLOBAL));
        Compositor compositor(offer);
        QVERIFY(compositor.ok());
        QCOMPARE(tonewick::askCompositorForTitleBars(), answer);
        if (offer != Offer::nothing)
            QCOMPARE(compositor.asked(), tonewick::xdg::serverSide);
        QCOMPARE(tonewick::compositorDrawsTitleBars(platform), drawn);
    }

    // The window in our frame only where the compositor leaves the title bar
    // to us.
    void framedByTheAnswer_data()
    {
        QTest::addColumn<Offer>("offer");
        QTest::addColumn<bool>("framed");
        QTest::newRow("server-side granted") << Offer::grantsServerSide << false;
        QTest::newRow("client-side granted") << Offer::grantsClientSide << true;
        QTest::newRow("none offered") << Offer::nothing << true;
    }
    void framedByTheAnswer()
    {
        QFETCH(Offer, offer);
        QFETCH(bool, framed);
        QVERIFY(dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_GLOBAL));
        Compositor compositor(offer);
        QVERIFY(compositor.ok());
        QWidget window;
        window.setWindowTitle(QStringLiteral("Tonewick"));
        window.resize(232, 178);
        const std::unique_ptr<tonewick::TitleBarFrame> frame = tonewick::showOnDesktop(window,
                                                                                       QStringLiteral("wayland"));
        QCOMPARE(bool(frame), framed);
        QCOMPARE(window.isWindow(), !framed);
        QVERIFY(window.isVisible());
    }

    void noCompositor()
    {
        QVERIFY(dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_GLOBAL));
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", "nobody-listens");
        QCOMPARE(tonewick::askCompositorForTitleBars(), TitleBarAnswer::CannotAsk);
        QVERIFY(!tonewick::compositorDrawsTitleBars(QStringLiteral("wayland")));
    }

    // Silent unless turned on, as QT_LOGGING_RULES does; then the choice and
    // its reason, once.
    void choiceLogged()
    {
        QVERIFY(dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_GLOBAL));
        Compositor compositor(Offer::grantsClientSide);
        QVERIFY(compositor.ok());
        const QtMessageHandler before = qInstallMessageHandler(keep);
        said.clear();
        tonewick::compositorDrawsTitleBars(QStringLiteral("wayland"));
        QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
        QLoggingCategory::setFilterRules(QStringLiteral("org.tonewick.titlebar.debug=true"));
        tonewick::compositorDrawsTitleBars(QStringLiteral("wayland"));
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(before);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QLatin1String("client-side")) && said.first().contains(QLatin1String("our")),
                 qPrintable(said.first()));
    }
};

QTEST_MAIN(TestWaylandDecorations)
#include "test_wayland_decorations.moc"
