// The installed program as a user meets it: in its own X server, its sound
// going through ALSA's default device to the null sink of a private sound
// server (PulseAudio, or PipeWire where the machine has it), whose monitor is
// recorded. Each scenario starts a fresh program, clicks and types
// at it, and checks what it played (pitch, start, end, gaps) and what its
// window showed (the red dots, the fingerboard diagram).

#include "BoardFacts.h"
#include "Desktop.h"
#include "PlayChecks.h"
#include "Recording.h"
#include "SoundServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

using namespace e2e;

namespace {

constexpr double kStartUpMinMs = 2900, kStartUpMaxMs = 3700;

std::vector<double> g_allGaps;

} // namespace

class tst_e2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startUpToneSoundsOnceByItself();
    void repeatPlaysTenTimesTwoSecondsApart();
    void stopInGapPutsDotOutAndEndsSequence();
    void otherStringMidSequenceStartsAfresh();
    void repeatOffPlaysOnceAndStopIsDead();
    void keyboardOnly();
    void closingWindowEndsWithStatusZero();

private:
    struct DotSample {
        double ms;
        std::array<int, 4> red; // pure red pixels in each dot's centre, 0 to 25
    };

    // Lets time pass until `untilMs`, reading the recording and the dots.
    void idle(double untilMs);
    // Waits until `count` whole tones are recorded or `untilMs` passes.
    std::vector<Tone> waitForTones(size_t count, double untilMs);
    std::array<int, 4> dotReds();
    // Every dot sample in [fromMs, toMs] shows exactly `lit` lit (-1: none)
    // and the others dark; an empty stretch fails too.
    bool dotsShow(int lit, double fromMs, double toMs, QString* why) const;
    // When dot `i` was first seen dark after `fromMs`; -1 if never.
    double dotOffAfter(int i, double fromMs) const;
    bool click(QPoint p, double* atMs);
    bool key(const QStringList& keys, double* atMs);
    std::vector<Tone> stopRecording();
    double wall(int64_t sample) const { return m_rec->wallMs(sample); }
    void checkGaps(const std::vector<Tone>& tones, size_t from, size_t to);
    void checkLengths(const std::vector<Tone>& tones);

    QString m_program;
    QString m_workDir;
    QProcess m_app;
    double m_startedMs = 0;
    std::unique_ptr<Recorder> m_rec;
    Desktop m_desk;
    std::vector<DotSample> m_dots;
    bool m_watchDots = false;
};

void tst_e2e::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable("parecord").isEmpty(),
             "parecord is missing (Debian package pulseaudio-utils)");

    const QString prefix = qEnvironmentVariable("TONEWICK_E2E_PREFIX");
    QVERIFY2(!prefix.isEmpty(), "TONEWICK_E2E_PREFIX names the install prefix of the program under test");
    m_program = prefix + "/bin/tonewick";
    QVERIFY2(QFileInfo(m_program).isExecutable(),
             qPrintable(m_program + " is missing: the install fixture (cmake --install) did not put it there"));
    m_workDir = qEnvironmentVariable("TONEWICK_E2E_WORK_DIR", QDir::tempPath() + "/tonewick-e2e");
    QVERIFY(QDir().mkpath(m_workDir));

    // Short tones of distinct pitches over the installed ones, beside the real
    // executable (bin/tonewick is a link to it).
    const QString toneDir = QFileInfo(QFileInfo(m_program).canonicalFilePath()).path();
    for (int i = 0; i < 4; ++i)
        QVERIFY2(writeWav(toneDir + "/" + kToneFiles[i], fixtureTone(kPitchHz[i], kToneMs)),
                 qPrintable("cannot write the fixture tone " + toneDir + "/" + kToneFiles[i]));
}

