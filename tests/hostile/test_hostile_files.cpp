// Hostile tone files through the sound facility itself, on a real ALSA
// device: the test owns the ALSA configuration, so "default" is ALSA's file
// plugin and what play hands to the device lands in a file to compare.

#include "AlsaSoundPlayer.h"
#include "CapturedOutput.h"
#include "HostileFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace tonewick;
using namespace tonewick::testing;

Q_DECLARE_METATYPE(tonewick::testing::Expect)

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
    captured_ = dir_.filePath("played.raw");
    const QString why = captureDefaultDevice(dir_.filePath("home"), captured_);
    QVERIFY2(why.isEmpty(), qPrintable(why));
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
    const std::vector<float> expected = expect == Expect::DefaultSound ? defaultSoundSamples()
                                                                       : referenceSamples(dir_.path(), frames);
    QVERIFY(!expected.empty());

    QFile::remove(captured_);
    const long before = peakKilobytes();
    player_.play(QFile::encodeName(path).toStdString());
    const long grown = peakKilobytes() - before;

    const std::vector<float> played = capturedSamples(captured_);
    QCOMPARE(played.size(), expected.size());
    QVERIFY(played == expected);
    // Nothing of a file's claimed size is held at once.
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KB").arg(grown)));
}

QTEST_APPLESS_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
