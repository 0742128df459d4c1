// What play hands to the device, captured by ALSA's file plugin: the test
// owns the ALSA configuration, so "default" is that plugin and nothing else.

#include "AlsaSoundPlayer.h"
#include "CapturedOutput.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tonewick;
using namespace tonewick::testing;

// Compares the samples that reach the device with a decode of the same file, one data row per
// format or bad path. initTestCase must redirect the default device before the first play. init
// then clears the capture ahead of each row, and played() runs one file through the shared player
// and reads back what arrived. Playable files are held to decodeAll, unplayable ones to the
// default sound.
class TestSoundContent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void playsTheFilesDecodedAudio_data();
    void playsTheFilesDecodedAudio();
    void playsTheDefaultSoundForWhatCannotBePlayed_data();
    void playsTheDefaultSoundForWhatCannotBePlayed();

private:
    std::vector<float> played(const QString& path);

    QTemporaryDir dir_;
    QString captured_;
    // Shared by all rows, so a file that fell back to the default sound must not affect later
    // plays. Declared after dir_, it is destroyed before the folder is removed.
    AlsaSoundPlayer player_;
};

void TestSoundContent::initTestCase()
{
    QVERIFY(dir_.isValid());
    captured_ = dir_.filePath("played.raw");
    const QString why = captureDefaultDevice(dir_.filePath("home"), captured_);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TestSoundContent::init()
{
    // Qt runs this before each data row, so samples left by the previous row cannot pass for this
    // one's. On the first row there may be nothing to remove, hence no check.
    QFile::remove(captured_);
}

std::vector<float> TestSoundContent::played(const QString& path)
{
    player_.play(QFile::encodeName(path).toStdString());
    return capturedSamples(captured_);
}

void TestSoundContent::playsTheFilesDecodedAudio_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("cutShort");

    // The casts matter: Qt Test requires a streamed value's type to match its column's, here int.
    QTest::newRow("pcm16 mono 48k") << int(SF_FORMAT_PCM_16) << 1 << 48000 << false;
    QTest::newRow("pcm16 stereo 44.1k") << int(SF_FORMAT_PCM_16) << 2 << 44100 << false;
    QTest::newRow("pcm24 stereo 96k") << int(SF_FORMAT_PCM_24) << 2 << 96000 << false;
    QTest::newRow("pcm32 mono 44.1k") << int(SF_FORMAT_PCM_32) << 1 << 44100 << false;
    QTest::newRow("float stereo 48k") << int(SF_FORMAT_FLOAT) << 2 << 48000 << false;
    QTest::newRow("u8 mono 11.025k") << int(SF_FORMAT_PCM_U8) << 1 << 11025 << false;
    QTest::newRow("ulaw mono 8k") << int(SF_FORMAT_ULAW) << 1 << 8000 << false;
    QTest::newRow("alaw stereo 8k") << int(SF_FORMAT_ALAW) << 2 << 8000 << false;
    QTest::newRow("ima-adpcm mono 22.05k") << int(SF_FORMAT_IMA_ADPCM) << 1 << 22050 << false;
    QTest::newRow("ms-adpcm stereo 44.1k") << int(SF_FORMAT_MS_ADPCM) << 2 << 44100 << false;
    QTest::newRow("pcm16 stereo cut mid-way") << int(SF_FORMAT_PCM_16) << 2 << 48000 << true;
}

void TestSoundContent::playsTheFilesDecodedAudio()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(bool, cutShort);
    const QString path = dir_.filePath("tone.wav");
    QVERIFY(writeTone(path, format, channels, rate, 0.3));
    if (cutShort) {
        // Only the end is lost, so the header still declares the full length: about 0.2 s of the
        // 0.3 s tone remains.
        const QByteArray bytes = readFile(path);
        QVERIFY(writeFile(path, bytes.left(bytes.size() * 2 / 3)));
    }
    const std::vector<float> expected = decodeAll(path);
    // Guards against two near-empty results matching: at least 0.1 s is needed, such as 9600
    // samples for 48000 Hz stereo.
    QVERIFY(expected.size() > std::size_t(channels * rate / 10));

    const std::vector<float> output = played(path);
    QCOMPARE(output.size(), expected.size());
    // Exact equality, so any resampling, scaling or reordering fails.
    QVERIFY(output == expected);
}

void TestSoundContent::playsTheDefaultSoundForWhatCannotBePlayed_data()
{
    QTest::addColumn<QString>("path");

    const QString fifo = dir_.filePath("fifo.wav");
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang here.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray garbage(2048, Qt::Uninitialized);
    // A fixed pattern, 7, 38, 69 and so on, wrapping to 2 at the ninth byte, makes failures
    // repeatable and never starts like a WAV header.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 31 + 7) % 253);
    QVERIFY(writeFile(dir_.filePath("garbage.wav"), garbage));
    QVERIFY(writeFile(dir_.filePath("zero.wav"), QByteArray()));
    QVERIFY(writeTone(dir_.filePath("header-only.wav"), SF_FORMAT_PCM_16, 1, 48000, 0));

    QTest::newRow("missing") << dir_.filePath("missing.wav");
    QTest::newRow("directory") << dir_.filePath("home");
    QTest::newRow("fifo without a writer") << fifo;
    QTest::newRow("garbage") << dir_.filePath("garbage.wav");
    QTest::newRow("zero bytes") << dir_.filePath("zero.wav");
    QTest::newRow("header only") << dir_.filePath("header-only.wav");
}

void TestSoundContent::playsTheDefaultSoundForWhatCannotBePlayed()
{
    QFETCH(QString, path);
    QVERIFY(played(path) == defaultSoundSamples());
}

QTEST_APPLESS_MAIN(TestSoundContent)
#include "test_sound_content.moc"
