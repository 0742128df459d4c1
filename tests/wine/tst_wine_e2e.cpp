// tonewick.exe under Wine, as a Windows user meets it: in the private Xvfb,
// its sound going through Wine's winmm to the null sink of the private sound
// server (PulseAudio, or PipeWire where the machine has it), whose monitor is
// recorded. One program run, from a folder whose name has a
// space, letters outside ASCII and the ANSI code page, and is longer than
// MAX_PATH, checks in turn: the window's caption, size, icon and diagram; the
// start-up tone; a string with Repeat Play, its dot (with no outline), what a
// screen reader reads of the dots and the diagram, and Stop in the gap; Tab
// order and Enter; and closing it.

#include "Desktop.h"
#include "OnWineDesktop.h"
#include "Pictures.h"
#include "PictureFacts.h"
#include "PlayChecks.h"
#include "Recording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace e2e;

namespace {

// The timer is armed as the window is created, just before it is shown.
constexpr double kStartUpMinMs = 2700, kStartUpMaxMs = 3300;

} // namespace

class tst_wine_e2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowAndSound();

private:
    void idle(double untilMs) { m_rec->idle(untilMs); }
    std::vector<Tone> waitForTones(size_t count, double untilMs) { return m_rec->waitForTones(count, untilMs); }
    int redInDot(int i);
    QString dotRimFault(int i);
    void startReading();
    QStringList finishReading();
    QString describe(const std::vector<Tone>& tones) const { return e2e::describe(tones, *m_rec, m_windowMs); }
    double wall(int64_t sample) const { return m_rec->wallMs(sample); }

    QString m_folder;
    QProcess m_app;
    QProcess m_reader;
    double m_windowMs = 0;
    std::unique_ptr<Recorder> m_rec;
    Desktop m_desk;
};

void tst_wine_e2e::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable("parecord").isEmpty(),
             "parecord is missing (Debian package pulseaudio-utils)");
    QVERIFY2(!qEnvironmentVariableIsEmpty("WINEPREFIX"), "run through ctest: the Wine fixture sets WINEPREFIX");
    const QString exe = qEnvironmentVariable("TONEWICK_WINDOWS_EXE");
    const QString reader = qEnvironmentVariable("TONEWICK_WINDOWS_READER");
    QVERIFY2(QFileInfo::exists(reader),
             qPrintable(reader + " is missing: the Windows build makes it with tonewick.exe"));
    const QString work = qEnvironmentVariable("TONEWICK_E2E_WORK_DIR", QDir::tempPath() + "/tonewick-wine-e2e");

    // A fresh copy of the program, with fixture tones of distinct pitches.
    m_folder = work + QStringLiteral("/Tonewick \u00e9\u0436 ") + QString(110, 'x') + "/" + QString(110, 'y');
    QDir(work).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY2(QFile::copy(exe, m_folder + "/tonewick.exe"), qPrintable("cannot copy " + exe));
    for (int i = 0; i < 4; ++i)
        QVERIFY(writeWav(m_folder + "/" + kToneFiles[i], fixtureTone(kPitchHz[i], kToneMs)));
    // As Windows names it (Wine's drive Z: is /), longer than MAX_PATH.
    QVERIFY(QString("Z:" + m_folder + "/a.wav").size() > 260);
}

void tst_wine_e2e::cleanupTestCase()
{
    if (m_reader.state() != QProcess::NotRunning)
        m_reader.kill();
    e2e::endWineRun(m_app, m_desk, m_rec.get());
}

int tst_wine_e2e::redInDot(int i)
{
    const QPoint c = kDotColumn.topLeft() + dotCentreInColumn(i);
    const QImage img = m_desk.grab(QRect(c.x() - 2, c.y() - 2, 5, 5));
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            red += (img.pixel(x, y) & 0xffffff) == 0xff0000 ? 1 : 0;
    return red;
}

QString tst_wine_e2e::dotRimFault(int i)
{
    // Between the first two dots: the window's own background.
    const QPoint between(dotPlace(0).center().x(), (dotPlace(0).bottom() + dotPlace(1).top()) / 2);
    const QRgb background = m_desk.grab(QRect(between, QSize(1, 1))).pixel(0, 0);
    return picturefacts::dotRimFault(m_desk.grab(dotPlace(i)), 0xffff0000, background);
}

