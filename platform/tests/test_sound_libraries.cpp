// A sound library that cannot be loaded: a play says which and why, once,
// keeps what sound it can and does not crash. Each case starts the sound
// facility in a process of its own with a broken stand-in for the library
// first on its library path, or another file in its module's place.

#include "CapturedOutput.h"
#include "WavFixtures.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tonewick;
using namespace tonewick::testing;

namespace {

const QByteArray notALibrary = QByteArray("A text file where the library should be, longer than an ELF header.\n")
                                   .repeated(2);

// A folder for one case: the broken library in stubs/, a tone, and ALSA's
// whole configuration, the test's own (the system's may load plugins that
// need the broken library themselves); its default device is `device`.
// With a file for the ALSA module's place, the player runs from a copy in
// the folder, beside that file and the libsndfile module.
struct Case {
    QTemporaryDir dir;
    QString stubs = dir.filePath("stubs");
    QString captured = dir.filePath("played.raw");
    QString alsaConfig = dir.filePath("alsa.conf");
    QString tone = dir.filePath("tone.wav");
    QString player = PLAY_FILES;

    // Empty when all is ready.
    QString prepare(const QString& soname, const QString& stub, const QString& device, const QString& alsaModule = {})
    {
        if (!dir.isValid() || !QDir().mkpath(stubs))
            return "no folder";
        const QString broken = stubs + "/" + soname;
        if (!soname.isEmpty() && (stub.isEmpty() ? !writeFile(broken, notALibrary) : !QFile::copy(stub, broken)))
            return "cannot write " + broken;
        if (!alsaModule.isEmpty()) {
            const QString modules = dir.filePath(MODULES_FOLDER);
            player = dir.filePath(QFileInfo(PLAY_FILES).fileName());
            if (!QDir().mkpath(modules) || !QFile::copy(PLAY_FILES, player)
                || !QFile::copy(alsaModule, modules + "/" + QFileInfo(ALSA_MODULE).fileName())
                || !QFile::copy(SNDFILE_MODULE, modules + "/" + QFileInfo(SNDFILE_MODULE).fileName()))
                return "cannot copy the player and its modules to " + dir.path();
        }
        if (!writeFile(alsaConfig, QStringLiteral("pcm.!default { %1 }\n").arg(device).toUtf8()))
            return "cannot write " + alsaConfig;
        if (!writeTone(tone, SF_FORMAT_PCM_16, 1, 48000, 0.2))
            return "cannot write " + tone;
        return {};
    }

    // Two plays, as a repeating sequence makes: a fault is told once.
    // Returns what was said on stderr; fails the test on a crash.
    QByteArray playTwice()
    {
        QProcess play;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ALSA_CONFIG_PATH", alsaConfig);
        env.insert("LD_LIBRARY_PATH", stubs);
        // Built with the sanitizers, no leak check as it ends: it ends as a
        // play's device thread is still freeing its memory, which sometimes
        // crashes LeakSanitizer's own tracer. The player's leaks are the
        // in-process tests' to find.
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        play.setProcessEnvironment(env);
        play.start(player, {tone, tone});
        if (!play.waitForFinished(30000) || play.exitStatus() != QProcess::NormalExit || play.exitCode() != 0)
            return "crashed or failed: " + play.readAllStandardError();
        return play.readAllStandardError();
    }
};

QString captureTo(const QString& captured)
{
    return QStringLiteral("type file slave.pcm { type null } file \"%1\" format \"raw\"").arg(captured);
}

} // namespace

class TestSoundLibraries : public QObject {
    Q_OBJECT

private slots:
    void saysWhichAndWhyOnceAndKeepsWhatItCan_data();
    void saysWhichAndWhyOnceAndKeepsWhatItCan();
    void aDeviceThatNeedsTheBrokenLibrarySaysSo();
};

