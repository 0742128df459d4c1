// A sound server that will not play, against the private PulseAudio null
// sink. A sink suspended in the middle of a sequence of plays: the play
// under way gives up within the sound's length plus 2 s, so does
// every play while the sink stays suspended, and plays sound normally again
// once it is resumed (a sink suspended before a play is covered by
// sound_timing). And files whose format the server refuses although they
// decode: they give the default sound.

#include "AlsaSoundPlayer.h"
#include "SoundServer.h"
#include "StderrCapture.h"
#include "WavFixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <future>

using namespace tonewick;
using namespace tonewick::testing;

namespace {

constexpr double toneMs = 500;

// A second of silence in 16-bit PCM, in a format that decodes but that a
// sound server may not take.
bool writeSilence(const QString& path, int channels, int rate)
{
    return writeTone(path, SF_FORMAT_PCM_16, channels, rate, 1.0, 0.0);
}

} // namespace

class TestHostileServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { suspendSink(false); }
    void givesUpMidSequenceAndRecoversOnResume();
    void formatsTheServerRefusesGiveTheDefaultSound_data();
    void formatsTheServerRefusesGiveTheDefaultSound();

private:
    // Milliseconds past the sound's end at which play returned.
    double play();

    QTemporaryDir dir_;
    AlsaSoundPlayer player_;
};

void TestHostileServer::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(writeTone(dir_.filePath("tone.wav"), SF_FORMAT_PCM_16, 2, 48000, toneMs / 1000));
}

double TestHostileServer::play()
{
    return timedPlay(player_, dir_.filePath("tone.wav")) - toneMs;
}

void TestHostileServer::givesUpMidSequenceAndRecoversOnResume()
{
    StderrCapture stderrCapture;
    const double first = play();

    // Suspended once the second play's stream is playing.
    const QStringList before = soundStreams();
    auto second = std::async(std::launch::async, [this] { return play(); });
    const bool started = waitForNewStream(before);
    const bool suspended = suspendSink(true);
    const double secondAfterEnd = second.get();
    const double third = play(); // still suspended

    QVERIFY(suspendSink(false));
    const double fourth = play();
    const double fifth = play();
    const QByteArray said = stderrCapture.text();

    std::printf("    returned after the sound's end: %+.0f, %+.0f (suspended mid-way), %+.0f (suspended), "
                "%+.0f, %+.0f ms (resumed); said: %s",
                first, secondAfterEnd, third, fourth, fifth, said.isEmpty() ? "nothing\n" : said.constData());
    QVERIFY2(started, "the second play's stream never showed");
    QVERIFY(suspended);
    QVERIFY2(first >= -10 && first <= kPlayEndsLateMostMs, "the first play did not keep time");
    // Given up a little before the 2 s, to leave time for closing the device.
    QVERIFY2(secondAfterEnd >= 1700 && secondAfterEnd <= 3000,
             "the play under way did not give up within the sound's length plus 2 s");
    // PipeWire starts the sink again for a new stream.
    if (soundServerKind() == QLatin1String("pipewire"))
        QVERIFY2(third >= -10 && third <= kPlayEndsLateMostMs, "a play after the paused one did not keep time");
    else
        QVERIFY2(third >= 1700 && third <= 3000, "a play on the suspended sink did not give up in time");
    // Resuming wakes the sink, which may cost the first play a little.
    QVERIFY2(fourth >= -10 && fourth <= 500, "the first play after resuming did not sound");
    QVERIFY2(fifth >= -10 && fifth <= kPlayEndsLateMostMs, "plays did not keep time again after resuming");
    // Told once, not at each play.
    QVERIFY2(said.contains("stopped taking samples"), said.constData());
    QCOMPARE(said.count('\n'), 1);
}

void TestHostileServer::formatsTheServerRefusesGiveTheDefaultSound_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");

    // PulseAudio takes at most 32 channels and 384 kHz, PipeWire 64 channels.
    QTest::newRow("33 channels") << 33 << 48000;
    QTest::newRow("64 channels") << 64 << 48000;
    QTest::newRow("768 kHz") << 1 << 768000;
}

void TestHostileServer::formatsTheServerRefusesGiveTheDefaultSound()
{
    QFETCH(int, channels);
    QFETCH(int, rate);
    if (channels > 32 && soundServerKind() == QLatin1String("pipewire"))
        QSKIP("PipeWire takes up to 64 channels");
    const QString path = dir_.filePath("refused.wav");
    QVERIFY(writeSilence(path, channels, rate));
    const double defaultMs = timedPlay(player_, dir_.filePath("missing.wav"));

    // The file lasts a second; the default sound a good deal less.
    const double refusedMs = timedPlay(player_, path);
    const double nextMs = play();
    std::printf("    %s: %.0f ms, as the default sound's %.0f ms; the next play %+.0f ms after its end\n",
                QTest::currentDataTag(), refusedMs, defaultMs, nextMs);
    QVERIFY2(defaultMs < 700, "the default sound is not short enough to tell apart");
    QVERIFY2(std::abs(refusedMs - defaultMs) < 150, "not the default sound's length");
    QVERIFY2(nextMs >= -10 && nextMs <= kPlayEndsLateMostMs, "the next play did not keep time");
}

int main(int argc, char** argv)
{
    return execWithSoundServer<TestHostileServer>(argc, argv);
}

#include "test_hostile_server.moc"
