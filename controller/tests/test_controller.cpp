// The controller against a simulated event loop: a fake window, a timer and a
// sound player that run on a fake clock, so sequences of many seconds take
// no time at all.
#include "TuningController.h"

#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using tonewick::TuningController;

namespace {

constexpr int kToneMs = 1000; // how long every fake play lasts
constexpr int kStartupMs = 3000;

struct Play {
    int at;
    std::string path;
};

// The window, its timer and the sound output, on one clock.
class Rig : public tonewick::TuneView, public tonewick::SoundPlayer {
public:
    explicit Rig(int box) : box(box) {}

    int repeatValue() const override { return box; }
    void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
    void setDotVisible(int index, bool visible) override { dots.at(index) = visible; }
    void setTimerInterval(int ms) override
    {
        due = ms > 0 ? std::optional<int>(now + ms) : std::nullopt;
    }
    void play(const std::string& path) override
    {
        plays.push_back({now, path});
        now += kToneMs; // blocks the loop for the sound's length
    }

    int box;
    int now = 0;
    std::optional<int> due = kStartupMs; // armed as the window is created
    bool stopEnabled = false;
    std::array<bool, 4> dots{};
    std::vector<Play> plays;
};

enum class Act { String, Stop, Box };

// A user event at a moment; one that falls during a play waits for it to end.
struct Event {
    int at;
    Act act;
    int arg = 0;
};

struct Outcome {
    std::vector<Play> plays;
    std::array<bool, 4> dots;
    bool stopEnabled;
    bool timerArmed;
    int playsLeft;
};

Outcome runScenario(int box, const std::vector<Event>& events, int until = 60000)
{
    Rig rig(box);
    TuningController c(rig, rig);
    c.load("/opt/tw");

    auto next = events.begin();
    for (;;) {
        const bool userFirst = next != events.end() && (!rig.due || next->at < *rig.due);
        if (userFirst) {
            rig.now = std::max(rig.now, next->at);
            switch (next->act) {
            case Act::String: c.stringButton(next->arg); break;
            case Act::Stop: c.stop(); break;
            case Act::Box: rig.box = next->arg; c.repeatToggled(); break;
            }
            ++next;
        } else if (rig.due && *rig.due <= until) {
            rig.now = *rig.due;
            c.tick();
        } else {
            break;
        }
    }
    return {rig.plays, rig.dots, rig.stopEnabled, rig.due.has_value(), c.playsLeft()};
}

// Plays of one file at start, start + step, ...
std::vector<Play> series(const std::string& file, int start, int count)
{
    std::vector<Play> out;
    for (int i = 0; i < count; ++i)
        out.push_back({start + i * (kToneMs + 2000), "/opt/tw/" + file});
    return out;
}

std::vector<Play> concat(std::vector<Play> a, const std::vector<Play>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string describe(const std::vector<Play>& plays)
{
    std::string s;
    for (const auto& p : plays)
        s += std::to_string(p.at) + ":" + p.path + " ";
    return s;
}

using Dots = std::array<bool, 4>;

} // namespace

Q_DECLARE_METATYPE(std::vector<Event>)
Q_DECLARE_METATYPE(std::vector<Play>)
Q_DECLARE_METATYPE(Dots)

class TestController : public QObject {
    Q_OBJECT

private slots:
    void sequences_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<std::vector<Event>>("events");
        QTest::addColumn<std::vector<Play>>("plays");
        QTest::addColumn<Dots>("dots");
        QTest::addColumn<bool>("stopEnabled");
        QTest::addColumn<int>("playsLeft");

