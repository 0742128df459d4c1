// The program's window on native Wayland, in a private weston that leaves title
// bars to its clients (tests/servers/weston), at the scale CTest gives it: the
// title bar offers only close, the window's client area keeps its size, no
// maximise or minimise request ends the program or changes its size, close
// ends it with status 0, and the program itself ends at once with its own
// status. The window is driven from inside (wayland_probe);
// weston-screenshooter shows what the compositor shows.
#include "ControlTable.h"
#include "PictureFacts.h"
#include "Product.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>

#include <algorithm>
#include <memory>

namespace layout = tonewick::layout;
using layout::scaled;

namespace {

constexpr QRgb background = 0xFF336699; // tests/servers/weston's desktop

struct Facts {
    bool framed = false;
    QSize frame;
    QRect client;
    int titleBar = 0;
    int border = 0;
    QStringList buttons;
    QString focus;
};

// The rectangle of everything on the screen that is not the desktop.
QRect windowOn(const QImage& screen)
{
    QRect found;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if ((screen.pixel(x, y) | 0xFF000000) != background)
                found |= QRect(x, y, 1, 1);
    return found;
}

// Dark grey to black, as the text's ink is and no frame or face of these
// controls (a focused button's frame is dark, but blue).
bool ink(QRgb p)
{
    const int most = std::max({qRed(p), qGreen(p), qBlue(p)});
    const int least = std::min({qRed(p), qGreen(p), qBlue(p)});
    return qGray(p) < 100 && most - least < 40;
}

struct Edges {
    bool left;
    bool right;
    bool bottom;
    int margin; // device pixels
};

// Where a caption's ink comes nearer than the margin to the sides asked of its
// control's rectangle (device pixels); empty when it never does.
QString inkAtEdge(const QImage& shot, QRect r, Edges e)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const bool near = (e.left && x < r.left() + e.margin) || (e.right && x > r.right() - e.margin)
                || (e.bottom && y > r.bottom() - e.margin);
            if (near && ink(shot.pixel(x, y)))
                return QStringLiteral("ink at (%1, %2), within %3 px of the edge")
                    .arg(x - r.left())
                    .arg(y - r.top())
                    .arg(e.margin);
        }
    return {};
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
    QString probe_;
    int scale_ = 1;
    QTemporaryDir work_;
    std::unique_ptr<QProcess> program_;

    // Starts the probe and waits until its window is drawn; with a file
    // named, libwayland-client's account of every message it sends and gets
    // goes there, in place of the probe's stderr.
    bool start(const QString& wire = {})
    {
        program_ = std::make_unique<QProcess>();
        QProcessEnvironment env = env_;
        if (wire.isEmpty()) {
            program_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        } else {
            env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
            program_->setStandardErrorFile(wire);
        }
        program_->setProcessEnvironment(env);
        program_->start(probe_, {});
        return program_->waitForStarted() && read() == QLatin1String("shown");
    }

    // The probe's next line; empty when it ended instead.
    QString read()
    {
        while (!program_->canReadLine())
            if (!program_->waitForReadyRead(20000))
                return {};
        return QString::fromLocal8Bit(program_->readLine()).trimmed();
    }

    QString ask(const QString& command)
    {
        program_->write((command + QLatin1Char('\n')).toLocal8Bit());
        return read();
    }

    Facts facts()
    {
        Facts f;
        for (const QString& pair : ask(QStringLiteral("facts")).split(QLatin1Char(' '))) {
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1);
            const QStringList n = value.split(QLatin1Char(','));
            if (key == QLatin1String("framed"))
                f.framed = value == QLatin1String("1");
            else if (key == QLatin1String("frame") && n.size() == 2)
                f.frame = QSize(n[0].toInt(), n[1].toInt());
            else if (key == QLatin1String("client") && n.size() == 4)
                f.client = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
            else if (key == QLatin1String("titleBar"))
                f.titleBar = value.toInt();
            else if (key == QLatin1String("border"))
                f.border = value.toInt();
            else if (key == QLatin1String("buttons"))
                f.buttons = value.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            else if (key == QLatin1String("focus"))
                f.focus = value;
        }
        return f;
    }

    // What weston shows now.
    QImage screen()
    {
        QDir dir(work_.path());
        for (const QString& old : dir.entryList({QStringLiteral("wayland-screenshot-*.png")}))
            dir.remove(old);
        QProcess shooter;
        shooter.setProcessEnvironment(env_);
        shooter.setWorkingDirectory(work_.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0)
            return {};
        const QStringList shots = dir.entryList({QStringLiteral("wayland-screenshot-*.png")});
        return shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
    }

    // Closes the window with its close button; the program's exit status.
    int closeAndWait()
    {
        program_->write("close\n");
        program_->closeWriteChannel();
        if (!program_->waitForFinished(20000))
            return -1;
        return program_->exitStatus() == QProcess::NormalExit ? program_->exitCode() : -2;
    }

