// Soak: ten thousand string choices, ticks, Stops and box toggles through
// the window and its controller, with the sound faked. Nothing the window
// holds may grow: not its objects, not the heap. Run under LeakSanitizer in
// the sanitizer build, which also fails on any leak at exit.

#include "FakeSoundPlayers.h"
#include "frmTune.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <random>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TONEWICK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TONEWICK_ASAN 1
#endif
#ifdef TONEWICK_ASAN
#include <sanitizer/lsan_interface.h>
// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program has allocated and not freed. AddressSanitizer keeps
// freed blocks aside for a while, so under it ask its allocator instead.
long long liveHeapBytes()
{
#ifdef TONEWICK_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void manyChoicesTicksAndStopsLeaveNothingBehind();
};

void TestSoak::manyChoicesTicksAndStopsLeaveNothingBehind()
{
    tonewick::testing::CountingSoundPlayer sound;
    frmTune window(sound, "/nowhere");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* timer = window.findChild<QTimer*>(QStringLiteral("timRepeat"));
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("cmdStop"));
    auto* repeat = window.findChild<QCheckBox*>(QStringLiteral("chkRepeat"));
    const std::array<QPushButton*, 4> strings = {window.findChild<QPushButton*>(QStringLiteral("cmd1stA")),
                                                 window.findChild<QPushButton*>(QStringLiteral("cmd2ndE")),
                                                 window.findChild<QPushButton*>(QStringLiteral("cmd3rdC")),
                                                 window.findChild<QPushButton*>(QStringLiteral("cmd4thG"))};
    QVERIFY(timer && stop && repeat);
    for (QPushButton* b : strings)
        QVERIFY(b);

    std::mt19937 random(2024);
    long choices = 0;
    long ticks = 0;
    long stops = 0;
    // One round: a string choice, then some of its repeat ticks, sometimes
    // a Stop or a toggle of the box in between; the window repaints after.
    auto round = [&] {
        strings[random() % strings.size()]->click();
        ++choices;
        const int steps = static_cast<int>(random() % 12);
        for (int i = 0; i < steps; ++i) {
            switch (random() % 8) {
            case 0:
                if (stop->isEnabled()) {
                    stop->click();
                    ++stops;
                }
                break;
            case 1: repeat->click(); break;
            default:
                // A tick comes only while the timer is armed.
                if (timer->isActive()) {
                    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
                    ++ticks;
                }
                break;
            }
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };

    // Caches (fonts, glyphs, the painter's) fill in the first rounds.
    for (int i = 0; i < 500; ++i)
        round();
    const qsizetype objects = window.findChildren<QObject*>().size();
    const long long heap = liveHeapBytes();

    for (int i = 0; i < 10000; ++i)
        round();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    const qsizetype laterObjects = window.findChildren<QObject*>().size();
    const long long laterHeap = liveHeapBytes();
    std::printf("    %ld choices, %ld ticks, %ld Stops, %ld plays; objects %lld -> %lld; heap %+lld bytes\n", choices,
                ticks, stops, sound.plays, static_cast<long long>(objects), static_cast<long long>(laterObjects),
                laterHeap - heap);
    QVERIFY(ticks > 10000);
    QVERIFY(stops > 1000);
    QCOMPARE(sound.lastPath.rfind("/nowhere/", 0), std::size_t(0));
    QCOMPARE(laterObjects, objects);
    // A leak of one small object per round would be hundreds of kilobytes.
    QVERIFY2(laterHeap - heap < 64 * 1024, qPrintable(QString::number(laterHeap - heap)));
#ifdef TONEWICK_ASAN
    // Unreachable blocks now, while the window still lives.
    QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
}

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