        const Dots none{};
        QTest::newRow("left alone: the first string once at 3000 ms, no dot")
            << 1 << std::vector<Event>{} << series("a.wav", kStartupMs, 1) << none << true << -1;
        QTest::newRow("string chosen before start-up: ten plays, no start-up tick")
            << 1 << std::vector<Event>{{1000, Act::String, 2}} << series("e.wav", 1000, 10)
            << Dots{false, true, false, false} << true << 0;
        QTest::newRow("greyed box counts as on")
            << 2 << std::vector<Event>{{0, Act::String, 3}} << series("c.wav", 0, 10)
            << Dots{false, false, true, false} << true << 0;
        QTest::newRow("box off: one play, dot stays lit")
            << 0 << std::vector<Event>{{500, Act::String, 3}} << series("c.wav", 500, 1)
            << Dots{false, false, true, false} << false << 0;
        QTest::newRow("Stop in the wait: dot out, nothing more sounds")
            << 1 << std::vector<Event>{{0, Act::String, 1}, {2000, Act::Stop}}
            << series("a.wav", 0, 1) << none << true << 0;
        QTest::newRow("Stop during a play ends the sequence after it")
            << 1 << std::vector<Event>{{0, Act::String, 4}, {3500, Act::Stop}}
            << series("g.wav", 0, 2) << none << true << 0;
        QTest::newRow("Stop before the start-up tick cancels it")
            << 1 << std::vector<Event>{{1000, Act::Stop}} << std::vector<Play>{} << none << true << 0;
        QTest::newRow("another string mid-sequence: count afresh, at once")
            << 1 << std::vector<Event>{{0, Act::String, 1}, {5000, Act::String, 4}}
            << concat(series("a.wav", 0, 2), series("g.wav", 5000, 10))
            << Dots{false, false, false, true} << true << 0;
        QTest::newRow("box cleared mid-sequence: Stop disabled, the ten plays go on")
            << 1 << std::vector<Event>{{0, Act::String, 2}, {1500, Act::Box, 0}}
            << series("e.wav", 0, 10) << Dots{false, true, false, false} << false << 0;
        QTest::newRow("box cleared mid-sequence, then a string: it plays once")
            << 1
            << std::vector<Event>{{0, Act::String, 2}, {1500, Act::Box, 0}, {4500, Act::String, 1}}
            << concat(series("e.wav", 0, 2), series("a.wav", 4500, 1))
            << Dots{true, false, false, false} << false << 0;
        QTest::newRow("box checked during a single play: no repeat follows")
            << 0 << std::vector<Event>{{0, Act::String, 1}, {500, Act::Box, 1}}
            << series("a.wav", 0, 1) << Dots{true, false, false, false} << true << 0;
        QTest::newRow("the same string again restarts its count")
            << 1 << std::vector<Event>{{0, Act::String, 2}, {8000, Act::String, 2}}
            << concat(series("e.wav", 0, 3), series("e.wav", 8000, 10))
            << Dots{false, true, false, false} << true << 0;
    }

    void sequences()
    {
        QFETCH(int, box);
        QFETCH(std::vector<Event>, events);
        QFETCH(std::vector<Play>, plays);
        QFETCH(Dots, dots);
        QFETCH(bool, stopEnabled);
        QFETCH(int, playsLeft);

        const Outcome out = runScenario(box, events);
        QCOMPARE(describe(out.plays), describe(plays));
        QVERIFY(out.dots == dots);
        QCOMPARE(out.stopEnabled, stopEnabled);
        QVERIFY(!out.timerArmed);
        QCOMPARE(out.playsLeft, playsLeft);
    }

    void stopAfterTheLastPlayPutsTheDotOut()
    {
        const Outcome out = runScenario(0, {{0, Act::String, 3}, {5000, Act::Stop}});
        QVERIFY(out.dots == Dots{});
        QCOMPARE(out.plays.size(), size_t(1));
    }

    void toneFilePaths_data()
    {
        QTest::addColumn<std::string>("folder");
        QTest::addColumn<std::string>("first");
        QTest::addColumn<std::string>("last");
        QTest::newRow("plain") << std::string("/opt/tw") << std::string("/opt/tw/a.wav")
                               << std::string("/opt/tw/g.wav");
        QTest::newRow("root: nothing trimmed") << std::string("/") << std::string("//a.wav")
                                               << std::string("//g.wav");
        QTest::newRow("trailing separator kept") << std::string("/x/") << std::string("/x//a.wav")
                                                 << std::string("/x//g.wav");
        QTest::newRow("bytes kept as they are")
            << std::string("/h/\xe3\x83\x81 \xff") << std::string("/h/\xe3\x83\x81 \xff/a.wav")
            << std::string("/h/\xe3\x83\x81 \xff/g.wav");
    }

    void toneFilePaths()
    {
        QFETCH(std::string, folder);
        QFETCH(std::string, first);
        QFETCH(std::string, last);
        Rig rig(1);
        TuningController c(rig, rig);
        c.load(folder);
        QCOMPARE(c.waveFiles()[0], first);
        QCOMPARE(c.waveFiles()[1], folder + "/e.wav");
        QCOMPARE(c.waveFiles()[2], folder + "/c.wav");
        QCOMPARE(c.waveFiles()[3], last);
        QCOMPARE(c.currentString(), std::int16_t(0));
        QCOMPARE(c.playsLeft(), std::int16_t(0));
    }

    void loadSetsStopByTheBox_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("unchecked") << 0 << false;
        QTest::newRow("checked") << 1 << true;
        QTest::newRow("greyed") << 2 << true;
    }

    void loadSetsStopByTheBox()
    {
        QFETCH(int, box);
        QFETCH(bool, enabled);
        Rig rig(box);
        rig.stopEnabled = !enabled;
        TuningController c(rig, rig);
        c.load("/x");
        QCOMPARE(rig.stopEnabled, enabled);
        QVERIFY(rig.plays.empty()); // nothing sounds at load
    }
};

QTEST_APPLESS_MAIN(TestController)
#include "test_controller.moc"