private slots:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("TONEWICK_WESTON_DIR");
        QFile status(dir + QStringLiteral("/status"));
        QVERIFY2(status.open(QIODevice::ReadOnly), "no weston fixture");
        const QString state = QString::fromLocal8Bit(status.readAll()).trimmed();
        if (state != QLatin1String("ready"))
            QSKIP(qPrintable(state));
        const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
        if (!QFile::exists(plugins + QStringLiteral("/platforms/libqwayland-generic.so")))
            QSKIP("Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)");
        if (QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty())
            QSKIP("weston-screenshooter is missing");
        QFile vars(dir + QStringLiteral("/env"));
        QVERIFY(vars.open(QIODevice::ReadOnly));
        for (const QByteArray& line : vars.readAll().split('\n'))
            if (line.contains('='))
                env_.insert(QString::fromLocal8Bit(line.left(line.indexOf('='))),
                            QString::fromLocal8Bit(line.mid(line.indexOf('=') + 1)));
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        for (const char* name : {"DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "WAYLAND_SOCKET"})
            env_.remove(QString::fromLatin1(name));
        scale_ = qEnvironmentVariableIntValue("TONEWICK_WESTON_SCALE");
        QVERIFY(scale_ >= 1);
        probe_ = qEnvironmentVariable("TONEWICK_WAYLAND_PROBE");
        QVERIFY(work_.isValid());
    }

    void cleanup()
    {
        if (program_ && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished();
        }
        program_.reset();
    }

    // Our frame, drawn as the probe draws it and nothing about it; its
    // title bar holds one button, Close; the client area keeps its size; the
    // diagram crisp. The compositor told the program's app id, which names
    // its desktop file and icon.
    void titleBarOnlyClose()
    {
        const QString wire = work_.filePath(QStringLiteral("wire.log"));
        QVERIFY(start(wire));
        // Two commands in one write: both answered.
        program_->write("ping\nping\n");
        QCOMPARE(read(), QStringLiteral("pong"));
        QCOMPARE(read(), QStringLiteral("pong"));
        const Facts f = facts();
        QVERIFY2(f.framed, "weston offers no server-side title bars; the window needs one of its own");
        QCOMPARE(f.buttons, QStringList{QStringLiteral("Close")});
        // The keyboard goes to Stop.
        QCOMPARE(f.focus, QStringLiteral("cmdStop"));
        QCOMPARE(f.client.size(), QSize(layout::kClientWidth, layout::kClientHeight));
        QVERIFY(f.border > 0);
        QCOMPARE(f.client.topLeft(), QPoint(f.border, f.border + f.titleBar));
        QCOMPARE(f.frame,
                 QSize(layout::kClientWidth, f.titleBar + layout::kClientHeight) + QSize(2 * f.border, 2 * f.border));

        const QString drawn = work_.filePath(QStringLiteral("drawn.png"));
        QCOMPARE(ask(QStringLiteral("grab ") + drawn), QStringLiteral("grabbed"));
        const QImage shot = screen();
        QVERIFY(!shot.isNull());
        const QRect window = windowOn(shot);
        qInfo("scale %d: window %dx%d on the screen, title bar %d px, client area %dx%d", scale_, window.width(),
              window.height(), f.titleBar * scale_, f.client.width() * scale_, f.client.height() * scale_);
        // Nothing but our frame: no decoration of Qt's about it.
        QCOMPARE(window.size(), f.frame * scale_);
        const QImage own = shot.copy(window);
        const QString differs = picturefacts::firstDifference(own, QImage(drawn).convertToFormat(QImage::Format_RGB32));
        QVERIFY2(differs.isEmpty(), qPrintable(differs));

        const int dpi = scale_ * layout::kBaseDpi;
        const QImage client = own.copy(QRect(f.client.topLeft() * scale_, f.client.size() * scale_));
        QCOMPARE(client.size(), QSize(layout::kClientWidth, layout::kClientHeight) * scale_);
        const QRect board(scaled(layout::imgFingerBoard.left, dpi), scaled(layout::imgFingerBoard.top, dpi),
                          scaled(layout::imgFingerBoard.width, dpi), scaled(layout::imgFingerBoard.height, dpi));
        const QString blurred = picturefacts::enlargedBoardFault(client.copy(board), dpi);
        QVERIFY2(blurred.isEmpty(), qPrintable(blurred));

        QCOMPARE(closeAndWait(), 0);
        QFile log(wire);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList appIds;
        const QRegularExpression setAppId(QStringLiteral("xdg_toplevel[@#]\\d+\\.set_app_id\\(\"([^\"]*)\"\\)"));
        for (auto m = setAppId.globalMatch(QString::fromUtf8(log.readAll())); m.hasNext();)
            appIds << m.next().captured(1);
        QCOMPARE(appIds, QStringList{QStringLiteral(TONEWICK_APP_ID)});
    }

    // Each caption's ink clear of its control's edge, on the screen: 2 px
    // inside a button's 1-px frame at either side; the box's text and the
    // labels' not clipped at their sides (no ink on their outermost columns).
    void captionsWhole()
    {
        QVERIFY(start());
        const Facts f = facts();
        const QImage shot = screen();
        const QRect window = windowOn(shot);
        QCOMPARE(window.size(), f.frame * scale_);
        const QImage client = shot.copy(
            QRect(window.topLeft() + f.client.topLeft() * scale_, f.client.size() * scale_));
        const int dpi = scale_ * layout::kBaseDpi;
        QStringList cut;
        for (const layout::Control* c : layout::creationOrder) {
            if (c->caption.empty())
                continue;
            const QRect r(scaled(c->left, dpi), scaled(c->top, dpi), scaled(c->width, dpi), scaled(c->height, dpi));
            const QString name = QString::fromUtf8(c->name.data(), qsizetype(c->name.size()));
            // A label's text may fill its height to the last row; the thorough
            // fit of each font is for the window's own tests.
            Edges edges{true, true, false, scale_};
            if (name.startsWith(QLatin1String("cmd")))
                edges = {true, true, false, 3 * scale_};
            else if (name.startsWith(QLatin1String("chk"))) // its indicator is dark too
                edges = {false, true, false, scale_};
            if (const QString fault = inkAtEdge(client, r, edges); !fault.isEmpty())
                cut << name + QStringLiteral(": ") + fault;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QCOMPARE(closeAndWait(), 0);
    }

    // Every caption and label whole on all its sides, as the window draws it
    // on the compositor's screen, judged on its pixels beside the same
    // control with room to spare: with Qt's default font, then with GNOME's
    // and Plasma's as the desktop changes to them.
    void captionsWholeAtScale()
    {
        QVERIFY(start());
        for (const char* font : {"", "11 DejaVu Sans", "11 Cantarell", "10 Noto Sans"}) {
            if (*font)
                QCOMPARE(ask(QStringLiteral("font ") + QLatin1String(font)), QStringLiteral("done"));
            const QString answer = ask(QStringLiteral("captions"));
            QVERIFY2(answer == QLatin1String("whole"), qPrintable(QLatin1String(font) + QStringLiteral(": ") + answer));
        }
        QCOMPARE(closeAndWait(), 0);
    }

    void requestsKeepItRunning_data()
    {
        QTest::addColumn<QString>("request");
        for (const char* r :
             {"showMaximized", "setWindowState", "showFullScreen", "showMinimized", "doubleClickTitleBar"})
            QTest::newRow(r) << QString::fromLatin1(r);
    }
    void requestsKeepItRunning()
    {
        QFETCH(QString, request);
        QVERIFY(start());
        const QRect before = windowOn(screen());
        QVERIFY(!before.isEmpty());
        QCOMPARE(ask(QStringLiteral("request ") + request), QStringLiteral("done"));
        // Still there to answer: the compositor has seen three frames since.
        QCOMPARE(ask(QStringLiteral("ping")), QStringLiteral("pong"));
        // Where it was, at its size: neither hidden nor enlarged.
        QCOMPARE(windowOn(screen()), before);
        QCOMPARE(facts().client.size(), QSize(layout::kClientWidth, layout::kClientHeight));
        QCOMPARE(closeAndWait(), 0);
    }

    // The program itself, ended as a user or the system ends it: the status
    // it exits with, and whether Qt's teardown ran, from a marker that a
    // post-routine prints. On Wayland it must not run, for Qt's disconnect can
    // hang there for ever (docs/wayland.md has how often); elsewhere it runs, which
    // shows that the marker would be seen.
    void ending_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("teardown");
        // The Qt versions the program skips the teardown for.
        const bool skipsOnWayland = QLibraryInfo::version() < QVersionNumber(6, 9);
        QTest::newRow("Wayland, closed") << "wayland"
                                         << "close" << 0 << !skipsOnWayland;
        QTest::newRow("Wayland, status 3") << "wayland"
                                           << "exit:3" << 3 << !skipsOnWayland;
        QTest::newRow("offscreen, closed") << "offscreen"
                                           << "close" << 0 << true;
        QTest::newRow("offscreen, status 3") << "offscreen"
                                             << "exit:3" << 3 << true;
    }
    void ending()
    {
        QFETCH(QString, platform);
        QFETCH(QString, ending);
        QFETCH(int, status);
        QFETCH(bool, teardown);
        QProcessEnvironment env = env_;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("TONEWICK_TEARDOWN_MARKER"));
        env.insert(QStringLiteral("TONEWICK_ENDING"), ending);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("TONEWICK_PROGRAM"), {});
        QVERIFY(program.waitForStarted());
        QVERIFY2(program.waitForFinished(20000), "still running 20 s on");
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        QVERIFY2(said.contains(QLatin1String("teardown ran")) == teardown, qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
