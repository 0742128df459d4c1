// play with no sound output at all: ALSA's default is a PulseAudio client
// whose server does not exist.

#include "AlsaSoundPlayer.h"
#include "StderrCapture.h"
#include "WavFixtures.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <iterator>

using namespace tonewick;
using namespace tonewick::testing;

class TestSoundNoDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void returnsAtOnceAndSaysWhyOnce();
    void cleanupTestCase();

private:
    QTemporaryDir dir_;
    long threadsBefore_ = 0;
};

namespace {

long threads()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

} // namespace

void TestSoundNoDevice::initTestCase()
{
    threadsBefore_ = threads();
    QVERIFY(dir_.isValid());
    const QString home = dir_.filePath("home");
    QVERIFY(QDir().mkpath(home));
    QVERIFY(writeFile(home + "/.asoundrc", "pcm.!default { type pulse }\nctl.!default { type pulse }\n"));
    QVERIFY(writeFile(dir_.filePath("client.conf"), "autospawn = no\n"));
    // Before the first ALSA call, which reads the configuration for good.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir_.filePath("no-server-here")));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(dir_.filePath("client.conf")));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("ALSA_CONFIG_PATH");
    QVERIFY(writeTone(dir_.filePath("tone.wav"), SF_FORMAT_PCM_16, 1, 48000, 2.0));
}

void TestSoundNoDevice::returnsAtOnceAndSaysWhyOnce()
{
    AlsaSoundPlayer player;
    StderrCapture stderrCapture;
    QElapsedTimer clock;
    clock.start();
    for (const char* file : {"tone.wav", "missing.wav", "tone.wav"})
        player.play(QFile::encodeName(dir_.filePath(file)).toStdString());
    const qint64 elapsed = clock.elapsed();
    const QByteArray said = stderrCapture.text();

    // Three plays in a small part of one tone's 2 s.
    QVERIFY2(elapsed < 2000 / 10, qPrintable(QString::number(elapsed)));
    QVERIFY2(said.count('\n') == 1, said.constData());
    QVERIFY2(said.contains("no sound output"), said.constData());
}

// Each play's device thread is detached and ends just after it answers, here
// at once. Wait for them: LeakSanitizer's check at exit crashes when it
// stops a thread that is ending.
void TestSoundNoDevice::cleanupTestCase()
{
    QTRY_COMPARE_WITH_TIMEOUT(threads(), threadsBefore_, 5000);
}

QTEST_APPLESS_MAIN(TestSoundNoDevice)
#include "test_sound_no_device.moc"
