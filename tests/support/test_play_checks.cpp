// How the end-to-end tests count plays in a recording: a tone the sound
// system broke in two is one play; a tone played twice is two, however close.
#include "PlayChecks.h"

#include <QTest>

using e2e::Tone;

namespace {

// A tone of string `s` from `fromMs` for `lengthMs`.
Tone tone(int s, double fromMs, double lengthMs)
{
    const auto at = [](double ms) { return int64_t(ms * e2e::kRate / 1000); };
    return {at(fromMs), at(fromMs + lengthMs), e2e::kPitchHz[s], s};
}

} // namespace

class TestPlayChecks : public QObject {
    Q_OBJECT
private slots:
    void playsCounted_data()
    {
        QTest::addColumn<std::vector<Tone>>("tones");
        QTest::addColumn<std::vector<int>>("plays");
        const double t = e2e::kToneMs;
        QTest::newRow("one tone") << std::vector{tone(1, 0, t)} << std::vector{1};
        QTest::newRow("split, 4 ms gap") << std::vector{tone(1, 0, 120), tone(1, 124, t - 124)} << std::vector{1};
        QTest::newRow("split thrice") << std::vector{tone(2, 0, 5), tone(2, 8, 100), tone(2, 110, t - 110)}
                                      << std::vector{2};
        QTest::newRow("again after the pause") << std::vector{tone(1, 0, t), tone(1, t + 2000, t)} << std::vector{1, 1};
        QTest::newRow("again 10 ms after its end")
            << std::vector{tone(1, 0, t), tone(1, t + 10, t)} << std::vector{1, 1};
        QTest::newRow("restarted from its attack mid-tone")
            << std::vector{tone(1, 0, 100), tone(1, 104, t)} << std::vector{1, 1};
        QTest::newRow("two with no gap, heard as one") << std::vector{tone(3, 0, 2 * t)} << std::vector{3, 3};
        QTest::newRow("other strings") << std::vector{tone(0, 0, t), tone(2, t + 5, t)} << std::vector{0, 2};
    }
    void playsCounted()
    {
        QFETCH(std::vector<Tone>, tones);
        QFETCH(std::vector<int>, plays);
        QCOMPARE(e2e::playedStrings(tones), plays);
    }
};

QTEST_GUILESS_MAIN(TestPlayChecks)
#include "test_play_checks.moc"
