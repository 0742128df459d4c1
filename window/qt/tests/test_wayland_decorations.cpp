// The question put to a Wayland compositor, whether it draws title bars, asked
// of a small compositor of the test's own that offers the decoration manager
// or not, and of none at all.
#include "WaylandDecorations.h"

#include <QTemporaryDir>
#include <QTest>

#include <wayland-server.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>

namespace {

// A global's name is all a client's registry sees of it.
const wl_interface decorationManager{"zxdg_decoration_manager_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface somethingElse{"wp_viewporter", 1, 0, nullptr, 0, nullptr};

// A compositor on its own socket in a private runtime folder, answering on a
// thread of its own, with the globals it is given.
class Compositor {
public:
    explicit Compositor(std::initializer_list<const wl_interface*> globals)
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        display_ = wl_display_create();
        for (const wl_interface* g : globals)
            wl_global_create(display_, g, 1, nullptr, [](wl_client*, void*, uint32_t, uint32_t) {});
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

private:
    QTemporaryDir runtime_;
    wl_display* display_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

class TestWaylandDecorations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Loaded as Qt's Wayland plugin loads it; the program itself never does.
        QVERIFY(dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_GLOBAL));
    }

    void asked_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("answer");
        QTest::newRow("decorations offered (KWin, sway)") << true << true;
        QTest::newRow("none offered (weston, mutter)") << false << false;
    }
    void asked()
    {
        QFETCH(bool, offered);
        QFETCH(bool, answer);
        std::unique_ptr<Compositor> compositor = offered
            ? std::make_unique<Compositor>(
                std::initializer_list<const wl_interface*>{&somethingElse, &decorationManager})
            : std::make_unique<Compositor>(std::initializer_list<const wl_interface*>{&somethingElse});
        QVERIFY(compositor->ok());
        QCOMPARE(tonewick::compositorOffersDecorations(), answer);
    }

    void noCompositor()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", "nobody-listens");
        QVERIFY(!tonewick::compositorOffersDecorations());
    }
};

QTEST_GUILESS_MAIN(TestWaylandDecorations)
#include "test_wayland_decorations.moc"
