// A sound library that cannot be loaded: a play says which and why, once,
// keeps what sound it can and does not crash. Each case starts the sound
// facility in a process of its own with a broken stand-in for the library
// first on its library path.

#include "CapturedOutput.h"
#include "WavFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tonewick;
using namespace tonewick::testing;

class TestSoundLibraries : public QObject {
    Q_OBJECT

private slots:
    void saysWhichAndWhyOnceAndKeepsWhatItCan_data();
    void saysWhichAndWhyOnceAndKeepsWhatItCan();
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

    QTest::newRow("ALSA, not a library") << "libasound.so.2" << QString() << QByteArray("invalid ELF header")
                                         << QByteArray("ALSA's library") << false;
    QTest::newRow("ALSA, a call missing")
        << "libasound.so.2" << ALSA_STUB << QByteArray("undefined symbol: snd_pcm_open") << QByteArray("ALSA's library")
        << false;
    QTest::newRow("libsndfile, not a library")
        << "libsndfile.so.1" << QString() << QByteArray("invalid ELF header") << QByteArray("libsndfile") << true;
    QTest::newRow("libsndfile, a call missing")
        << "libsndfile.so.1" << SNDFILE_STUB << QByteArray("undefined symbol: sf_open_virtual")
        << QByteArray("libsndfile") << true;
}

void TestSoundLibraries::saysWhichAndWhyOnceAndKeepsWhatItCan()
{
    QFETCH(QString, soname);
    QFETCH(QString, stub);
    QFETCH(QByteArray, why);
    QFETCH(QByteArray, which);
    QFETCH(bool, defaultSound);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stubs = dir.filePath("stubs");
    QVERIFY(QDir().mkpath(stubs));
    const QString broken = stubs + "/" + soname;
    if (stub.isEmpty())
        QVERIFY(writeFile(
            broken, QByteArray("A text file where the library should be, longer than an ELF header.\n").repeated(2)));
    else
        QVERIFY(QFile::copy(stub, broken));
    // ALSA's whole configuration the test's own: the system's loads the
    // sound server's hooks, which need libsndfile themselves.
    const QString captured = dir.filePath("played.raw");
    const QString alsaConfig = dir.filePath("alsa.conf");
    QVERIFY(writeFile(alsaConfig,
                      QStringLiteral("pcm.!default {\n"
                                     "    type file\n"
                                     "    slave.pcm { type null }\n"
                                     "    file \"%1\"\n"
                                     "    format \"raw\"\n"
                                     "}\n")
                          .arg(captured)
                          .toUtf8()));
    const QString tone = dir.filePath("tone.wav");
    QVERIFY(writeTone(tone, SF_FORMAT_PCM_16, 1, 48000, 0.2));

    QProcess play;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ALSA_CONFIG_PATH", alsaConfig);
    env.insert("LD_LIBRARY_PATH", stubs);
    play.setProcessEnvironment(env);
    // Two plays, as a repeating sequence makes: the fault is told once.
    play.start(PLAY_FILES, {tone, tone});
    QVERIFY(play.waitForFinished(30000));
    const QByteArray said = play.readAllStandardError();

    QCOMPARE(play.exitStatus(), QProcess::NormalExit);
    QCOMPARE(play.exitCode(), 0);
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.startsWith("tonewick: "), said.constData());
    QVERIFY2(said.contains(which), said.constData());
    QVERIFY2(said.contains(why), said.constData());
    // Not blamed on the sound device.
    QVERIFY2(!said.contains("device"), said.constData());

    if (defaultSound)
        QVERIFY(capturedSamples(captured) == defaultSoundSamples()); // the last play's
    else
        QVERIFY2(!QFile::exists(captured), "the sound device was opened");
}

QTEST_GUILESS_MAIN(TestSoundLibraries)
#include "test_sound_libraries.moc"
