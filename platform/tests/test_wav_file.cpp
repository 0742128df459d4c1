// The WAV reader of the Windows build against libsndfile's decode of the
// same files, and the bytes a broken or hostile file holds.

#include "Bytes.h"
#include "WavFile.h"
#include "WavFixtures.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tonewick;

namespace {

// This is a view, not a copy, so the bytes must outlive it. A temporary argument, as in
// decodesAsLibsndfile, lasts until the end of the full expression, which is long enough for the
// decode.
std::span<const std::uint8_t> span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// libsndfile's writer, any container (WAV or WAVEX) and encoding.
bool writeWith(const QString& path, int format, int channels)
{
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = 3000;
    std::vector<double> samples(frames * channels);
    // Each channel gets its own frequency and every odd one is negated, so a reader that drops a
    // channel or mixes up the frame offsets gives a different mean. In stereo, frame i averages to
    // 0.45 * (sin(0.01 i) - sin(0.02 i)). The peak of 0.9 keeps clear of clipping.
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = 0.9 * std::sin(0.01 * (c + 1) * i) * (c % 2 ? -1 : 1);
    const bool written = sf_writef_double(file, samples.data(), frames) == frames;
    // The close comes first in the condition so that the file is closed even after a short write.
    return sf_close(file) == 0 && written;
}

} // namespace

// Qt Test runs each _data function first, then its test once per row. Well-formed files are held
// against libsndfile, broken ones against a frame count worked out by hand.
class TestWavFile : public QObject {
    Q_OBJECT

private slots:
    void decodesAsLibsndfile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("channels");
        QTest::newRow("8-bit mono") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 1;
        QTest::newRow("16-bit stereo") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 2;
        QTest::newRow("24-bit, 3 channels") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 3;
        QTest::newRow("32-bit mono") << (SF_FORMAT_WAV | SF_FORMAT_PCM_32) << 1;
        QTest::newRow("float stereo") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 2;
        QTest::newRow("double, 6 channels") << (SF_FORMAT_WAV | SF_FORMAT_DOUBLE) << 6;
        QTest::newRow("extensible 16-bit stereo") << (SF_FORMAT_WAVEX | SF_FORMAT_PCM_16) << 2;
        QTest::newRow("extensible float, 4 channels") << (SF_FORMAT_WAVEX | SF_FORMAT_FLOAT) << 4;
    }
    void decodesAsLibsndfile()
    {
        QFETCH(int, format);
        QFETCH(int, channels);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.wav");
        QVERIFY(writeWith(path, format, channels));
        const std::vector<float> interleaved = testing::decodeAll(path);
        const auto sound = wav::decodeMono(span(testing::readFile(path)));
        QVERIFY(sound);
        QCOMPARE(sound->rate, 22050.0);
        // One mono sample per frame: 3000 of them times 6 channels must equal 18000 interleaved
        // values. This also keeps the indexing below in range.
        QCOMPARE(sound->samples.size() * channels, interleaved.size());
        for (std::size_t i = 0; i < sound->samples.size(); ++i) {
            double sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += interleaved[i * channels + c];
            // The reader's mono is the plain mean of the channels. The tolerance leaves room for
            // float rounding but is far below one 16-bit step, about 3e-5.
            QVERIFY2(std::abs(sound->samples[i] - sum / channels) < 1e-6, qPrintable(QString::number(i)));
        }
    }

    void brokenFiles_data()
    {
        // A 16-bit stereo file of 100 frames, then each fault in its bytes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("frames"); // -1: not decoded
        // 400 data bytes at 2 channels of 2 bytes each make 100 frames.
        const auto header = bytes::pcmWaveHeader(8000, 2, 16, 400);
        QByteArray good(reinterpret_cast<const char*>(header.data()), header.size());
        good.append(QByteArray(400, '\x10'));
        // Patches a copy, so each row carries a single fault and the good file stays whole for the
        // next.
        const auto with = [&](qsizetype at, quint32 value, int size) {
            QByteArray b = good;
            testing::putLe(b, at, value, size);
            return b;
        };
        QTest::newRow("whole") << good << 100;
        QTest::newRow("cut in the header") << good.left(30) << -1;
        // 201 bytes hold 50 frames of 4 bytes and one byte over; the partial frame is dropped.
        QTest::newRow("cut in the data, mid-frame") << good.left(44 + 201) << 50;
        // The size field promises more than is there, and the reader settles for the 400 bytes
        // present.
        QTest::newRow("data longer than the file") << with(40, 0xffffffff, 4) << 100;
        QTest::newRow("a-law") << with(20, 6, 2) << -1;
        QTest::newRow("no channels") << with(22, 0, 2) << -1;
        QTest::newRow("block size not the frame's") << with(32, 3, 2) << -1;
        QTest::newRow("12 bits") << with(34, 12, 2) << -1;
        QTest::newRow("not RIFF") << with(0, 0x58464952, 4) << -1;
        QByteArray dataFirst = good;
        // Renames the format chunk with an id of the same length, so that every later offset still
        // holds.
        dataFirst.replace(12, 4, "junk");
        QTest::newRow("data before any format") << dataFirst << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void brokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, frames);
        const auto sound = wav::decodeMono(span(bytes));
        // A row with -1 must give no sound at all, not an empty one.
        QCOMPARE(sound.has_value(), frames >= 0);
        if (sound)
            QCOMPARE(static_cast<int>(sound->samples.size()), frames);
    }

    // NaN and infinities in a float file are no samples to hear.
    void floatOutOfRange()
    {
        // Room for three 4-byte samples.
        const auto header = bytes::pcmWaveHeader(8000, 1, 32, 12);
        QByteArray b(reinterpret_cast<const char*>(header.data()), header.size());
        testing::putLe(b, 20, 3, 2); // IEEE float
        for (const float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -7.0f})
            b.append(reinterpret_cast<const char*>(&v), 4);
        const auto sound = wav::decodeMono(span(b));
        QVERIFY(sound);
        // NaN becomes silence, while values beyond full scale are clamped to it.
        QCOMPARE(sound->samples, (std::vector<float>{0.0f, 1.0f, -1.0f}));
    }
};

QTEST_GUILESS_MAIN(TestWavFile)
#include "test_wav_file.moc"
