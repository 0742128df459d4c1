// A sound server that stops answering (SIGSTOP: it still accepts
// connections, then never replies), against the private PulseAudio or
// PipeWire server. No play blocks for longer than the sound's length plus
// 2 s, plays work again once the server continues, and the program ends
// at once even while an attempt is stuck in the server.

#include "AlsaSoundPlayer.h"
#include "SoundServer.h"
#include "StderrCapture.h"
#include "WavFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace tonewick;
using namespace tonewick::testing;

namespace {

constexpr double toneMs = 500;
// The goal: a play blocks for at most the sound's length plus 2 s; the
// slack is for a machine shared with builds.
constexpr double graceMs = 2000;
constexpr double slackMs = 150;

// Plays the file once, says so on stdout and leaves main: run as a child.
constexpr const char* playAndExit = "--play-and-exit";

} // namespace

class TestStoppedServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { stopServer(false); }
    void neverBlocksPastTheGoalAndRecovers();
    void endsAtOnceWhileStuck();

private:
    QTemporaryDir dir_;
    QString tone_;
};

void TestStoppedServer::initTestCase()
{
    QVERIFY(dir_.isValid());
    tone_ = dir_.filePath("tone.wav");
    QVERIFY(writeTone(tone_, SF_FORMAT_PCM_16, 2, 48000, toneMs / 1000));
    std::printf("    server: %s\n", qPrintable(soundServerKind()));
}

void TestStoppedServer::neverBlocksPastTheGoalAndRecovers()
{
    AlsaSoundPlayer player;
    const double before = timedPlay(player, tone_) - toneMs;
    std::printf("    before: returned %+.0f ms after the sound's end\n", before);
    QVERIFY2(before <= slackMs, "the server did not keep time before it was stopped");

    StderrCapture stderrCapture;
    QVERIFY(stopServer(true));
    std::vector<double> stopped;
    for (int i = 0; i < 3; ++i)
        stopped.push_back(timedPlay(player, tone_) - toneMs);
    QVERIFY(stopServer(false));

    // Once it continues, a stuck attempt returns and ends; until then plays
    // are turned away at once.
    QElapsedTimer clock;
    clock.start();
    double resumed = 0;
    int turnedAway = 0;
    while (clock.elapsed() < 60000) {
        resumed = timedPlay(player, tone_) - toneMs;
        if (resumed > -toneMs / 2)
            break;
        ++turnedAway;
        QTest::qWait(50);
    }
    const double next = timedPlay(player, tone_) - toneMs;
    const QByteArray said = stderrCapture.text();

    std::printf("    stopped: returned %+.0f, %+.0f, %+.0f ms after the sound's end; resumed after %lld ms "
                "(%d plays turned away): %+.0f, then %+.0f ms\n",
                stopped[0], stopped[1], stopped[2], clock.elapsed(), turnedAway, resumed, next);
    for (double past : stopped)
        QVERIFY2(past <= graceMs + slackMs, "a play blocked past the sound's length plus 2 s");
    // One line for the outage, however many presses met it.
    QVERIFY2(said.count('\n') == 1 && (said.contains("stopped answering") || said.contains("stopped taking samples")),
             said.constData());
    QVERIFY2(resumed >= -10 && resumed <= 500, "plays did not come back once the server continued");
    QVERIFY2(next >= -10 && next <= slackMs, "plays did not keep time again");
}

void TestStoppedServer::endsAtOnceWhileStuck()
{
    QVERIFY(stopServer(true));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {playAndExit, tone_});
    QVERIFY(child.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!child.canReadLine() && child.state() == QProcess::Running && clock.elapsed() < toneMs + graceMs + 5000)
        child.waitForReadyRead(100);
    const qint64 returned = clock.elapsed();
    QVERIFY2(child.readLine().startsWith("returned"), "the play did not return");
    const bool ended = child.waitForFinished(5000);
    const qint64 exitMs = clock.elapsed() - returned;
    QVERIFY(stopServer(false));

    std::printf("    play returned after %lld ms; the process ended %lld ms later\n", returned, exitMs);
    QVERIFY(ended);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(exitMs < 1000, "the process did not end within a second of its last play");
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], playAndExit) == 0) {
        AlsaSoundPlayer player;
        player.play(argv[2]);
        std::puts("returned");
        std::fflush(stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    return execWithSoundServer<TestStoppedServer>(argc, argv);
}

#include "test_stopped_server.moc"
