// The targets measured from tone files, read through the sndfile module as
// on Linux.

#include "ReadMono.h"
#include "Strings.h"
#include "ToneTargets.h"
#include "WavFixtures.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace tonewick;

class TestToneTargets : public QObject {
    Q_OBJECT
private slots:
    // The build's tones are measured at their equal-tempered pitch; a file
    // that is missing, cannot be read or has no clear pitch falls back to it,
    // said in one line.
    void toneTargets()
    {
        const std::string build = BUILD_DIR;
        const strings::ToneTargets shipped = strings::measureToneTargets(strings::toneFiles(build), readMono);
        const strings::Targets et = strings::equalTempered();
        for (int i = 0; i < 4; ++i) {
            QVERIFY(shipped.measured[i]);
            QVERIFY2(std::abs(1200 * std::log2(shipped.hz[i] / et[i])) < 0.01, qPrintable(QString::number(i)));
        }
        QCOMPARE(shipped.notice, std::string());

        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        // A 442 Hz tone (mono: the fixtures' first channel is 440 Hz).
        QVERIFY(testing::writeTone(dir.filePath("a.wav"), SF_FORMAT_PCM_16, 1, 44100, 1.5));
        QVERIFY(testing::writeTone(dir.filePath("c.wav"), SF_FORMAT_PCM_16, 1, 44100, 1.5, 0.0));
        QVERIFY(testing::writeFile(dir.filePath("g.wav"), "RIFF, but no sound"));
        const strings::ToneTargets t = strings::measureToneTargets(
            {folder + "/a.wav", folder + "/e.wav", folder + "/c.wav", folder + "/g.wav"}, readMono);
        QVERIFY(std::abs(1200 * std::log2(t.hz[0] / 440)) < 0.01);
        QCOMPARE(t.measured, (std::array<bool, 4>{true, false, false, false}));
        QCOMPARE(t.hz[1], et[1]);
        QCOMPARE(t.hz[2], et[2]);
        QCOMPARE(t.hz[3], et[3]);
        QCOMPARE(t.notice,
                 "cannot read " + folder + "/e.wav, " + folder + "/g.wav; no clear pitch in " + folder
                     + "/c.wav: 2nd - E, 3rd - C, 4th - G listened for at equal temperament, A4 = 440 Hz");
    }
};

QTEST_GUILESS_MAIN(TestToneTargets)
#include "test_tone_targets.moc"
