// The Listen window on a scaled screen, as CTest makes it (QT_SCALE_FACTOR,
// or an offscreen screen of a native device ratio; TONEWICK_DEVICE_RATIO
// says which): its size, every text whole with the desktops' fonts and
// styles, the meter drawn sharp on device pixels; and the ways it opens and
// closes beside the tuning window, with a simulated capture device.
#include "CaptionPixels.h"
#include "ControlTable.h"
#include "ListenLayout.h"
#include "WidgetTesting.h"
#include "Listening.h"
#include "frmListen.h"
#include "frmTune.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <memory>
#include <utility>

namespace ll = tonewick::listen::layout;
using tonewick::layout::scaled;
using Shown = tonewick::listen::Display;
using tonewick::listen::Phase;

namespace {

// A capture device that opens and gives silence; counts those alive.
std::atomic<int> devicesAlive{0};
class SilentCapture : public tonewick::CapturePcm {
public:
    SilentCapture() { ++devicesAlive; }
    ~SilentCapture() override { --devicesAlive; }
    int open(const char*) override { return 0; }
    int configure(unsigned& rate, unsigned& channels, unsigned) override
    {
        rate = 48000;
        channels = 1;
        return 0;
    }
    int start() override { return 0; }
    int wait(int) override
    {
        QThread::msleep(20);
        return 1;
    }
    long read(float* samples, unsigned long frames) override
    {
        std::fill(samples, samples + frames, 0.0f);
        return static_cast<long>(frames);
    }
    int recover(int error) override { return error; }
    void close() override {}
};

std::unique_ptr<tonewick::SoundCapture> silentCapture(tonewick::SoundCapture::Listener listener)
{
    return std::make_unique<tonewick::SoundCapture>(
        std::move(listener), [] { return std::make_unique<SilentCapture>(); }, tonewick::Clock::steady(),
        tonewick::SoundCapture::Timing{});
}

Shown reading(const char* string, const char* cents, const char* hz, const char* status, double needle)
{
    Shown d;
    d.phase = Phase::Reading;
    d.stringText = string;
    d.centsText = cents;
    d.hzText = hz;
    d.statusText = status;
    d.needleShown = true;
    d.needleCents = needle;
    d.inTune = std::string(status) == "In tune";
    d.stringIndex = 0;
    return d;
}

QLabel* labelNamed(QWidget& w, const ll::Control& c)
{
    return w.findChild<QLabel*>(QString::fromLatin1(c.name.data()));
}

} // namespace

class TestListenWindow : public QObject {
    Q_OBJECT

    int dpi = ll::kClientWidth; // set in initTestCase
    qreal ratio = 1;

private slots:
    void initTestCase()
    {
        ratio = qEnvironmentVariable("TONEWICK_DEVICE_RATIO", "1").toDouble();
        dpi = qRound(ratio * tonewick::layout::kBaseDpi);
        tonewick::frmListen w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (w.devicePixelRatioF() != ratio)
            QSKIP(qPrintable(QStringLiteral("this Qt's offscreen windows keep a ratio of %1 on a screen of %2")
                                 .arg(w.devicePixelRatioF())
                                 .arg(ratio)));
    }

    void sizeAndTitle()
    {
        tonewick::frmListen w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tonewick - Listen"));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.size(), QSize(ll::kClientWidth, ll::kClientHeight));
        QCOMPARE(w.grab().size(), QSize(scaled(ll::kClientWidth, dpi), scaled(ll::kClientHeight, dpi)));
    }

