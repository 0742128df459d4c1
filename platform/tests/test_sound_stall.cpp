// play against devices that hang, stall or vanish, on a simulated clock: a
// play never blocks for longer than the sound's length plus 2 s, whichever
// step of the play the device stops in, says why once, leaves nothing
// behind, and plays again once the device answers.

#include "AlsaOutput.h"
#include "AlsaSoundPlayer.h"
#include "FakeDevice.h"
#include "StderrCapture.h"
#include "WavFixtures.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

using namespace tonewick;
using namespace tonewick::testing;

Q_DECLARE_METATYPE(tonewick::testing::DeviceScript)

namespace {

using Call = DeviceScript::Call;

// What the device took: part of the sound, all of it, or all of it and
// silence after it.
enum Taken { Part, All, AllAndSilence };

constexpr int rate = 48000;
constexpr double toneMs = 1000;

// A player's own clock over the simulated time, which says when it is
// destroyed. The device keeps to the simulated time itself.
class PlayerClock : public Clock {
public:
    struct End {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;

        bool has()
        {
            std::lock_guard lock(mutex);
            return ended;
        }
        // In real time, briefly: the attempt's thread lets it go.
        bool waitFor()
        {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(10), [this] { return ended; });
        }
    };

    PlayerClock(FakeClock& time, End& end) : time_(time), end_(end) {}
    ~PlayerClock() override
    {
        std::lock_guard lock(end_.mutex);
        end_.ended = true;
        end_.changed.notify_all();
    }

    time_point now() override { return time_.now(); }
    void sleepUntil(time_point until) override { time_.sleepUntil(until); }
    bool waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, time_point deadline,
                   const std::function<bool()>& done) override
    {
        return time_.waitUntil(changed, lock, deadline, done);
    }

private:
    FakeClock& time_;
    End& end_;
};

// A stuck open left behind when the program ends: run as a child process.
constexpr const char* exitWhileStuck = "--exit-while-stuck";

} // namespace

class TestSoundStall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void blocksNoLongerThanTheSoundAndTwoSeconds_data();
    void blocksNoLongerThanTheSoundAndTwoSeconds();
    void laterPlaysReturnAtOnceWhileAnAttemptIsStuck_data();
    void laterPlaysReturnAtOnceWhileAnAttemptIsStuck();
    void playsAgainOnceTheDeviceAnswers_data();
    void playsAgainOnceTheDeviceAnswers();
    void toldOncePerOutage();
    void playerAndClockMayGoWhileAnAttemptIsStuck();
    void exitsWhileAnAttemptIsStuck();
    void aStarvedWriterLeavesTheDeviceEnough();

private:
    // Simulated milliseconds that one play of the tone blocked.
    double play(AlsaSoundPlayer& player, FakeClock& clock, const char* file = "tone.wav");

    QTemporaryDir dir_;
};

void TestSoundStall::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(writeTone(dir_.filePath("tone.wav"), SF_FORMAT_PCM_16, 2, rate, toneMs / 1000));
}

double TestSoundStall::play(AlsaSoundPlayer& player, FakeClock& clock, const char* file)
{
    const auto before = clock.now();
    player.play(QFile::encodeName(dir_.filePath(file)).toStdString());
    return std::chrono::duration<double, std::milli>(clock.now() - before).count();
}