void tst_e2e::init()
{
    m_dots.clear();
    m_watchDots = false;
    m_rec = std::make_unique<Recorder>();
    QString error;
    const QString wav = m_workDir + "/" + QTest::currentTestFunction() + ".wav";
    QVERIFY2(m_rec->start(wav, &error), qPrintable(error));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The user's own scaling would move every pixel; the program sees none.
    for (const char* v : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_STYLE_OVERRIDE"})
        env.remove(v);
    env.insert("QT_QPA_PLATFORM", "xcb");
    m_app.setProcessEnvironment(env);
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_startedMs = nowMs();
    m_app.start(m_program, {});
    QVERIFY2(m_app.waitForStarted(5000), qPrintable(m_app.errorString()));
    QVERIFY2(m_desk.findWindow(m_app.processId(), kCaption, 10000, &error), qPrintable(error));
    QCOMPARE(m_desk.geometry().size(), QSize(tonewick::layout::kClientWidth, tonewick::layout::kClientHeight));
    // No window manager gives it the focus, so give it as one would.
    QVERIFY2(m_desk.focus(), qPrintable(m_desk.lastError()));
    // Park the pointer where it lights nothing up.
    QVERIFY2(click(kAside, nullptr), qPrintable(m_desk.lastError()));
    m_watchDots = true;
}

void tst_e2e::cleanup()
{
    m_watchDots = false;
    if (m_app.state() != QProcess::NotRunning) {
        m_desk.close();
        if (!m_app.waitForFinished(3000)) {
            m_app.kill();
            m_app.waitForFinished(2000);
        }
    }
    if (m_rec && m_rec->running()) {
        QString error;
        m_rec->stop(&error);
    }
    const QByteArray output = m_app.readAll();
    if (QTest::currentTestFailed() && !output.isEmpty())
        qInfo().noquote() << "program output:\n" + QString::fromLocal8Bit(output);
    m_rec.reset();
}

void tst_e2e::cleanupTestCase()
{
    if (g_allGaps.empty())
        return;
    std::vector<double> errs;
    for (double g : g_allGaps)
        errs.push_back(g - 2000);
    std::sort(errs.begin(), errs.end());
    qInfo().noquote() << QStringLiteral("gap error over %1 gaps: min %2 ms, median %3 ms, max %4 ms")
                             .arg(errs.size())
                             .arg(errs.front(), 0, 'f', 1)
                             .arg(errs[errs.size() / 2], 0, 'f', 1)
                             .arg(errs.back(), 0, 'f', 1);
}

void tst_e2e::idle(double untilMs)
{
    m_rec->idle(untilMs, [this] {
        if (m_watchDots)
            m_dots.push_back({nowMs(), dotReds()});
    });
}

std::vector<Tone> tst_e2e::waitForTones(size_t count, double untilMs)
{
    return m_rec->waitForTones(count, untilMs, [this] {
        if (m_watchDots)
            m_dots.push_back({nowMs(), dotReds()});
    });
}

std::array<int, 4> tst_e2e::dotReds()
{
    const QImage img = m_desk.grab(kDotColumn);
    std::array<int, 4> red{};
    for (int i = 0; i < 4; ++i) {
        const QPoint c = dotCentreInColumn(i);
        for (int y = c.y() - 2; y <= c.y() + 2; ++y)
            for (int x = c.x() - 2; x <= c.x() + 2; ++x)
                if (img.valid(x, y) && (img.pixel(x, y) & 0xffffff) == 0xff0000)
                    ++red[i];
    }
    return red;
}

bool tst_e2e::dotsShow(int lit, double fromMs, double toMs, QString* why) const
{
    int seen = 0;
    for (const DotSample& s : m_dots) {
        if (s.ms < fromMs || s.ms > toMs)
            continue;
        ++seen;
        for (int i = 0; i < 4; ++i) {
            const int want = i == lit ? 25 : 0;
            if (s.red[i] != want) {
                *why = QStringLiteral("at %1 ms after start dot %2 had %3 of 25 pure red centre pixels, expected %4")
                           .arg(s.ms - m_startedMs, 0, 'f', 0)
                           .arg(i)
                           .arg(s.red[i])
                           .arg(want);
                return false;
            }
        }
    }
    if (seen == 0) {
        *why = "no look at the dots in that stretch";
        return false;
    }
    return true;
}

double tst_e2e::dotOffAfter(int i, double fromMs) const
{
    for (const DotSample& s : m_dots)
        if (s.ms >= fromMs && s.red[i] == 0)
            return s.ms;
    return -1;
}

bool tst_e2e::click(QPoint p, double* atMs)
{
    const bool ok = m_desk.click(p);
    // xdotool returns right after the button's release, which is when a
    // button acts.
    if (atMs)
        *atMs = nowMs();
    return ok;
}

bool tst_e2e::key(const QStringList& keys, double* atMs)
{
    const bool ok = m_desk.key(keys);
    if (atMs)
        *atMs = nowMs();
    return ok;
}

std::vector<Tone> tst_e2e::stopRecording()
{
    m_watchDots = false;
    QString error;
    if (!m_rec->stop(&error))
        qWarning().noquote() << error;
    return m_rec->tones();
}

void tst_e2e::checkGaps(const std::vector<Tone>& tones, size_t from, size_t to)
{
    QStringList gaps;
    for (size_t i = from; i + 1 <= to && i + 1 < tones.size(); ++i) {
        const double gap = tones[i + 1].startMs() - tones[i].endMs();
        g_allGaps.push_back(gap);
        gaps << QString::number(gap, 'f', 1);
        QVERIFY2(gap >= kGapMinMs && gap <= kGapMaxMs,
                 qPrintable(QStringLiteral("gap %1 (end of play %2 to start of play %3) is %4 ms")
                                .arg(i + 1)
                                .arg(i + 1)
                                .arg(i + 2)
                                .arg(gap, 0, 'f', 1)));
    }
    if (!gaps.isEmpty())
        qInfo().noquote() << "gaps (ms):" << gaps.join(' ');
}

void tst_e2e::checkLengths(const std::vector<Tone>& tones)
{
    // A play is the whole file, without a hole or a cut. PipeWire moves
    // sound in quanta of 256 frames (the test server's), and its recordings
    // put a tone's bounds out by up to one.
    const double slackMs = tonewick::testing::soundServerKind() == QLatin1String("pipewire") ? 5 + 256 * 1000.0 / 48000
                                                                                             : 5;
    for (const Tone& t : tones)
        QVERIFY2(std::abs(t.lengthMs() - kToneMs) <= slackMs,
                 qPrintable(QStringLiteral("a play lasted %1 ms, the file %2 ms").arg(t.lengthMs()).arg(kToneMs)));
}

#define VERIFY_OK(expr) QVERIFY2((expr), qPrintable(m_desk.lastError()))
#define VERIFY_DOTS(lit, from, to)                                                                                     \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        QVERIFY2(dotsShow((lit), (from), (to), &why_), qPrintable(why_));                                              \
    } while (0)