// read_accessible.exe reads the window through the system's accessibility
// proxies, beside the running program; it takes about a second under Wine, so
// it runs while the test waits for something else.
void tst_wine_e2e::startReading()
{
    m_reader.start(QStringLiteral("wine"), {qEnvironmentVariable("TONEWICK_WINDOWS_READER"), kCaption});
}

// The four dots, top to bottom, then the diagram, as "visible: name" or
// "invisible: name"; the reader's whole output goes to the log.
QStringList tst_wine_e2e::finishReading()
{
    const double until = nowMs() + 15000;
    while (m_reader.state() != QProcess::NotRunning && nowMs() < until)
        idle(0);
    const QString out = QString::fromUtf8(m_reader.readAllStandardOutput());
    qInfo().noquote() << "read through the accessibility proxies:\n" + out.trimmed();
    QMap<QString, QString> byPlace;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() == 4)
            byPlace[fields[0]] = fields[2] + ": " + fields[3];
    }
    auto place = [](const QRect& r) {
        return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
    };
    QStringList read;
    for (int i = 0; i < 4; ++i)
        read << byPlace.value(place(dotPlace(i)), "missing");
    read << byPlace.value(place(kDiagram), "missing");
    return read;
}

#define VERIFY_OK(expr) QVERIFY2((expr), qPrintable(m_desk.lastError()))
void tst_wine_e2e::windowAndSound()
{
    QString error;
    m_rec = std::make_unique<Recorder>();
    QVERIFY2(m_rec->start(qEnvironmentVariable("TONEWICK_E2E_WORK_DIR", QDir::tempPath()) + "/wine.wav", &error),
             qPrintable(error));
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.setWorkingDirectory(QDir::tempPath());
    m_app.start(QStringLiteral("wine"), {m_folder + "/tonewick.exe"});
    QVERIFY2(m_app.waitForStarted(5000), qPrintable(m_app.errorString()));
    QVERIFY2(m_desk.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    m_windowMs = nowMs();

    // The window: client size, fixed border, icon, diagram.
    const QSize client(tonewick::layout::kClientWidth, tonewick::layout::kClientHeight);
    QCOMPARE(m_desk.geometry().size(), client);
    QSize minimum, maximum;
    VERIFY_OK(m_desk.sizeHints(&minimum, &maximum));
    QCOMPARE(minimum, client);
    QCOMPARE(maximum, client);
    const QImage ico = tonewick::pictures::instrumentIcon().pixmap(32, 32).toImage().convertToFormat(
        QImage::Format_ARGB32);
    bool iconShown = false;
    for (const QImage& icon : m_desk.icons())
        iconShown = iconShown || (icon.size() == QSize(32, 32) && picturefacts::firstDifference(icon, ico).isEmpty());
    QVERIFY2(iconShown, "no 32 x 32 icon of the window has the ICO's pixels");
    // The window is mapped before Wine has painted it.
    QString boardWrong;
    const double lookUntil = nowMs() + 2000;
    do {
        idle(0);
        boardWrong = picturefacts::firstDifference(m_desk.grab(kDiagram), picturefacts::expectedBoard());
    } while (!boardWrong.isEmpty() && nowMs() < lookUntil);
    QVERIFY2(boardWrong.isEmpty(), qPrintable("the diagram differs: " + boardWrong));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(redInDot(i), 0);

    // The start-up tone, the first string's, about 3000 ms after the window.
    std::vector<Tone> tones = waitForTones(1, m_windowMs + kStartUpMaxMs + 2000);
    QVERIFY2(!tones.empty(), "nothing sounded after start");
    const double startUp = wall(tones[0].start) - m_windowMs;
    qInfo().noquote() << QStringLiteral("start-up tone began %1 ms after the window appeared").arg(startUp, 0, 'f', 0);
    QVERIFY2(startUp >= kStartUpMinMs && startUp <= kStartUpMaxMs,
             qPrintable(QStringLiteral("the start-up tone began %1 ms after the window appeared").arg(startUp)));

    // The second string with Repeat Play: at once, again 2000 ms after the
    // end of the first play, its dot lit; Stop in the next gap ends it.
    VERIFY_OK(m_desk.focus());
    idle(wall(tones[0].end) + 300);
    double clicked = 0, stopped = 0;
    VERIFY_OK(m_desk.click(stringButton(1)));
    clicked = nowMs();
    // The reader, a second Wine program, can take seconds to start on a
    // loaded machine: it starts as soon as the dot is lit after the first
    // play, and Stop waits for it, up to the latest moment that still falls
    // in the gap after the second.
    tones = waitForTones(2, clicked + kToneMs + kGapMaxMs);
    QVERIFY2(tones.size() >= 2, qPrintable("recorded: " + describe(tones)));
    idle(wall(tones[1].end) + kDotChangeMs);
    QCOMPARE(redInDot(1), 25);
    startReading();
    const QString rim = dotRimFault(1);
    QVERIFY2(rim.isEmpty(), qPrintable("the lit dot: " + rim));
    tones = waitForTones(3, clicked + 2 * (kToneMs + kGapMaxMs) + 1000);
    QVERIFY2(tones.size() >= 3, qPrintable("recorded: " + describe(tones)));
    const double stopBy = wall(tones[2].end) + kGapMinMs - kDotChangeMs;
    while (m_reader.state() != QProcess::NotRunning && nowMs() < stopBy)
        idle(0);
    QVERIFY2(m_reader.state() == QProcess::NotRunning, "the reader had not read the window by the end of the gap");
    idle(wall(tones[2].end) + 700);
    QCOMPARE(redInDot(1), 25);
    VERIFY_OK(m_desk.click(kStop));
    stopped = nowMs();
    idle(stopped + kDotChangeMs);
    QCOMPARE(redInDot(1), 0);
    // A screen reader read the lit dot alone, by its string; after Stop, no
    // dot. The diagram has its name throughout, and nothing of it showed.
    QCOMPARE(finishReading(),
             (QStringList{"invisible: ", "visible: 2nd string chosen",
                          "invisible: ", "invisible: ", "visible: Fingerboard"}));
    startReading();
    QCOMPARE(finishReading(),
             (QStringList{"invisible: ", "invisible: ", "invisible: ", "invisible: ", "visible: Fingerboard"}));
    idle(wall(tones[2].end) + 2000 + 1000);

    // Keys: Escape does nothing; from Stop, four Tabs reach the fourth
    // string's button; four back and Enter is Stop.
    double pressed = 0;
    VERIFY_OK(m_desk.key({"Escape", "Tab", "Tab", "Tab", "Tab", "space"}));
    pressed = nowMs();
    std::vector<Tone> after = waitForTones(4, pressed + 3000);
    QVERIFY2(after.size() >= 4, qPrintable("recorded: " + describe(after)));
    idle(wall(after[3].end) + 600);
    VERIFY_OK(m_desk.key({"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "Return"}));
    const double entered = nowMs();
    idle(wall(after[3].end) + 2000 + kWatchAfterMs);
    QCOMPARE(redInDot(3), 0);

    // Closing the window ends the program.
    VERIFY_OK(m_desk.close());
    QVERIFY2(m_app.waitForFinished(10000), "the program went on after its window was closed");
    QCOMPARE(m_app.exitCode(), 0);
    QVERIFY(m_rec->stop(&error));
    tones = m_rec->tones();

    COMPARE_TONES(*m_rec, m_windowMs, tones, 0, 1, 1, 3);
    VERIFY_AT_ONCE(*m_rec, tones[1], clicked);
    VERIFY_AT_ONCE(*m_rec, tones[3], pressed);
    for (size_t i = 1; i + 1 < 3; ++i) {
        const double gap = tones[i + 1].startMs() - tones[i].endMs();
        qInfo().noquote() << QStringLiteral("gap after play %1: %2 ms").arg(i).arg(gap, 0, 'f', 1);
        QVERIFY2(gap >= kGapMinMs && gap <= kGapMaxMs, qPrintable(QStringLiteral("gap of %1 ms").arg(gap)));
    }
    QVERIFY2(entered > stopped, "the keys came before Stop");
}

int main(int argc, char* argv[])
{
    return e2e::runOnWineDesktop<tst_wine_e2e>(argc, argv, "TONEWICK_WINDOWS_EXE");
}

#include "tst_wine_e2e.moc"
