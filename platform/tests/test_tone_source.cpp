// The decoding half of the sound facility: file bytes to sample blocks.

#include "ToneSource.h"
#include "WavFixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace tonewick;
using namespace tonewick::testing;

namespace {

// Each char is converted to an unsigned byte, so 0xff arrives as 255 even where char is signed.
std::vector<std::uint8_t> bytesOf(const QByteArray& data)
{
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Offset of a field in the "fmt " chunk of a WAV file.
qsizetype fmtField(const QByteArray& wav, int offset)
{
    // The 8 skips the chunk's four-byte name and four-byte size, so offsets count from the chunk's
    // body: channels at 2, rate at 4. With the chunk at byte 12, the channel count is at 12 + 8 +
    // 2 = 22.
    const qsizetype chunk = wav.indexOf("fmt ");
    return chunk < 0 ? -1 : chunk + 8 + offset;
}

} // namespace

class TestToneSource : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and data row; a failure here keeps the test body from
    // running without a folder.
    void init() { QVERIFY(dir_.isValid()); }

    void decodesLikeLibsndfile_data();
    void decodesLikeLibsndfile();
    void rejectsWhatCannotBeDecoded_data();
    void rejectsWhatCannotBeDecoded();
    void rejectsPathsThatAreNotRegularFiles_data();
    void rejectsPathsThatAreNotRegularFiles();
    void fileCutShortYieldsItsDecodablePart();
    void metadataChunksCannotStallTheOpen();
    void keepsSamplesWithinFullScale();
    void readsALongFileWithoutLoadingIt();
    void defaultSoundIsAShortSoftChime();

private:
    QTemporaryDir dir_;
};

void TestToneSource::decodesLikeLibsndfile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");

    QTest::newRow("pcm16 mono 48k") << int(SF_FORMAT_PCM_16) << 1 << 48000;
    QTest::newRow("pcm24 stereo 44.1k") << int(SF_FORMAT_PCM_24) << 2 << 44100;
    QTest::newRow("pcm32 stereo 96k") << int(SF_FORMAT_PCM_32) << 2 << 96000;
    QTest::newRow("float mono 22.05k") << int(SF_FORMAT_FLOAT) << 1 << 22050;
    QTest::newRow("u8 mono 8k") << int(SF_FORMAT_PCM_U8) << 1 << 8000;
    QTest::newRow("ulaw stereo 8k") << int(SF_FORMAT_ULAW) << 2 << 8000;
    QTest::newRow("alaw mono 16k") << int(SF_FORMAT_ALAW) << 1 << 16000;
    QTest::newRow("ima-adpcm stereo 44.1k") << int(SF_FORMAT_IMA_ADPCM) << 2 << 44100;
    QTest::newRow("ms-adpcm mono 22.05k") << int(SF_FORMAT_MS_ADPCM) << 1 << 22050;
    QTest::newRow("pcm16 six channels 48k") << int(SF_FORMAT_PCM_16) << 6 << 48000;
}

void TestToneSource::decodesLikeLibsndfile()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, rate);
    // Not a whole number of blocks, so the last short block counts too.
    const QString path = dir_.filePath("tone.wav");
    QVERIFY(writeTone(path, format, channels, rate, 0.137));
    // libsndfile's own decode is the reference, so lossy encodings are compared with what they
    // decode to, not with the tone that was written.
    const std::vector<float> expected = decodeAll(path);
    QVERIFY(!expected.empty());

    auto fromFile = ToneSource::openFile(path.toStdString());
    QVERIFY(fromFile);
    QCOMPARE(fromFile->rate(), rate);
    QCOMPARE(fromFile->channels(), channels);
    // frames() counts one sample per channel as one frame, while the decoded vector is
    // interleaved: 1000 stereo frames are 2000 floats.
    QCOMPARE(fromFile->frames() * channels, std::int64_t(expected.size()));
    // The floats must match exactly; there is no tolerance here for a different scaling or
    // rounding.
    QVERIFY(readAll(*fromFile) == expected);

    auto fromBytes = ToneSource::openBytes(bytesOf(readFile(path)));
    QVERIFY(fromBytes);
    QVERIFY(readAll(*fromBytes) == expected);
}

void TestToneSource::rejectsWhatCannotBeDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QVERIFY(writeTone(dir_.filePath("good.wav"), SF_FORMAT_PCM_16, 1, 48000, 0.05));
    const QByteArray good = readFile(dir_.filePath("good.wav"));
    QVERIFY(writeTone(dir_.filePath("empty.wav"), SF_FORMAT_PCM_16, 1, 48000, 0));
    // Each call patches a fresh copy of the good file, so a row carries a single fault and
    // anything else about it would decode.
    auto patched = [&](int offset, quint32 value, int size) {
        QByteArray wav = good;
        putLe(wav, fmtField(wav, offset), value, size);
        return wav;
    };
    QByteArray garbage(4096, Qt::Uninitialized);
    // A fixed formula, so a failure repeats with the same bytes: 13, 151, 38 and so on, with
    // values from 0 to 250.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919 + 13) % 251);

    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("garbage") << garbage;
    QTest::newRow("text") << QByteArray("RIFF? no, just words about a tone\n");
    // A well-formed file with no frames must be refused too, rather than opened as a source that
    // ends at once.
    QTest::newRow("header only") << readFile(dir_.filePath("empty.wav"));
    QTest::newRow("zero channels") << patched(2, 0, 2);
    QTest::newRow("rate 0") << patched(4, 0, 4);
    // Rates of 1 and 2^31-1 fit the field, so the source has to check the range and not just for
    // zero.
    QTest::newRow("rate 1 Hz") << patched(4, 1, 4);
    QTest::newRow("rate 2^31-1") << patched(4, 0x7fffffff, 4);
}

void TestToneSource::rejectsWhatCannotBeDecoded()
{
    QFETCH(QByteArray, bytes);
    // The same bytes go through both ways of opening, which must agree on refusing them.
    QVERIFY(!ToneSource::openBytes(bytesOf(bytes)));
    const QString path = dir_.filePath("bad.wav");
    QVERIFY(writeFile(path, bytes));
    QVERIFY(!ToneSource::openFile(path.toStdString()));
}

void TestToneSource::rejectsPathsThatAreNotRegularFiles_data()
{
    QTest::addColumn<QString>("path");

    // Opening a FIFO for reading waits for a writer: it must never be opened.
    const QString fifo = dir_.filePath("fifo.wav");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::newRow("missing") << dir_.filePath("missing.wav");
    QTest::newRow("empty path") << QString();
    QTest::newRow("directory") << dir_.path();
    QTest::newRow("fifo") << fifo;
    // A device opens without trouble but /dev/zero never ends, so success in opening a path is not
    // enough to accept it.
    QTest::newRow("device") << QStringLiteral("/dev/zero");
}

void TestToneSource::rejectsPathsThatAreNotRegularFiles()
{
    QFETCH(QString, path);
    QVERIFY(!ToneSource::openFile(QFile::encodeName(path).toStdString()));
}

void TestToneSource::fileCutShortYieldsItsDecodablePart()
{
    const QString path = dir_.filePath("tone.wav");
    QVERIFY(writeTone(path, SF_FORMAT_PCM_16, 2, 48000, 0.5));
    const std::vector<float> whole = decodeAll(path);
    QByteArray bytes = readFile(path);
    // The sound is 24000 frames of 4 bytes. With a 44-byte header the cut leaves 48023 bytes,
    // 47979 of them samples: 11994 whole frames and 3 bytes of the next one. The header still
    // promises the full length.
    bytes.truncate(bytes.size() / 2 + 1); // mid-frame, too
    QVERIFY(writeFile(path, bytes));

    auto source = ToneSource::openFile(path.toStdString());
    QVERIFY(source);
    const std::vector<float> part = readAll(*source);
    // About half of the samples should survive; a third leaves room for a reader that drops an
    // incomplete block at the end.
    QVERIFY(part.size() > whole.size() / 3);
    QVERIFY(part.size() < whole.size());
    // What is left must be the start of the sound unchanged, with nothing made up from the torn
    // frame.
    QVERIFY(std::equal(part.begin(), part.end(), whole.begin()));
}

void TestToneSource::metadataChunksCannotStallTheOpen()
{
    // A LIST sub-chunk whose length reads as -8 once sent libsndfile's parser
    // back onto the same bytes for good; the tone around it must still play.
    const QString path = dir_.filePath("tone.wav");
    QVERIFY(writeTone(path, SF_FORMAT_PCM_16, 2, 48000, 0.05));
    // Decoded before the chunk goes in, so the reference never depends on how libsndfile takes the
    // damaged file.
    const std::vector<float> clean = decodeAll(path);
    QByteArray wav = readFile(path);
    // The explicit 16 keeps the zero bytes, at which a plain C string would end. The chunk's size
    // field also says 16: the eight bytes after it here and the eight zeros appended next.
    QByteArray list("LIST\x10\0\0\0\xff\xff\xff\xff\xf7\xff\xff\xff", 16);
    list.append(8, '\0');
    wav.insert(wav.indexOf("data"), list);
    // The RIFF size leaves out the first 8 bytes of the file and must grow with the 24 inserted
    // ones, or the end of the samples would lie outside the container.
    putLe(wav, 4, wav.size() - 8, 4);
    QVERIFY(writeFile(path, wav));

    auto fromFile = ToneSource::openFile(path.toStdString());
    QVERIFY(fromFile);
    QVERIFY(readAll(*fromFile) == clean);
    auto fromBytes = ToneSource::openBytes(bytesOf(wav));
    QVERIFY(fromBytes);
    QVERIFY(readAll(*fromBytes) == clean);
}