void tst_e2e::startUpToneSoundsOnceByItself()
{
    std::vector<Tone> tones = waitForTones(1, m_startedMs + kStartUpMaxMs + 2000);
    QVERIFY2(!tones.empty(), "nothing sounded after start");
    const QImage diagram = m_desk.grab(kDiagram);
    idle(wall(tones[0].end) + kWatchAfterMs);
    tones = stopRecording();

    COMPARE_TONES(*m_rec, m_startedMs, tones, 0);
    const double delay = wall(tones[0].start) - m_startedMs;
    qInfo().noquote()
        << QStringLiteral("start-up tone began %1 ms after the program was started").arg(delay, 0, 'f', 0);
    QVERIFY2(delay >= kStartUpMinMs && delay <= kStartUpMaxMs,
             qPrintable(QStringLiteral("the start-up tone began %1 ms after start").arg(delay)));
    checkLengths(tones);
    VERIFY_DOTS(-1, 0, 1e300);

    // The diagram at its natural size: its black one-pixel lines on white.
    QStringList wrong;
    for (int y = 0; y < diagram.height(); ++y)
        for (int x = 0; x < diagram.width(); ++x) {
            const QRgb want = picturefacts::boardPixelIsBlack(x, y) ? 0x000000 : 0xffffff;
            if ((diagram.pixel(x, y) & 0xffffff) != want)
                wrong << QStringLiteral("client (%1, %2) is #%3")
                             .arg(kDiagram.x() + x)
                             .arg(kDiagram.y() + y)
                             .arg(diagram.pixel(x, y) & 0xffffff, 6, 16, QChar('0'));
        }
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("%1 diagram pixels wrong, e.g. ").arg(wrong.size())
                        + QStringList(wrong.mid(0, 5)).join(", ")));
}