void TestSoundStall::blocksNoLongerThanTheSoundAndTwoSeconds_data()
{
    QTest::addColumn<DeviceScript>("script");
    QTest::addColumn<double>("leastMs"); // blocked at least, past the sound's length
    QTest::addColumn<double>("mostMs");  // and at most
    QTest::addColumn<QString>("said");   // the one line on stderr, or none
    QTest::addColumn<int>("taken");      // of the sound's frames, as Taken

    const long mid = rate / 2;
    // Devices that fail or stop mid-sound, with a buffer of a tenth of a
    // second, so that the sound's writing meets the fault as well as its end.
    const long shortBuffer = rate / 10;
    auto fails = [=](long at, int error) {
        DeviceScript s;
        s.bufferFrames = shortBuffer;
        s.failsAt = at;
        s.failError = error;
        return s;
    };
    auto stuckIn = [](Call call) {
        DeviceScript s;
        s.stuckIn = call;
        return s;
    };
    auto stopsAt = [=](long at) {
        DeviceScript s;
        s.bufferFrames = shortBuffer;
        s.stopsTakingAt = at;
        return s;
    };
    DeviceScript refused;
    refused.openError = -ECONNREFUSED;

    QTest::newRow("plays") << DeviceScript{} << 0.0 << 5.0 << "" << int(All);
    DeviceScript quanta;
    quanta.quantum = 256; // the tone's last 128 frames fill half of one
    QTest::newRow("whole quanta only, running dry") << quanta << 0.0 << 5.0 << "" << int(AllAndSilence);
    quanta.runsDry = false;
    QTest::newRow("whole quanta only, never running dry") << quanta << 0.0 << 5.0 << "" << int(AllAndSilence);
    QTest::newRow("underrun, picked up again") << fails(mid, -EPIPE) << 0.0 << 5.0 << "" << int(All);
    QTest::newRow("no server: open refused") << refused << -toneMs << -toneMs << "no sound output" << int(Part);
    QTest::newRow("open stuck") << stuckIn(Call::Open) << 1950.0 << 2000.0 << "stopped answering" << int(Part);
    QTest::newRow("configure stuck") << stuckIn(Call::Configure) << 1950.0 << 2000.0 << "stopped answering"
                                     << int(Part);
    QTest::newRow("write stuck") << stuckIn(Call::Write) << 1950.0 << 2000.0 << "stopped answering" << int(Part);
    QTest::newRow("close stuck") << stuckIn(Call::Close) << 1950.0 << 2000.0 << "stopped answering" << int(All);
    QTest::newRow("write stalls mid-way") << stopsAt(mid) << 1700.0 << 1780.0 << "stopped taking samples" << int(Part);
    QTest::newRow("write stalls at once") << stopsAt(0) << 1700.0 << 1780.0 << "stopped taking samples" << int(Part);
    // Everything written; the last 50 ms are never heard.
    QTest::newRow("drain stalls") << stopsAt(rate - rate / 20) << 1700.0 << 1780.0 << "stopped taking samples"
                                  << int(AllAndSilence);
    // Giving up leaves time to close a device whose server is slow to answer.
    DeviceScript slowClose = stopsAt(mid);
    slowClose.closeTakes = std::chrono::milliseconds(200);
    QTest::newRow("stalls, then slow to close")
        << slowClose << 1700.0 << 1980.0 << "stopped taking samples" << int(Part);
    // PulseAudio's plugin after its server stalled for a moment near the end:
    // the sound taken, the silence after it never, and the count of what is
    // unheard standing still for good.
    DeviceScript staleCount = stopsAt(rate);
    staleCount.countStandsAt = rate - rate / 25;
    QTest::newRow("all taken, its count standing still") << staleCount << 0.0 << 250.0 << "" << int(AllAndSilence);
    QTest::newRow("suspended mid-way") << fails(mid, -ESTRPIPE) << -600.0 << -400.0 << "suspended or went away"
                                       << int(Part);
    QTest::newRow("disconnected mid-way")
        << fails(mid, -ENODEV) << -600.0 << -400.0 << "suspended or went away" << int(Part);
    QTest::newRow("disconnected in the drain")
        << fails(rate, -ENODEV) << -150.0 << 0.0 << "suspended or went away" << int(All);
}

