// play against a private PulseAudio null sink that keeps real time: it
// blocks for the sound's length, and gives up on a sink that stops taking
// samples. Tolerances are against a steady clock.

#include "AlsaSoundPlayer.h"
#include "SoundServer.h"
#include "StderrCapture.h"
#include "WavFixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace tonewick;
using namespace tonewick::testing;

class TestSoundTiming : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void returnsWhenTheSoundEnds_data();
    void returnsWhenTheSoundEnds();
    void givesUpOnASuspendedSink();

private:
    QTemporaryDir dir_;
    // One player serves every row and the suspended-sink test, so whatever one play leaves in it
    // is there for the next.
    AlsaSoundPlayer player_;
};

void TestSoundTiming::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(writeTone(dir_.filePath("stereo-48k.wav"), SF_FORMAT_PCM_16, 2, 48000, 1.0));
    QVERIFY(writeTone(dir_.filePath("mono-44k.wav"), SF_FORMAT_FLOAT, 1, 44100, 1.0));
    QVERIFY(writeTone(dir_.filePath("short.wav"), SF_FORMAT_PCM_16, 1, 48000, 0.04));
}

// Runs after each test function and each data row, failed ones included, so a sink suspended by
// givesUpOnASuspendedSink does not stay so for what follows.
void TestSoundTiming::cleanup()
{
    suspendSink(false);
}

void TestSoundTiming::returnsWhenTheSoundEnds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("lengthMs");

    QTest::newRow("1 s stereo 48 kHz") << "stereo-48k.wav" << 1000.0;
    QTest::newRow("1 s mono 44.1 kHz, resampled") << "mono-44k.wav" << 1000.0;
    QTest::newRow("40 ms, shorter than the device's buffer") << "short.wav" << 40.0;
    // initTestCase never writes missing.wav; the row expects the fallback sound's 300 ms in place
    // of a file's length.
    QTest::newRow("default sound for a missing file") << "missing.wav" << 300.0;
}

void TestSoundTiming::returnsWhenTheSoundEnds()
{
    QFETCH(QString, file);
    QFETCH(double, lengthMs);
    // Only the overshoot is judged: a 1000 ms sound whose play takes 1012 ms gives +12, and a
    // negative result means play came back early.
    const double afterEnd = timedPlay(player_, dir_.filePath(file)) - lengthMs;
    std::printf("    %s: returned %+.1f ms after the sound's end\n", QTest::currentDataTag(), afterEnd);
    QVERIFY2(afterEnd >= -10, "play returned before the sound had ended");
    QVERIFY2(afterEnd <= kPlayEndsLateMostMs, "play returned long after the sound had ended");
}

void TestSoundTiming::givesUpOnASuspendedSink()
{
    if (soundServerKind() == QLatin1String("pipewire"))
        QSKIP("PipeWire starts a suspended or paused sink again for a new stream (hostile_server stops one mid-play)");
    QVERIFY(suspendSink(true));
    // Capture has to be in place before play, since the message is written during it.
    StderrCapture stderrCapture;
    const double afterEnd = timedPlay(player_, dir_.filePath("stereo-48k.wav")) - 1000.0;
    const QByteArray said = stderrCapture.text();
    std::printf("    suspended sink: returned %+.1f ms after the sound's end\n", afterEnd);
    // With the 1000 ms already taken off, these bounds mean a play of 2.7 to 4 s in all.
    QVERIFY2(afterEnd >= 1700 && afterEnd <= 3000, "did not give up near the sound's length plus 2 s");
    QVERIFY2(said.contains("stopped taking samples"), said.constData());
    // One newline means the player complained once, not for each block it failed to write.
    QCOMPARE(said.count('\n'), 1);
}

int main(int argc, char** argv)
{
    return execWithSoundServer<TestSoundTiming>(argc, argv);
}

#include "test_sound_timing.moc"