void tst_e2e::repeatPlaysTenTimesTwoSecondsApart()
{
    double clickedMs = 0;
    VERIFY_OK(click(stringButton(2), &clickedMs));
    std::vector<Tone> tones = waitForTones(10, clickedMs + 10 * (kToneMs + kGapMaxMs) + 2000);
    QVERIFY2(tones.size() >= 10, qPrintable("recorded: " + e2e::describe(tones, *m_rec, m_startedMs)));
    const double lastEnd = wall(tones[9].end);
    idle(lastEnd + kWatchAfterMs);
    tones = stopRecording();

    COMPARE_TONES(*m_rec, m_startedMs, tones, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2);
    VERIFY_AT_ONCE(*m_rec, tones[0], clickedMs);
    checkGaps(tones, 0, 9);
    checkLengths(tones);
    // Lit from the end of the first play (the window repaints once the play
    // lets it) through the gaps and on after the tenth.
    VERIFY_DOTS(2, wall(tones[0].end) + kDotChangeMs, 1e300);
}

void tst_e2e::stopInGapPutsDotOutAndEndsSequence()
{
    double clickedMs = 0, stopMs = 0;
    VERIFY_OK(click(stringButton(1), &clickedMs));
    std::vector<Tone> tones = waitForTones(1, clickedMs + 3000);
    QVERIFY2(!tones.empty(), "nothing sounded");
    const double firstEnd = wall(tones[0].end);
    idle(firstEnd + 700);
    VERIFY_OK(click(kStop, &stopMs));
    // Past the moment the next play would have begun.
    idle(firstEnd + 2000 + 1500);
    tones = stopRecording();

    COMPARE_TONES(*m_rec, m_startedMs, tones, 1);
    VERIFY_AT_ONCE(*m_rec, tones[0], clickedMs);
    VERIFY_DOTS(1, firstEnd + kDotChangeMs, stopMs - 50);
    const double off = dotOffAfter(1, stopMs);
    QVERIFY2(off >= 0, "the dot stayed lit after Stop");
    qInfo().noquote() << QStringLiteral("dot seen out %1 ms after Stop").arg(off - stopMs, 0, 'f', 0);
    QVERIFY2(off - stopMs <= kDotChangeMs,
             qPrintable(QStringLiteral("the dot went out %1 ms after Stop").arg(off - stopMs)));
    VERIFY_DOTS(-1, stopMs + kDotChangeMs, 1e300);
}

void tst_e2e::otherStringMidSequenceStartsAfresh()
{
    double clickedA = 0, clickedG = 0;
    VERIFY_OK(click(stringButton(0), &clickedA));
    std::vector<Tone> tones = waitForTones(1, clickedA + 3000);
    QVERIFY2(!tones.empty(), "nothing sounded");
    idle(wall(tones[0].end) + 500);
    // Clearing the box lets the sequence under way run on, but the next choice
    // counts by it: one play.
    VERIFY_OK(click(kRepeatBox, nullptr));
    tones = waitForTones(2, wall(tones[0].end) + kGapMaxMs + 1000);
    QVERIFY2(tones.size() >= 2,
             qPrintable("the sequence stopped when the box was cleared: " + e2e::describe(tones, *m_rec, m_startedMs)));
    idle(wall(tones[1].end) + 700);
    VERIFY_OK(click(stringButton(3), &clickedG));
    tones = waitForTones(3, clickedG + 3000);
    QVERIFY2(tones.size() >= 3, qPrintable("recorded: " + e2e::describe(tones, *m_rec, m_startedMs)));
    const double gEnd = wall(tones[2].end);
    idle(gEnd + kWatchAfterMs);
    tones = stopRecording();

    // Were the old count kept, G would play eight times more.
    COMPARE_TONES(*m_rec, m_startedMs, tones, 0, 0, 3);
    VERIFY_AT_ONCE(*m_rec, tones[0], clickedA);
    VERIFY_AT_ONCE(*m_rec, tones[2], clickedG);
    checkGaps(tones, 0, 1);
    checkLengths(tones);
    VERIFY_DOTS(0, wall(tones[0].end) + kDotChangeMs, clickedG - 50);
    VERIFY_DOTS(3, gEnd + kDotChangeMs, 1e300);
}

