// Hostile tone files through the sound facility itself, on a real ALSA
// device: the test owns the ALSA configuration, so "default" is ALSA's file
// plugin and what play hands to the device lands in a file to compare.

#include "AlsaSoundPlayer.h"
#include "HostileFiles.h"
#include "ToneSource.h"

#include <alsa/asoundlib.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstring>

using namespace tonewick;
using namespace tonewick::testing;

Q_DECLARE_METATYPE(tonewick::testing::Expect)

namespace {

std::vector<float> asFloats(const QByteArray& raw)
{
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> defaultSoundSamples()
{
    auto source = ToneSource::defaultSound();
    std::vector<float> all(source->frames() * source->channels());
    std::size_t at = 0;
    while (const std::size_t frames = source->read(std::span(all).subspan(at)))
        at += frames * source->channels();
    return all;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void playsTheDefaultSoundOrTheDecodablePart_data();
    void playsTheDefaultSoundOrTheDecodablePart();

private:
    QTemporaryDir dir_;
    QString captured_;
    AlsaSoundPlayer player_;
};

void TestHostileFiles::initTestCase()
{
    QVERIFY(dir_.isValid());
    const QString home = dir_.filePath("home");
    QVERIFY(QDir().mkpath(home));
    captured_ = dir_.filePath("played.raw");
    QVERIFY(writeFile(home + "/.asoundrc", QStringLiteral(
        "pcm.!default {\n"
        "    type file\n"
        "    slave.pcm \"null\"\n"
        "    file \"%1\"\n"
        "    format \"raw\"\n"
        "}\n").arg(captured_).toUtf8()));
    // Before the first ALSA call, which reads the configuration for good.
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("ALSA_CONFIG_PATH");
    snd_pcm_t* pcm = nullptr;
    QCOMPARE(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
    const snd_pcm_type_t type = snd_pcm_type(pcm);
    snd_pcm_close(pcm);
    QVERIFY2(type == SND_PCM_TYPE_FILE, "ALSA's default device is not the test's file plugin");
}

void TestHostileFiles::playsTheDefaultSoundOrTheDecodablePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<qint64>("frames");

    int n = 0;
    for (const HostileFile& file : hostileFiles()) {
        // Played to its end here it would write gigabytes; the whole-program
        // test shows it streaming.
        if (file.expect == Expect::PlaysOn)
            continue;
        const QString path = dir_.filePath(QStringLiteral("file%1.wav").arg(n++));
        QVERIFY2(file.make(path), file.name);
        QTest::newRow(file.name) << path << file.expect << qint64(file.frames);
    }
}

void TestHostileFiles::playsTheDefaultSoundOrTheDecodablePart()
{
    QFETCH(QString, path);
    QFETCH(Expect, expect);
    QFETCH(qint64, frames);
    const std::vector<float> expected = expect == Expect::DefaultSound
        ? defaultSoundSamples()
        : referenceSamples(dir_.path(), frames);
    QVERIFY(!expected.empty());

    QFile::remove(captured_);
    const long before = peakKilobytes();
    player_.play(QFile::encodeName(path).toStdString());
    const long grown = peakKilobytes() - before;

    const std::vector<float> played = asFloats(readFile(captured_));
    QCOMPARE(played.size(), expected.size());
    QVERIFY(played == expected);
    // Nothing of a file's claimed size is held at once.
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KB").arg(grown)));
}

QTEST_APPLESS_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