    // The widest texts each label shows, whole, with each desktop's font and
    // style; a fault's line on at most two lines.
    void textsWhole_data() { tonewick::testing::addDesktopRows(); }
    void textsWhole()
    {
        QFETCH(QString, style);
        QFETCH(QString, family);
        QFETCH(qreal, points);
        tonewick::testing::DesktopLook look;
        if (QString missing = look.use(style, tonewick::testing::desktopFont(family, points)); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        tonewick::frmListen w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The fonts are fitted once the window runs.
        QCoreApplication::processEvents();

        for (const Shown& d : {reading("3rd - C", "+1737.0 cents", "1200.0 Hz", "Tune down", 50),
                               reading("4th - G", "-963.0 cents", "100.0 Hz", "Tune up", -50)}) {
            w.showDisplay(d);
            for (const ll::Control* c : {&ll::lblString, &ll::lblCents, &ll::lblHz, &ll::lblStatus}) {
                QLabel* l = labelNamed(w, *c);
                const QString fault = captionpixels::textFault(l, false);
                QVERIFY2(fault.isEmpty(), qPrintable(l->objectName() + " '" + l->text() + "': " + fault));
            }
        }
        Shown playing;
        playing.phase = Phase::Playing;
        playing.statusText = "Playing 3rd - C";
        w.showDisplay(playing);
        QLabel* status = labelNamed(w, ll::lblStatus);
        const QString fault = captionpixels::textFault(status, false);
        QVERIFY2(fault.isEmpty(), qPrintable("lblStatus: " + fault));

        for (const char* line : {"Cannot listen (PulseAudio: Unable to connect: Connection refused).",
                                 "The sound input has gone. Listening again when it is back."}) {
            Shown faulted;
            faulted.phase = Phase::Fault;
            faulted.statusText = line;
            w.showDisplay(faulted);
            QVERIFY2(status->heightForWidth(status->width()) <= status->height(),
                     qPrintable(QStringLiteral("'%1' needs %2 pixels, the label has %3")
                                    .arg(QString::fromUtf8(line))
                                    .arg(status->heightForWidth(status->width()))
                                    .arg(status->height())));
        }
    }

    // The needle and the ticks on whole device pixels: each a run of columns
    // of one pure colour, as wide as the line scaled, nothing smoothed.
    void meterSharp_data()
    {
        QTest::addColumn<double>("cents");
        QTest::addColumn<bool>("inTune");
        for (const auto& [cents, inTune] : std::initializer_list<std::pair<double, bool>>{
                 {-50, false}, {-12.3, false}, {0, true}, {2.9, true}, {37.5, false}, {50, false}})
            QTest::addRow("%+.1f cents", cents) << cents << inTune;
    }
    void meterSharp()
    {
        QFETCH(double, cents);
        QFETCH(bool, inTune);
        tonewick::frmListen w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showDisplay(reading("1st - A", "", "", inTune ? "In tune" : "", cents));
        QWidget* meter = w.findChild<QWidget*>(QStringLiteral("picMeter"));
        const QImage image = meter->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const ll::Rgb c = inTune ? ll::inTuneNeedleColour : ll::needleColour;
        const QRgb needle = qRgb(c.red, c.green, c.blue);
        const int width = std::max(1, int(std::lround(ll::kNeedleWidth * ratio)));
        const int expectedX = ll::meterX(cents, image.width(), int(std::lround(ll::kMeterMargin * ratio))) - width / 2;
        // A row below the ticks and the band, where only the needle is drawn.
        const int y = image.height() - int(std::lround((ll::kNeedleBottomGap + 2) * ratio));
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == needle)
                columns << x;
        QCOMPARE(columns.size(), width);
        QCOMPARE(columns.first(), expectedX);
        QCOMPARE(columns.last(), expectedX + width - 1);
        // Beside it, the background: no smoothed edge.
        const ll::Rgb b = ll::meterBackground;
        QCOMPARE(image.pixel(expectedX - 1, y), qRgb(b.red, b.green, b.blue));
        QCOMPARE(image.pixel(expectedX + width, y), qRgb(b.red, b.green, b.blue));
        // The ticks, the needle gone: eleven, each a whole line.
        w.showDisplay(Shown{});
        const QImage scale = meter->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int tickRow = int(std::lround((ll::kScaleTop + 1) * ratio));
        int black = 0;
        for (int x = 0; x < scale.width(); ++x)
            black += scale.pixel(x, tickRow) == qRgb(0, 0, 0);
        QCOMPARE(black, 11 * std::max(1, int(std::lround(ratio))));
    }