void TestSoundStall::blocksNoLongerThanTheSoundAndTwoSeconds()
{
    QFETCH(DeviceScript, script);
    QFETCH(double, leastMs);
    QFETCH(double, mostMs);
    QFETCH(QString, said);
    QFETCH(int, taken);

    const auto clock = std::make_shared<FakeClock>();
    FakeDevice device(*clock, script);
    {
        // A failed check returns early: the stuck call must still end.
        const auto release = qScopeGuard([&] { device.release(); });
        AlsaSoundPlayer player([&] { return device.make(); }, clock);
        StderrCapture stderrCapture;
        const double past = play(player, *clock) - toneMs;
        const QByteArray text = stderrCapture.text();

        std::printf("    blocked %+.0f ms past the sound's end\n", past);
        QVERIFY2(past >= leastMs && past <= mostMs, qPrintable(QString::number(past)));
        if (said.isEmpty())
            QVERIFY2(text.isEmpty(), text.constData());
        else
            QVERIFY2(text.contains(said.toUtf8()) && text.count('\n') == 1, text.constData());
        const long frames = device.framesTaken();
        QCOMPARE(frames < rate ? Part : frames == rate ? All : AllAndSilence, Taken(taken));
    }
    // Nothing left behind, once a stuck call has returned.
    QVERIFY(device.waitAllGone());
    QCOMPARE(device.closes(), device.opens());
}

void TestSoundStall::laterPlaysReturnAtOnceWhileAnAttemptIsStuck_data()
{
    QTest::addColumn<int>("stuckIn");

    QTest::newRow("open") << int(Call::Open);
    // Past the play's deadline, then answering: the device is open and set
    // up, and nothing but the attempt's own check keeps the sound from it.
    QTest::newRow("configure") << int(Call::Configure);
}

void TestSoundStall::laterPlaysReturnAtOnceWhileAnAttemptIsStuck()
{
    QFETCH(int, stuckIn);
    const auto clock = std::make_shared<FakeClock>();
    DeviceScript script;
    script.stuckIn = Call(stuckIn);
    FakeDevice device(*clock, script);
    const auto release = qScopeGuard([&] { device.release(); });
    AlsaSoundPlayer player([&] { return device.make(); }, clock);

    StderrCapture stderrCapture;
    const double first = play(player, *clock);
    const double second = play(player, *clock);
    const double third = play(player, *clock, "missing.wav");
    const QByteArray text = stderrCapture.text();

    QVERIFY(first >= toneMs + 1950 && first <= toneMs + 2000);
    QCOMPARE(second, 0.0);
    QCOMPARE(third, 0.0);
    // One line for the stall; the plays turned away add none.
    QVERIFY2(text.count('\n') == 1 && text.contains("stopped answering"), text.constData());
    // No pile-up: the later plays did not even make a device.
    device.release();
    QVERIFY(device.waitAllGone());
    QCOMPARE(device.opens(), 1);
    QCOMPARE(device.closes(), 1);
    // What the stuck call came back with played nothing, late.
    QCOMPARE(device.framesTaken(), 0);
}

void TestSoundStall::playsAgainOnceTheDeviceAnswers_data()
{
    QTest::addColumn<int>("stuckIn");

    QTest::newRow("open") << int(Call::Open);
    QTest::newRow("configure") << int(Call::Configure);
    QTest::newRow("close") << int(Call::Close);
}

void TestSoundStall::playsAgainOnceTheDeviceAnswers()
{
    QFETCH(int, stuckIn);
    const auto clock = std::make_shared<FakeClock>();
    DeviceScript stuck;
    stuck.stuckIn = Call(stuckIn);
    FakeDevice hung(*clock, stuck);
    FakeDevice healthy(*clock, {});
    bool answering = false;
    AlsaSoundPlayer player([&] { return answering ? healthy.make() : hung.make(); }, clock);

    StderrCapture stderrCapture;
    play(player, *clock);
    // The server comes back: the stuck call returns and the attempt ends.
    hung.release();
    QVERIFY(hung.waitAllGone());
    answering = true;
    const double next = play(player, *clock) - toneMs;
    const QByteArray text = stderrCapture.text();

    QVERIFY2(next >= 0 && next <= 5, qPrintable(QString::number(next)));
    QVERIFY(healthy.framesTaken() >= rate);
    QCOMPARE(text.count('\n'), 1);
    QVERIFY(healthy.waitAllGone());
    QCOMPARE(hung.closes(), hung.opens());
}