void TestSoundLibraries::saysWhichAndWhyOnceAndKeepsWhatItCan_data()
{
    QTest::addColumn<QString>("soname");
    // The built stand-in to use; empty for a file that is no library.
    QTest::addColumn<QString>("stub");
    // The reason in the dynamic loader's words, and the library in ours.
    QTest::addColumn<QByteArray>("why");
    QTest::addColumn<QByteArray>("which");
    // Without libsndfile a tone cannot be decoded and the default sound
    // stands in; without ALSA's library nothing plays.
    QTest::addColumn<bool>("defaultSound");
    // A file in the ALSA module's place; empty for the module itself.
    QTest::addColumn<QString>("alsaModule");

    QTest::newRow("ALSA, not a library") << "libasound.so.2" << QString() << QByteArray("invalid ELF header")
                                         << QByteArray("ALSA's library") << false << QString();
    QTest::newRow("ALSA, a call missing")
        << "libasound.so.2" << ALSA_STUB << QByteArray("undefined symbol: snd_pcm_open") << QByteArray("ALSA's library")
        << false << QString();
    QTest::newRow("libsndfile, not a library") << "libsndfile.so.1" << QString() << QByteArray("invalid ELF header")
                                               << QByteArray("libsndfile") << true << QString();
    QTest::newRow("libsndfile, a call missing")
        << "libsndfile.so.1" << SNDFILE_STUB << QByteArray("undefined symbol: sf_open_virtual")
        << QByteArray("libsndfile") << true << QString();
    // A module that loads but is not the one asked for.
    QTest::newRow("ALSA module without its entry point")
        << QString() << QString() << QByteArray("undefined symbol: tonewick_alsa_module")
        << QByteArray("ALSA's library") << false << QStringLiteral(SNDFILE_MODULE);
}

void TestSoundLibraries::saysWhichAndWhyOnceAndKeepsWhatItCan()
{
    QFETCH(QString, soname);
    QFETCH(QString, stub);
    QFETCH(QByteArray, why);
    QFETCH(QByteArray, which);
    QFETCH(bool, defaultSound);
    QFETCH(QString, alsaModule);

    Case c;
    const QString unready = c.prepare(soname, stub, captureTo(c.captured), alsaModule);
    QVERIFY2(unready.isEmpty(), qPrintable(unready));
    const QByteArray said = c.playTwice();

    QVERIFY2(said.count('\n') == 1, said.constData());
    QVERIFY2(said.startsWith("tonewick: "), said.constData());
    QVERIFY2(said.contains(which), said.constData());
    QVERIFY2(said.contains(why), said.constData());
    // Not blamed on the sound device.
    QVERIFY2(!said.contains("device"), said.constData());

    if (defaultSound)
        QVERIFY(capturedSamples(c.captured) == defaultSoundSamples()); // the last play's
    else
        QVERIFY2(!QFile::exists(c.captured), "the sound device was opened");
}

void TestSoundLibraries::aDeviceThatNeedsTheBrokenLibrarySaysSo()
{
    // ALSA's PulseAudio plugin is linked to libsndfile through PulseAudio's
    // client library: with libsndfile broken, the device cannot open either,
    // and ALSA's own code for that says only "No such file or directory".
    Case c;
    const QString unready = c.prepare("libsndfile.so.1", QString(), "type pulse");
    QVERIFY2(unready.isEmpty(), qPrintable(unready));
    const QByteArray said = c.playTwice();

    const QList<QByteArray> lines = said.trimmed().split('\n');
    QVERIFY2(lines.size() == 2, said.constData());
    QVERIFY2(lines[0].contains("libsndfile could not be loaded"), said.constData());
    QVERIFY2(lines[1].contains("no sound output"), said.constData());
    QVERIFY2(lines[1].contains(QFile::encodeName(c.stubs) + "/libsndfile.so.1: invalid ELF header"), said.constData());
}

QTEST_GUILESS_MAIN(TestSoundLibraries)
#include "test_sound_libraries.moc"
