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
#include "SoundCapture.h"
#include "FakeSoundPlayers.h"
#include "frmListen.h"
#include "frmTune.h"

#include <QAccessible>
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
#include <cmath>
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
    // A quiet room's noise, never a pitch.
    long read(float* samples, unsigned long frames) override
    {
        for (unsigned long i = 0; i < frames; ++i)
            samples[i] = i % 2 ? 1e-4f : -1e-4f;
        return static_cast<long>(frames);
    }
    int recover(int error) override { return error; }
    void close() override {}
};

std::unique_ptr<tonewick::listen::Capture> silentCapture()
{
    return std::make_unique<tonewick::SoundCapture>([] { return std::make_unique<SilentCapture>(); },
                                                    tonewick::Clock::steady(), tonewick::SoundCapture::Timing{});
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

// The window shown, and its fonts fitted, as they are once it runs.
bool shownFitted(QWidget& w)
{
    w.show();
    const bool exposed = QTest::qWaitForWindowExposed(&w);
    QCoreApplication::processEvents();
    return exposed;
}

// The darkest grey in a picture: how dark its ink is.
int darkest(const QImage& image)
{
    int least = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            least = std::min(least, qGray(image.pixel(x, y)));
    return least;
}

// A device the test drives from the window's thread.
struct DrivenCapture : tonewick::listen::Capture {
    tonewick::listen::CaptureEvents* events = nullptr;
    bool start(tonewick::listen::CaptureEvents& e, tonewick::listen::Fault*, std::string*) override
    {
        events = &e;
        return true;
    }
    void stop() override { events = nullptr; }
};

// The tuning window, silent, and its Listening on a device the test drives,
// at fixed targets; the test deletes the Listening.
struct DrivenListening {
    tonewick::testing::SilentSoundPlayer silent;
    frmTune tuning{silent, "/nowhere"};
    DrivenCapture* device = nullptr;
    tonewick::Listening* listening = new tonewick::Listening(
        tuning, [] { return tonewick::listen::Targets{440, 329.63, 261.63, 392}; },
        [this] {
            auto d = std::make_unique<DrivenCapture>();
            device = d.get();
            return d;
        });
};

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
        tonewick::testing::DesktopLook look;
        if (const QString missing = tonewick::testing::useRowLook(look); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        tonewick::frmListen w;
        QVERIFY(shownFitted(w));

        Shown octave = reading("4th - G", "-963.0 cents", "100.0 Hz", "Tune up, last heard", -50);
        octave.noteText = "Note A#4";
        octave.adviceText = tonewick::listen::kOctaveBelow;
        Shown far;
        far.phase = Phase::Reading;
        far.noteText = "Note C#6";
        far.hzText = "1100.0 Hz";
        far.adviceText = tonewick::listen::kChooseString;
        Shown above = reading("3rd - C", "+1737.0 cents", "1200.0 Hz", "Tune down", 50);
        above.noteText = "Note D#6";
        above.adviceText = tonewick::listen::kOctaveAbove;
        for (const Shown& d : {above, octave, far}) {
            w.showDisplay(d);
            for (const ll::Control* c :
                 {&ll::lblString, &ll::lblNote, &ll::lblCents, &ll::lblHz, &ll::lblStatus, &ll::lblLevel}) {
                QLabel* l = labelNamed(w, *c);
                if (l->text().isEmpty())
                    continue;
                const QString fault = captionpixels::textFault(l, false);
                QVERIFY2(fault.isEmpty(), qPrintable(l->objectName() + " '" + l->text() + "': " + fault));
            }
            // The advice wraps: on its lines, whole.
            QLabel* advice = labelNamed(w, ll::lblAdvice);
            QVERIFY2(advice->heightForWidth(advice->width()) <= advice->height(),
                     qPrintable(QStringLiteral("'%1' needs %2 pixels, the label has %3")
                                    .arg(advice->text())
                                    .arg(advice->heightForWidth(advice->width()))
                                    .arg(advice->height())));
        }
        Shown playing;
        playing.phase = Phase::Playing;
        playing.statusText = "Playing 3rd - C";
        w.showDisplay(playing);
        QLabel* status = labelNamed(w, ll::lblStatus);
        const QString fault = captionpixels::textFault(status, false);
        QVERIFY2(fault.isEmpty(), qPrintable("lblStatus: " + fault));

        // Every fault's line.
        for (const tonewick::listen::FaultFacts& f : tonewick::listen::kFaults) {
            const std::string line = tonewick::listen::faultLine(f.kind);
            Shown faulted;
            faulted.phase = Phase::Fault;
            faulted.statusText = line;
            w.showDisplay(faulted);
            QVERIFY2(status->heightForWidth(status->width()) <= status->height(),
                     qPrintable(QStringLiteral("'%1' needs %2 pixels, the label has %3")
                                    .arg(QString::fromStdString(line))
                                    .arg(status->heightForWidth(status->width()))
                                    .arg(status->height())));
        }
    }

    // The strum view: its four rows in place of the single view's reading,
    // each text whole with each desktop's font, each read as it shows; the
    // single view back once the strum is over.
    void strumView_data() { tonewick::testing::addDesktopRows(); }
    void strumView()
    {
        tonewick::testing::DesktopLook look;
        if (const QString missing = tonewick::testing::useRowLook(look); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        tonewick::frmListen w;
        QVERIFY(shownFitted(w));

        tonewick::listen::ListenModel m(tonewick::strings::equalTempered());
        const auto t = m.targets();
        // The widest rows: sharp by nearly the whole reach, and one not heard.
        m.strum({t[0] * std::pow(2.0, 2.0 / 1200), t[1] * std::pow(2.0, 49.96 / 1200), std::nullopt,
                 t[3] * std::pow(2.0, -49.96 / 1200)},
                tonewick::listen::TimePoint{});
        const Shown strum = m.display(tonewick::listen::TimePoint{});
        QVERIFY(strum.strumShown);
        w.showDisplay(strum);
        for (std::size_t i = 0; i < ll::lblStrumRows.size(); ++i) {
            QLabel* row = labelNamed(w, ll::lblStrumRows[i]);
            QVERIFY(row->isVisible());
            QCOMPARE(row->text(), QString::fromStdString(strum.strumRows[i].text));
            QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), row->text());
            const QString fault = captionpixels::textFault(row, false);
            QVERIFY2(fault.isEmpty(), qPrintable(row->objectName() + " '" + row->text() + "': " + fault));
        }
        for (const ll::Control* c : {&ll::lblString, &ll::lblNote, &ll::picMeter, &ll::lblCents, &ll::lblHz})
            QVERIFY2(!w.findChild<QWidget*>(QString::fromUtf8(c->name.data(), qsizetype(c->name.size())))->isVisible(),
                     c->name.data());
        w.showDisplay(reading("2nd - E", "-12.0 cents", "327.4 Hz", "Tune up", -12));
        QVERIFY(labelNamed(w, ll::lblString)->isVisible());
        for (const ll::Control& c : ll::lblStrumRows)
            QVERIFY(!labelNamed(w, c)->isVisible());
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
        const int y = int(std::lround((ll::kNeedleBottom - 2) * ratio));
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

    // A live reading in the desktop's ink, a held one dimmed: its texts and
    // its needle.
    void heldDimmedLiveNot()
    {
        tonewick::frmListen w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const Shown live = reading("1st - A", "+12.0 cents", "443.1 Hz", "", 12);
        Shown held = live;
        held.phase = Phase::Held;
        held.dimmed = true;
        QWidget* meter = w.findChild<QWidget*>(QStringLiteral("picMeter"));
        const int y = ll::kNeedleBottom - 2;
        const int x = ll::meterX(12, meter->width(), ll::kMeterMargin);
        const ll::Rgb dim = ll::dimmedColour, red = ll::needleColour;
        for (const Shown& d : {live, held, live}) {
            w.showDisplay(d);
            for (const ll::Control* c : {&ll::lblString, &ll::lblCents, &ll::lblHz}) {
                const int ink = darkest(labelNamed(w, *c)->grab().toImage());
                QVERIFY2(d.dimmed ? ink >= dim.red - 10 : ink < dim.red - 40,
                         qPrintable(QStringLiteral("%1 %2: darkest %3")
                                        .arg(d.dimmed ? "held" : "live", QString::fromLatin1(c->name.data()))
                                        .arg(ink)));
            }
            const QImage needle = meter->grab().toImage().scaled(meter->size());
            const ll::Rgb c = d.dimmed ? dim : red;
            QCOMPARE(QColor(needle.pixel(x, y)), QColor(c.red, c.green, c.blue));
        }
    }

    // What the meter paints beyond its shapes (its numbers, its ends' words),
    // the mark of a reading beyond the scale, the level's bar, and what a
    // screen reader finds: the way to turn, a held reading saying so.
    void paintedAndSaid()
    {
        tonewick::frmListen w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* meter = w.findChild<QWidget*>(QStringLiteral("picMeter"));
        // Ink in the numbers' row and the ends' words, at both ends.
        const QImage empty = meter->grab().toImage().scaled(meter->size());
        const auto inkIn = [&](const QImage& image, int left, int top, int width, int height) {
            int ink = 0;
            for (int y = top; y < top + height; ++y)
                for (int x = left; x < left + width; ++x)
                    ink += qGray(image.pixel(x, y)) < 128;
            return ink;
        };
        const int half = meter->width() / 2;
        for (const int top : {ll::kNumbersTop, ll::kEndsTop}) {
            QVERIFY(inkIn(empty, 0, top, 30, ll::kNumbersHeight) > 0);
            QVERIFY(inkIn(empty, meter->width() - 30, top, 30, ll::kNumbersHeight) > 0);
        }
        QVERIFY(inkIn(empty, half - 8, ll::kNumbersTop, 16, ll::kNumbersHeight) > 0);
        // Beyond the flat end: the needle at the end, and the wedge outside it.
        Shown flat = reading("1st - A", "-500.0 cents", "329.6 Hz", "Tune up", -50);
        flat.beyond = -1;
        const ll::Rgb red = ll::needleColour;
        const auto redIn = [&](const QImage& image) {
            int n = 0;
            for (int y = ll::kBeyondMarkTop; y < ll::kBeyondMarkTop + 2 * ll::kBeyondMark; ++y)
                for (int x = 0; x < ll::kMeterMargin - 1; ++x)
                    n += QColor(image.pixel(x, y)) == QColor(red.red, red.green, red.blue);
            return n;
        };
        w.showDisplay(reading("1st - A", "-50.0 cents", "429.1 Hz", "Tune up", -50));
        QCOMPARE(redIn(meter->grab().toImage().scaled(meter->size())), 0);
        w.showDisplay(flat);
        QVERIFY(redIn(meter->grab().toImage().scaled(meter->size())) > 10);

        // The level: named, and filled as far as the sound reaches.
        QWidget* level = w.findChild<QWidget*>(QStringLiteral("picLevel"));
        QCOMPARE(level->accessibleName(), QStringLiteral("Input level"));
        const ll::Rgb blue = ll::levelColour;
        const auto filled = [&] {
            const QImage image = level->grab().toImage().scaled(level->size());
            int n = 0;
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, image.height() / 2)) == QColor(blue.red, blue.green, blue.blue);
            return n;
        };
        QCOMPARE(filled(), 0);
        Shown loud = flat;
        loud.levelDb = -15.0;
        w.showDisplay(loud);
        QVERIFY2(std::abs(filled() - 0.75 * (level->width() - 2)) <= 1, qPrintable(QString::number(filled())));
        QCOMPARE(level->accessibleDescription(), QStringLiteral("-15 dB"));

        // A screen reader reads the labels' names: the way to turn, and a
        // held reading says it is held.
        QLabel* status = labelNamed(w, ll::lblStatus);
        const auto nameOf = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(nameOf(status), QStringLiteral("Tune up"));
        Shown held = flat;
        held.phase = Phase::Held;
        held.dimmed = true;
        held.statusText = "Tune up, last heard";
        w.showDisplay(held);
        QCOMPARE(nameOf(status), QStringLiteral("Tune up, last heard"));
    }

    // The string chosen in the tuning window leads: a button pressed, its
    // tone over, an E is read against the A; Stop puts the dot out, and the
    // E is the E string's again.
    void theChosenStringLeads()
    {
        DrivenListening f;
        frmTune& tuning = f.tuning;
        DrivenCapture*& device = f.device;
        tonewick::Listening* listening = f.listening;
        tonewick::ListeningObserver toListening;
        toListening.setListening(listening);
        tuning.setTuneObserver(&toListening);
        tuning.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tuning));
        tuning.findChild<QPushButton*>(QStringLiteral("cmd1stA"))->click();
        listening->open();
        QVERIFY(QTest::qWaitForWindowExposed(listening->window()));
        QVERIFY(device && device->events);
        device->events->opened(48000);
        long phase = 0;
        const auto play = [&](int blocks) {
            for (int block = 0; block < blocks; ++block) {
                std::vector<float> samples(960);
                for (float& v : samples)
                    v = float(0.3 * std::sin(2 * M_PI * 329.63 * double(phase++) / 48000));
                device->events->block(samples, std::chrono::steady_clock::now());
                QCoreApplication::processEvents();
            }
        };
        play(30);
        const Shown& shown = listening->window()->shown();
        QCOMPARE(QString::fromStdString(shown.stringText), QStringLiteral("1st - A"));
        QCOMPARE(QString::fromStdString(shown.centsText), QStringLiteral("-500.0 cents"));
        QCOMPARE(QString::fromStdString(shown.statusText), QStringLiteral("Tune up"));
        QCOMPARE(QString::fromStdString(shown.noteText), QStringLiteral("Note E4"));
        tuning.findChild<QPushButton*>(QStringLiteral("cmdStop"))->click();
        play(5);
        QCOMPARE(QString::fromStdString(listening->window()->shown().stringText), QStringLiteral("2nd - E"));
        tuning.setTuneObserver(nullptr);
        delete listening;
    }

    // Opened before the window manager has placed the tuning window (as
    // --listen does), the Listen window is placed again as the tuning window
    // moves, beside it, until the player moves it.
    void placedBesideTheTuningWindowAsItMoves()
    {
        DrivenListening f;
        frmTune& tuning = f.tuning;
        tonewick::Listening* listening = f.listening;
        tuning.move(0, 0);
        tuning.show();
        listening->open();
        QWidget* listen = listening->window();
        QVERIFY(QTest::qWaitForWindowExposed(listen));
        const QRect screen = tuning.screen()->availableGeometry();
        if (screen.width()
            < 100 + tuning.frameGeometry().width() + listen->frameGeometry().width() + ll::kGapToTuningWindow)
            QSKIP("the screen has no room for both windows side by side");
        const auto beside = [&] {
            return !listen->frameGeometry().intersects(tuning.frameGeometry())
                && std::abs(listen->frameGeometry().left() - tuning.frameGeometry().right() - 1
                            - ll::kGapToTuningWindow)
                <= 1
                && listen->frameGeometry().top() == tuning.frameGeometry().top();
        };
        QTRY_VERIFY(beside());
        tuning.move(100, 120);
        QTRY_VERIFY2(beside(), qPrintable(QStringLiteral("%1,%2").arg(listen->x()).arg(listen->y())));
        // Moved by the player: it stays where it is put.
        listen->move(600, 400);
        QTRY_COMPARE(listen->pos(), QPoint(600, 400));
        tuning.move(50, 60);
        QTest::qWait(50);
        QCOMPARE(listen->pos(), QPoint(600, 400));
        delete listening;
    }

    // A screen reader is told what the core says to tell, not at every
    // reading the window shows: a steady note, fifty readings, told once.
    void toldOnlyWhatTheCoreSays()
    {
        DrivenListening f;
        frmTune& tuning = f.tuning;
        DrivenCapture*& device = f.device;
        tonewick::Listening* listening = f.listening;
        tuning.show();
        listening->open();
        QVERIFY(QTest::qWaitForWindowExposed(listening->window()));
        QVERIFY(device && device->events);
        int told = 0;
        connect(listening->window(), &tonewick::frmListen::announced, [&told] { ++told; });
        device->events->opened(48000);
        long phase = 0;
        int shown = 0;
        for (int block = 0; block < 50; ++block) {
            std::vector<float> samples(960);
            for (float& v : samples)
                v = float(0.3 * std::sin(2 * M_PI * 440.0 * double(phase++) / 48000));
            device->events->block(samples, std::chrono::steady_clock::now());
            QCoreApplication::processEvents();
            shown += listening->window()->shown().stringText == "1st - A";
        }
        QVERIFY2(shown > 30, qPrintable(QString::number(shown)));
        QCOMPARE(told, 1);
        delete listening;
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
