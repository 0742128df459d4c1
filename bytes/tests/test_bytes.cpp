// The byte helpers against fixed bytes, and the WAVE header they build as
// libsndfile reads it.

#include "Bytes.h"

#include <sndfile.h>

#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using namespace tonewick::bytes;

// QtTest runs each check once per row of the table filled by its _data slot, or just once where
// there is none. The integer check takes a value through reading, overwriting and appending, each
// compared with the same literal bytes, so that matching mistakes in reader and writer cannot
// cancel out. The header check writes a real file and compares what sf_open reports with the row.
// The slots share no state.
class TestBytes : public QObject {
    Q_OBJECT

private slots:
    void readsAndWritesLittleEndian_data();
    void readsAndWritesLittleEndian();
    void readOutsideTheBufferGivesZero();
    void pcmWaveHeaderIsReadByLibsndfile_data();
    void pcmWaveHeaderIsReadByLibsndfile();
};

void TestBytes::readsAndWritesLittleEndian_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("stored");

    // Streamed types must match the columns exactly, hence the u suffixes and the explicit
    // QByteArray.
    QTest::newRow("1 byte") << 0xabu << 1 << QByteArray("\xab", 1);
    QTest::newRow("2 bytes") << 0x1234u << 2 << QByteArray("\x34\x12", 2);
    QTest::newRow("3 bytes") << 0x123456u << 3 << QByteArray("\x56\x34\x12", 3);
    // The top bit set: no sign extension through char.
    QTest::newRow("4 bytes, top bit") << 0xfedcba98u << 4 << QByteArray("\x98\xba\xdc\xfe", 4);
    QTest::newRow("zero") << 0u << 4 << QByteArray(4, '\0');
}

void TestBytes::readsAndWritesLittleEndian()
{
    QFETCH(uint, value);
    QFETCH(int, size);
    QFETCH(QByteArray, stored);

    QCOMPARE(readLe(stored.constData(), size), value);
    // Plain char may be signed: without readLe's cast, 0xab would widen to 0xffffffab and the two
    // reads would differ.
    QCOMPARE(readLe(reinterpret_cast<const unsigned char*>(stored.constData()), size), value);

    // The non-zero fill exposes any byte writeLe skips, which a zeroed buffer would hide in the
    // zero row.
    QByteArray written(size, '\x55');
    writeLe(written.data(), value, size);
    QCOMPARE(written, stored);

    // The leading "x" shows that appendLe keeps what the buffer already holds.
    std::string appendedString = "x";
    appendLe(appendedString, value, size);
    QCOMPARE(QByteArray::fromStdString(appendedString), "x" + stored);
    std::vector<std::uint8_t> appendedVector;
    appendLe(appendedVector, value, size);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(appendedVector.data()), appendedVector.size()), stored);
    QByteArray appendedQt;
    appendLe(appendedQt, value, size);
    QCOMPARE(appendedQt, stored);
}

void TestBytes::readOutsideTheBufferGivesZero()
{
    const QByteArray b("\x01\x02\x03\x04", 4);
    QCOMPARE(readLe(b, 0, 4), 0x04030201u);
    QCOMPARE(readLe(b, 2, 2), 0x0403u);
    // Two bytes remain, but 2 + 4 exceeds 4, so the whole field is refused rather than read in
    // part.
    QCOMPARE(readLe(b, 2, 4), 0u);
    QCOMPARE(readLe(b, -1, 2), 0u);
    QCOMPARE(readLe(b, 4, 1), 0u);
}

void TestBytes::pcmWaveHeaderIsReadByLibsndfile_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("format");

    QTest::newRow("16-bit mono 48 kHz") << 48000 << 1 << 16 << int(SF_FORMAT_PCM_16);
    QTest::newRow("16-bit stereo 44.1 kHz") << 44100 << 2 << 16 << int(SF_FORMAT_PCM_16);
    QTest::newRow("24-bit stereo 96 kHz") << 96000 << 2 << 24 << int(SF_FORMAT_PCM_24);
}

void TestBytes::pcmWaveHeaderIsReadByLibsndfile()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, format);

    constexpr int frames = 100;
    // For 24-bit stereo, 100 * 2 * 24 / 8 = 600 bytes.
    const std::uint32_t dataBytes = frames * channels * bits / 8;
    const auto header = pcmWaveHeader(rate, channels, bits, dataBytes);
    QVERIFY(isRiffWave(header.data(), header.size()));
    QVERIFY(isId(&header[36], "data"));

    QTemporaryDir dir;
    const QString path = dir.filePath("h.wav");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(header.data()), header.size());
    file.write(QByteArray(dataBytes, '\0'));
    // Closing flushes QFile's buffer before libsndfile opens the path itself.
    file.close();

    SF_INFO info{};
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    // With no handle after a failed open, the null argument asks for the error of that open.
    QVERIFY2(sf, sf_strerror(nullptr));
    sf_close(sf);
    QCOMPARE(info.samplerate, rate);
    QCOMPARE(info.channels, channels);
    QCOMPARE(info.frames, frames);
    QCOMPARE(info.format, SF_FORMAT_WAV | format);
}

QTEST_APPLESS_MAIN(TestBytes)
#include "test_bytes.moc"