    // Ctrl+L, the context menu (right-click, the Menu key, Shift+F10), Escape
    // and Close; a second Ctrl+L raises the same window; closed, nothing of
    // listening is left.
    void opensAndCloses()
    {
        // What the Listen window shows while a play blocks, once it is asked.
        struct Seeing : tonewick::SoundPlayer {
            QLabel* status = nullptr;
            const int* paintCount = nullptr;
            QString seen;
            int paints = 0;
            void play(const std::string&) override
            {
                if (!status)
                    return;
                seen = status->text();
                paints = *paintCount;
            }
        } sound;
        frmTune tuning(sound, "/nowhere");
        auto* listening = new tonewick::Listening(
            tuning, [] { return tonewick::listen::Targets{440, 329.63, 261.63, 392}; }, silentCapture);
        tonewick::ListeningObserver toListening;
        toListening.setListening(listening);
        tuning.setTuneObserver(&toListening);
        tonewick::offerListening(tuning, *listening);
        tuning.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tuning));
        const QSize tuningSize = tuning.size();
        QVERIFY(!listening->isOpen());
        QCOMPARE(devicesAlive.load(), 0);

        QTest::keyClick(tuning.windowHandle(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(listening->isOpen());
        tonewick::frmListen* first = listening->window();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QTRY_COMPARE(devicesAlive.load(), 1);
        // Beside the tuning window, not over it, where the screen has room.
        const QRect screen = tuning.screen()->availableGeometry();
        if (screen.width() >= tuning.frameGeometry().width() + first->frameGeometry().width() + ll::kGapToTuningWindow)
            QVERIFY(!first->frameGeometry().intersects(tuning.frameGeometry()));
        tuning.activateWindow();
        QTest::keyClick(tuning.windowHandle(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(listening->window(), first);

        QTest::keyClick(first, Qt::Key_Escape);
        QTRY_VERIFY(!listening->isOpen());
        QTRY_COMPARE(devicesAlive.load(), 0);
        QVERIFY(!listening->active());

        // Each way to the menu, and its one entry opening the window.
        struct Way {
            const char* name;
            std::function<void()> ask;
        };
        QWidget* stop = tuning.findChild<QWidget*>(QStringLiteral("cmdStop"));
        const Way ways[] = {
            {"right-click on the face",
             [&] {
                 QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(150, 30),
                                         tuning.mapToGlobal(QPoint(150, 30)));
                 QApplication::sendEvent(&tuning, &event);
             }},
            {"right-click on a button",
             [&] {
                 QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), stop->mapToGlobal(QPoint(5, 5)));
                 QApplication::sendEvent(stop, &event);
             }},
            // As the window system turns the Menu key into a request.
            {"the Menu key",
             [&] {
                 stop->setFocus();
                 QContextMenuEvent event(QContextMenuEvent::Keyboard, stop->rect().center(),
                                         stop->mapToGlobal(stop->rect().center()));
                 QApplication::sendEvent(stop, &event);
             }},
            {"Shift+F10", [&] { QTest::keyClick(tuning.windowHandle(), Qt::Key_F10, Qt::ShiftModifier); }},
        };
        for (const Way& way : ways) {
            // The keys reach the window that is active.
            tuning.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&tuning));
            QString entries;
            // Looks for the menu until it is up (its exec runs a loop of its
            // own), reads it and picks its entry.
            QTimer look;
            look.setInterval(10);
            QObject::connect(&look, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                look.stop();
                for (QAction* a : menu->actions())
                    entries += a->text() + '\t' + a->shortcut().toString() + ';';
                menu->actions().first()->trigger();
                menu->close();
            });
            look.start();
            way.ask();
            QTRY_VERIFY2(listening->isOpen(), way.name);
            look.stop();
            QCOMPARE(entries, QStringLiteral("Listen…\tCtrl+L;"));
            listening->window()->close();
            QTRY_VERIFY(!listening->isOpen());
        }

        // Our tone: shown, and painted, before the play blocks.
        listening->open();
        QVERIFY(QTest::qWaitForWindowExposed(listening->window()));
        QLabel* status = labelNamed(*listening->window(), ll::lblStatus);
        struct Painted : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } painted;
        status->installEventFilter(&painted);
        sound.status = status;
        sound.paintCount = &painted.count;
        // The 2nd string's button, as the controller plays it.
        tuning.findChild<QPushButton*>(QStringLiteral("cmd2ndE"))->click();
        sound.status = nullptr;
        tuning.findChild<QPushButton*>(QStringLiteral("cmdStop"))->click();
        QCOMPARE(sound.seen, QStringLiteral("Playing 2nd - E"));
        QVERIFY(sound.paints > 0);
        listening->window()->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        QTRY_VERIFY(!listening->isOpen());
        QTRY_COMPARE(devicesAlive.load(), 0);
        QVERIFY(!listening->active());

        // The tuning window as it was.
        QCOMPARE(tuning.size(), tuningSize);
    }
};

QTEST_MAIN(TestListenWindow)
#include "test_listen_window.moc"
