// A sound server whose sink is suspended in the middle of a sequence of
// plays, against the private PulseAudio null sink: the play under way gives
// up once it has waited the sound's length plus 2 s, so does every play
// while the sink stays suspended, and plays sound normally again once it is
// resumed. (A sink suspended before a play is covered by sound_timing.)

#include "AlsaSoundPlayer.h"
#include "SoundServer.h"
#include "StderrCapture.h"
#include "WavFixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <future>

using namespace tonewick;
using namespace tonewick::testing;

namespace {

bool suspendSink(bool suspend)
{
    return QProcess::execute(QStringLiteral("pactl"),
                             {QStringLiteral("suspend-sink"), QStringLiteral("nul"),
                              suspend ? QStringLiteral("1") : QStringLiteral("0")}) == 0;
}

constexpr double toneMs = 500;

} // namespace

class TestSuspendedSink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { suspendSink(false); }
    void givesUpMidSequenceAndRecoversOnResume();

private:
    // Milliseconds past the sound's end at which play returned.
    double play();

    QTemporaryDir dir_;
    AlsaSoundPlayer player_;
};

void TestSuspendedSink::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(writeTone(dir_.filePath("tone.wav"), SF_FORMAT_PCM_16, 2, 48000, toneMs / 1000));
}

double TestSuspendedSink::play()
{
    QElapsedTimer clock; // monotonic
    clock.start();
    player_.play(QFile::encodeName(dir_.filePath("tone.wav")).toStdString());
    return clock.nsecsElapsed() / 1e6 - toneMs;
}

void TestSuspendedSink::givesUpMidSequenceAndRecoversOnResume()
{
    StderrCapture stderrCapture;
    const double first = play();

    // Suspended a fifth of the way into the second play.
    QElapsedTimer clock;
    clock.start();
    auto second = std::async(std::launch::async, [this] { return play(); });
    QThread::msleep(static_cast<unsigned long>(toneMs / 5));
    const bool suspended = suspendSink(true);
    const double secondAfterEnd = second.get();
    const double third = play(); // still suspended

    QVERIFY(suspendSink(false));
    const double fourth = play();
    const double fifth = play();
    const QByteArray said = stderrCapture.text();

    std::printf("    returned after the sound's end: %+.0f, %+.0f (suspended mid-way), %+.0f (suspended), "
                "%+.0f, %+.0f ms (resumed)\n", first, secondAfterEnd, third, fourth, fifth);
    QVERIFY(suspended);
    QVERIFY2(first >= -10 && first <= 150, "the first play did not keep time");
    QVERIFY2(secondAfterEnd >= 1900 && secondAfterEnd <= 3000,
             "the play under way did not give up after the sound's length plus 2 s");
    QVERIFY2(third >= 1900 && third <= 3000, "a play on the suspended sink did not give up in time");
    // Resuming wakes the sink, which may cost the first play a little.
    QVERIFY2(fourth >= -10 && fourth <= 500, "the first play after resuming did not sound");
    QVERIFY2(fifth >= -10 && fifth <= 150, "plays did not keep time again after resuming");
    // Told once, not at each play.
    QVERIFY2(said.contains("stopped taking samples"), said.constData());
    QCOMPARE(said.count('\n'), 1);
}

int main(int argc, char** argv)
{
    if (const QString why = soundServerUnavailable(); !why.isEmpty()) {
        std::printf("Skipped: %s\n", qPrintable(why));
        return 77;
    }
    TestSuspendedSink test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_suspended_sink.moc"