// Presses on a frozen server, as a user makes them: the stall told once,
// not again when the server answers and freezes before anything has played,
// and again once a play has succeeded in between.
void TestSoundStall::toldOncePerOutage()
{
    const auto clock = std::make_shared<FakeClock>();
    DeviceScript stuck;
    stuck.stuckIn = Call::Open;
    FakeDevice first(*clock, stuck), second(*clock, stuck), healthy(*clock, {}), third(*clock, stuck);
    const auto release = qScopeGuard([&] {
        for (FakeDevice* d : {&first, &second, &third})
            d->release();
    });
    FakeDevice* device = &first;
    AlsaSoundPlayer player([&] { return device->make(); }, clock);
    // What three presses say, until the server answers again.
    const auto outage = [&](FakeDevice& frozen) {
        device = &frozen;
        StderrCapture stderrCapture;
        for (int i = 0; i < 3; ++i)
            play(player, *clock);
        frozen.release();
        return frozen.waitAllGone() ? stderrCapture.text() : QByteArray("the stuck call never ended");
    };
    const QByteArray told = "tonewick: the sound device stopped answering; gave up waiting for it\n";

    QCOMPARE(outage(first), told);
    QCOMPARE(outage(second), QByteArray());
    device = &healthy;
    play(player, *clock);
    QVERIFY(healthy.framesTaken() >= rate);
    QCOMPARE(outage(third), told);
}

void TestSoundStall::playerAndClockMayGoWhileAnAttemptIsStuck()
{
    // Stuck in a write: once it returns, the attempt still reads the clock
    // to find that its time is up.
    FakeClock time;
    DeviceScript script;
    script.stuckIn = Call::Write;
    FakeDevice device(time, script);
    const auto release = qScopeGuard([&] { device.release(); });
    PlayerClock::End clockEnd;
    {
        AlsaSoundPlayer player([&] { return device.make(); }, std::make_shared<PlayerClock>(time, clockEnd));
        StderrCapture stderrCapture;
        QVERIFY(play(player, time) >= toneMs + 1950);
        QVERIFY(stderrCapture.text().contains("stopped answering"));
    }
    // The player is gone; its clock lives on with the stuck attempt.
    QVERIFY(!clockEnd.has());
    device.release();
    QVERIFY(clockEnd.waitFor());
    QVERIFY(device.waitAllGone());
    QCOMPARE(device.closes(), device.opens());
}

void TestSoundStall::exitsWhileAnAttemptIsStuck()
{
    // The child leaves its player with the attempt stuck and returns from
    // main: static destructors run with the thread still in the device.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {exitWhileStuck, dir_.filePath("tone.wav")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(child.readAllStandardError().contains("stopped answering"), "the child did not get stuck");
}
// A loaded machine may starve the thread that feeds the device for longer
// than a short buffer lasts, and the device then runs dry mid-sound (seen:
// a tone recorded in two pieces). Four tenths of a second go to the device
// before any of it plays: a deadline of now leaves no time to wait for room.
void TestSoundStall::aStarvedWriterLeavesTheDeviceEnough()
{
    constexpr int toneRate = 44100;
    FakeClock clock;
    FakeDevice device(clock, {});
    const std::unique_ptr<Pcm> pcm = device.make();
    AlsaOutput output(*pcm, clock);
    QCOMPARE(output.open("default"), 0);
    QCOMPARE(output.configure(toneRate, 1), 0);
    const std::vector<float> tone(toneRate * 4 / 10, 0.25f);
    const auto start = clock.now();
    QVERIFY(output.write(tone, start) == AlsaOutput::Result::Done);
    QVERIFY(clock.now() == start);
    QCOMPARE(device.framesTaken(), long(tone.size()));
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], exitWhileStuck) == 0) {
        // Never released.
        static const auto clock = std::make_shared<FakeClock>();
        DeviceScript script;
        script.stuckIn = Call::Open;
        auto* device = new FakeDevice(*clock, script);
        AlsaSoundPlayer player([device] { return device->make(); }, clock);
        player.play(argv[2]);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSoundStall test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sound_stall.moc"