void tst_e2e::repeatOffPlaysOnceAndStopIsDead()
{
    double clickedC = 0, enterMs = 0;
    VERIFY_OK(click(kRepeatBox, nullptr));
    VERIFY_OK(click(stringButton(2), &clickedC));
    std::vector<Tone> tones = waitForTones(1, clickedC + 3000);
    QVERIFY2(!tones.empty(), "nothing sounded");
    const double end = wall(tones[0].end);
    idle(end + 500);
    // A disabled Stop: clicking it leaves the dot lit.
    VERIFY_OK(click(kStop, nullptr));
    idle(nowMs() + 600);
    // Check and clear the box again, so it holds the focus and not a string
    // button (where Enter would press that button); far enough apart not to
    // be a double click.
    VERIFY_OK(click(kRepeatBox, nullptr));
    idle(nowMs() + 600);
    VERIFY_OK(click(kRepeatBox, nullptr));
    idle(nowMs() + 300);
    VERIFY_OK(key({"Return"}, &enterMs));
    idle(std::max(end + kWatchAfterMs, enterMs + 1000));
    tones = stopRecording();

    COMPARE_TONES(*m_rec, m_startedMs, tones, 2);
    VERIFY_AT_ONCE(*m_rec, tones[0], clickedC);
    checkLengths(tones);
    VERIFY_DOTS(2, end + kDotChangeMs, 1e300);
}

void tst_e2e::keyboardOnly()
{
    double spaceMs = 0, enterMs = 0;
    // Focus starts on Stop; two Tabs reach the second string's button.
    VERIFY_OK(key({"Tab", "Tab", "space"}, &spaceMs));
    std::vector<Tone> tones = waitForTones(1, spaceMs + 3000);
    QVERIFY2(!tones.empty(), "nothing sounded");
    const double end = wall(tones[0].end);
    idle(end + 600);
    VERIFY_OK(key({"shift+Tab", "shift+Tab", "Return"}, &enterMs));
    idle(end + 2000 + 1500);
    tones = stopRecording();

    QVERIFY2(spaceMs - m_startedMs < kStartUpMinMs - 500, "the keys came too late to beat the start-up tone");
    COMPARE_TONES(*m_rec, m_startedMs, tones, 1);
    VERIFY_AT_ONCE(*m_rec, tones[0], spaceMs);
    checkLengths(tones);
    VERIFY_DOTS(1, end + kDotChangeMs, enterMs - 100);
    VERIFY_DOTS(-1, enterMs + kDotChangeMs, 1e300);
}

void tst_e2e::closingWindowEndsWithStatusZero()
{
    // With the start-up tick still armed.
    idle(nowMs() + 500);
    VERIFY_OK(m_desk.close());
    QVERIFY2(m_app.waitForFinished(5000), "the program went on after its window was closed");
    QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app.exitCode(), 0);
    QVERIFY2(m_startedMs + kStartUpMinMs > nowMs(), "closed too late to show the armed tick dropped");
    const std::vector<Tone> tones = stopRecording();
    QVERIFY2(tones.empty(), qPrintable("recorded: " + e2e::describe(tones, *m_rec, m_startedMs)));
}

int main(int argc, char* argv[])
{
    // Only ever the private sound server of the test fixture, never the user's.
    const QString noSound = tonewick::testing::soundServerUnavailable();
    if (!noSound.isEmpty()) {
        std::printf("SKIP: end-to-end tests need the private sound server: %s\n", qPrintable(noSound));
        return 77;
    }
    QString error;
    if (!Desktop::useDisplayOf(qEnvironmentVariable("TONEWICK_E2E_XVFB_DIR"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X server: run through ctest, whose Xvfb fixture starts one\n");
        return 1;
    }
    // Read pixels from the X server the program runs in.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    tst_e2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e.moc"