void TestToneSource::keepsSamplesWithinFullScale()
{
    // A float file may hold anything; the device gets none of it raw.
    const float inf = std::numeric_limits<float>::infinity();
    const float hostile[] = {0.25f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 7.5f, -3.0f};
    // Values match the input by position: NaN becomes silence, while infinities and finite values
    // beyond full scale are clamped to 1 with their sign kept. 0.25 passes unchanged.
    const float expected[] = {0.25f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    const QString path = dir_.filePath("hostile.wav");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY(file);
    QCOMPARE(sf_writef_float(file, hostile, std::size(hostile)), sf_count_t(std::size(hostile)));
    // Closing completes the header and flushes the samples, so it has to come before the file is
    // opened for reading.
    sf_close(file);

    auto source = ToneSource::openFile(path.toStdString());
    QVERIFY(source);
    QVERIFY(readAll(*source) == std::vector<float>(std::begin(expected), std::end(expected)));
}

void TestToneSource::readsALongFileWithoutLoadingIt()
{
    // A 200 MB WAV, sparse on disk: its header names the whole length.
    const QString path = dir_.filePath("long.wav");
    QVERIFY(writeTone(path, SF_FORMAT_PCM_16, 2, 48000, 0.01));
    QByteArray header = readFile(path);
    const qsizetype data = header.indexOf("data");
    QVERIFY(data > 0);
    const quint32 dataBytes = 200u << 20;
    header.truncate(data + 8);
    // The size is everything after the first 8 bytes: data + 8 bytes of header plus the samples,
    // less 8.
    putLe(header, 4, dataBytes + data + 8 - 8, 4);
    putLe(header, data + 4, dataBytes, 4);
    QVERIFY(writeFile(path, header));
    QFile file(path);
    // Growing the file this way writes no samples; the added part reads as zeros, which decode to
    // silence.
    QVERIFY(file.resize(data + 8 + dataBytes));

    // Taken before the open, so memory used by opening counts as well as memory used by reading.
    const long before = peakKilobytes();
    auto source = ToneSource::openFile(path.toStdString());
    QVERIFY(source);
    // 200 MiB is 209715200 bytes; at 4 bytes for a stereo 16-bit frame that is 52428800 frames.
    QCOMPARE(source->frames(), std::int64_t(dataBytes / 4));
    std::vector<float> block(ToneSource::blockFrames * source->channels());
    // One block buffer is reused throughout, so the test's own memory stays flat and growth would
    // come from the source. Each read must fill the block.
    for (int i = 0; i < 200; ++i)
        QCOMPARE(source->read(block), ToneSource::blockFrames);
    // The 16 MiB allowed is less than a tenth of the file, so even loading a small share of it
    // would fail.
    QVERIFY2(peakKilobytes() - before < 16 * 1024, "memory grew with the file's length");
}

void TestToneSource::defaultSoundIsAShortSoftChime()
{
    auto source = ToneSource::defaultSound();
    QVERIFY(source);
    const std::vector<float> samples = readAll(*source);
    QCOMPARE(std::int64_t(samples.size()), source->frames() * source->channels());
    const double seconds = double(source->frames()) / source->rate();
    QVERIFY2(seconds > 0.2 && seconds < 0.5, qPrintable(QString::number(seconds)));
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    // The lower bound rules out a silent sound, the upper one anything above half of full scale.
    QVERIFY2(peak > 0.05f && peak <= 0.5f, qPrintable(QString::number(peak)));
    // Starts and ends at rest: no click.
    const int channels = source->channels();
    for (int c = 0; c < channels; ++c) {
        QVERIFY(std::abs(samples[c]) < 1e-3f);
        // Picks channel c from the last frame: with 100 stereo samples, indexes 98 and 99.
        QVERIFY(std::abs(samples[samples.size() - channels + c]) < 1e-3f);
    }
}

QTEST_APPLESS_MAIN(TestToneSource)
#include "test_tone_source.moc"
