// The window on the offscreen platform, with the sound output replaced by a
// recorder: layout, keyboard handling, the binding to the controller, and what
// a screen reader is told.
#include "frmTune.h"
#include "FakeSoundPlayers.h"
#include "PictureFacts.h"
#include "Product.h"
#include "WidgetTesting.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#ifdef TONEWICK_QPA_ACCESSIBILITY
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

namespace {

// Each window in these tests is built on this folder and the expected paths are put together from
// it, so a play of the first string must be recorded as "/opt/tonewick/a.wav".
const std::string kFolder = "/opt/tonewick";

// What the accessibility bus would carry about the dots, as "show maru(1):
// 2nd string chosen": the event, the dot, and its name at that moment.
QStringList g_heard;

// Qt takes a plain function pointer as its update handler, so what is heard goes into g_heard,
// which the test empties before each step it checks.
void hear(QAccessibleEvent* event)
{
    // A click raises other events too, such as focus and state changes. Only these three kinds are
    // kept, so that a test can compare the whole list and its order.
    static const QMap<QAccessible::Event, QString> kinds{
        {QAccessible::ObjectShow, "show"}, {QAccessible::ObjectHide, "hide"}, {QAccessible::NameChanged, "name"}};
    QAccessibleInterface* iface = event->accessibleInterface();
    // The checks run from left to right: the interface must exist before its object is asked for,
    // and the object before its name is. The prefix leaves out the buttons and the window.
    if (!kinds.contains(event->type()) || !iface || !iface->object()
        || !iface->object()->objectName().startsWith(QStringLiteral("maru")))
        return;
    // The name is read while the event is being delivered. A dot hidden first and unnamed
    // afterwards therefore gives "hide maru(0): 1st string chosen" and then "name maru(0): ",
    // which is how the test tells the two orders apart.
    g_heard << QStringLiteral("%1 %2: %3")
                   .arg(kinds[event->type()], iface->object()->objectName(), iface->text(QAccessible::Name));
}

// Turns Qt's accessibility events on or off, as a screen reader's bridge does
// when it connects; false where the test cannot.
bool listen(bool on)
{
#ifdef TONEWICK_QPA_ACCESSIBILITY
    // A platform may have no accessibility bridge and give null here; the function then falls
    // through to the false at its end.
    if (QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        bridge->setActive(on);
        // The state is read back, so a switch that did not take effect counts as a failure.
        return QAccessible::isActive() == on;
    }
#endif
    // Without the platform headers the block above is left out, and nothing else uses the
    // argument.
    Q_UNUSED(on);
    return false;
}

} // namespace

// Every test function, and every row of a table, gets a new window on the same recorder. Most of
// them show and activate it first, since focus, visibility and key presses depend on an active
// window, then act as a user would and compare what was recorded or what the controls report.
class TestWindow : public QObject {
    Q_OBJECT

    tonewick::testing::RecordingSoundPlayer sound;
    // Declared after the recorder handed to its constructor, so at destruction the window goes
    // first.
    std::unique_ptr<frmTune> window;

    // The default type is enough for a place, a font or the visibility; a caller names a type
    // where it needs more, as for the timer's interval or the box's isChecked().
    template <typename T = QWidget> T* child(const QString& name)
    {
        return tonewick::testing::control<T>(*window, name);
    }
    bool showActive() { return tonewick::testing::showActive(*window, *window); }
    static QString focusName() { return tonewick::testing::focusName(); }

    // Tests compare the whole list, so a play too many or out of order fails just as a missing one
    // does.
    QStringList played() const
    {
        QStringList paths;
        for (const std::string& path : sound.played)
            paths << QString::fromStdString(path);
        return paths;
    }

private slots:
    // QTest calls this before each row of a table as well, so a box cleared or a string chosen in
    // one row does not carry over to the next.
    void init()
    {
        // The recorder outlives the windows. It is emptied before the new one is made, so that a
        // sound played during construction would still show up in startState.
        sound.played.clear();
        window = std::make_unique<frmTune>(sound, kFolder);
    }
    // Called after a failed check too, so no window is left with its timer running into the next
    // test.
    void cleanup() { window.reset(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        // The caption may be left out for the dots and the fingerboard, which are then expected to
        // have an empty text.
        auto row = [](const char* name, QRect place, const char* caption = "") {
            QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(caption);
        };
        // Places are left, top, width and height within the window. Stop ends at 128 + 89 = 217
        // across and 144 + 25 = 169 down, inside the 232 by 178 that theWindow checks.
        row("cmdStop", {128, 144, 89, 25}, "Stop");
        row("chkRepeat", {8, 144, 89, 17}, "Repeat Play");
        row("cmd4thG", {176, 112, 49, 25}, "4th - G");
        row("cmd3rdC", {120, 112, 49, 25}, "3rd - C");
        row("cmd2ndE", {64, 112, 49, 25}, "2nd - E");
        row("cmd1stA", {8, 112, 49, 25}, "1st - A");
        // A dot has the same top as the label of its string, whose number is one more than the
        // dot's index: maru(3) and lbl4th are both at 80, and each string before is 24 higher.
        row("maru(3)", {48, 80, 17, 17});
        row("maru(2)", {48, 56, 17, 17});
        row("maru(1)", {48, 32, 17, 17});
        row("maru(0)", {48, 8, 17, 17});
        row("lbl4th", {8, 80, 33, 17}, "4th");
        row("lbl3rd", {8, 56, 33, 17}, "3rd");
        row("lbl2nd", {8, 32, 33, 17}, "2nd");
        row("lbl1st", {8, 8, 33, 17}, "1st");
        row("imgFingerBoard", {72, 8, 145, 93});
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        window->show();
        QWidget* w = child(name);
        // geometry() counts from the parent, so the places in the table hold only for direct
        // children of the window.
        QCOMPARE(w->parentWidget(), window.get());
        QCOMPARE(w->geometry(), place);
        // Reading the property serves buttons, box and labels without a cast. A widget that has no
        // such property gives an invalid QVariant, which becomes an empty string and so matches a
        // row without a caption.
        QCOMPARE(w->property("text").toString(), caption);
    }

    void theWindow()
    {
        window->show();
        QCOMPARE(window->windowTitle(), QStringLiteral(TONEWICK_PRODUCT_NAME));
        QCOMPARE(window->size(), QSize(232, 178));
        // With the minimum and the maximum both equal to the size, the window cannot be resized.
        QCOMPARE(window->minimumSize(), QSize(232, 178));
        QCOMPARE(window->maximumSize(), QSize(232, 178));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // The labels have a font of their own; the other controls keep the
        // desktop's face, the box a little smaller where its caption would
        // be cut (window_scaled_* check that on the pixels).
        QCOMPARE(child("cmdStop")->font(), QApplication::font(child("cmdStop")));
        QCOMPARE(child("chkRepeat")->font().family(), QApplication::font(child("chkRepeat")).family());
        QVERIFY(child("chkRepeat")->font().pointSizeF() <= QApplication::font(child("chkRepeat")).pointSizeF());
        // Nothing is asked at close.
        QVERIFY(window->close());
    }

    void labelFont_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"lbl1st", "lbl2nd", "lbl3rd", "lbl4th"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void labelFont()
    {
        QFETCH(QString, name);
        auto* label = child<QLabel>(name);
        const QFont font = label->font();
        // font() tells what was asked for, whether or not that face is installed, so this holds on
        // a machine without it. QFontInfo, further down, tells about the face really used.
        QCOMPARE(font.families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(font.pointSize(), 12);
        QCOMPARE(font.weight(), QFont::Bold);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
        // Whatever face stands in for it is bold too.
        QVERIFY(QFontInfo(font).bold());
        QVERIFY(label->alignment() & Qt::AlignHCenter);
    }

    void startState()
    {
        auto* timer = child<QTimer>("timRepeat");
        // The timer runs from construction on; the window has not been shown yet.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        // The first wait is three seconds. Once a string is chosen the interval is 2000, as
        // stringButton checks.
        QCOMPARE(timer->interval(), 3000);
        QVERIFY(!timer->isSingleShot());

        QVERIFY(showActive());
        QVERIFY(child<QCheckBox>("chkRepeat")->isChecked());
        QVERIFY(child("cmdStop")->isEnabled());
        QCOMPARE(focusName(), QStringLiteral("cmdStop"));
        // isVisible() is false for every child of a hidden window, so this says something about
        // the dots only after showActive().
        for (int i = 0; i < 4; ++i)
            QVERIFY(!child(QStringLiteral("maru(%1)").arg(i))->isVisible());
        QVERIFY(sound.played.empty());
    }

    // The first timeout with no string chosen plays the first string's sound once, lights no dot
    // and stops the timer.
    void startupTick()
    {
        auto* timer = child<QTimer>("timRepeat");
        // Emits the timer's signal by name, which runs the connected slots at once instead of
        // after three seconds.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(played(), QStringList{QString::fromStdString(kFolder + "/a.wav")});
        // The window is not shown in this test, so isVisible() would be false whatever the dot's
        // state; isVisibleTo() asks whether it would show along with the window.
        QVERIFY(!child("maru(0)")->isVisibleTo(window.get()));
        QVERIFY(!timer->isActive());
    }

    void tabOrder_data()
    {
        QTest::addColumn<bool>("boxChecked");
        QTest::addColumn<QStringList>("walk");
        // A walk names the starting control first and comes back to it at the end: seven names for
        // six presses of Tab, which proves the ring is closed.
        QTest::newRow("box checked") << true << QStringList{"cmdStop", "cmd1stA",   "cmd2ndE", "cmd3rdC",
                                                            "cmd4thG", "chkRepeat", "cmdStop"};
        QTest::newRow("box cleared, Stop skipped")
            << false << QStringList{"chkRepeat", "cmd1stA", "cmd2ndE", "cmd3rdC", "cmd4thG", "chkRepeat"};
    }
    void tabOrder()
    {
        QFETCH(bool, boxChecked);
        QFETCH(QStringList, walk);
        QVERIFY(showActive());
        // The click clears the box and also gives it the focus, which is why the second walk
        // starts at chkRepeat.
        if (!boxChecked)
            QTest::mouseClick(child("chkRepeat"), Qt::LeftButton);
        QCOMPARE(focusName(), walk.first());
        for (qsizetype i = 1; i < walk.size(); ++i) {
            // Sent to the native window, not to a widget, so that the key takes the usual way
            // through Qt to whatever has the focus.
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QCOMPARE(focusName(), walk[i]);
        }
    }

    void keys_data()
    {
        QTest::addColumn<bool>("boxChecked");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // Key and modifiers travel as int and are cast back in keys().
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("stopClicks");
        QTest::addColumn<QStringList>("plays");
        QTest::addColumn<bool>("boxAfter");
        const QString c = QString::fromStdString(kFolder + "/c.wav");
        const QString a = QString::fromStdString(kFolder + "/a.wav");
        const int none = Qt::NoModifier;
        // The keypad's Enter is a key of its own, Key_Enter, and arrives with this modifier, so it
        // needs a row beside Return.
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("Return on Stop") << true << "cmdStop" << int(Qt::Key_Return) << none << 1 << QStringList{}
                                        << true;
        QTest::newRow("keypad Enter on Stop")
            << true << "cmdStop" << int(Qt::Key_Enter) << keypad << 1 << QStringList{} << true;
        // A check box does not act on Return itself. The key ends in one click of Stop, and the
        // box stays checked.
        QTest::newRow("Return on box goes to Stop")
            << true << "chkRepeat" << int(Qt::Key_Return) << none << 1 << QStringList{} << true;
        // A string button with the focus takes Return for itself: its sound is played and Stop
        // gets no click.
        QTest::newRow("Return on a string button")
            << true << "cmd3rdC" << int(Qt::Key_Return) << none << 0 << QStringList{c} << true;
        // Clearing the box disables Stop, so Return has nothing to click and the count stays 0.
        QTest::newRow("Return, box cleared")
            << false << "chkRepeat" << int(Qt::Key_Return) << none << 0 << QStringList{} << false;
        QTest::newRow("Space on a string button")
            << true << "cmd1stA" << int(Qt::Key_Space) << none << 0 << QStringList{a} << true;
        QTest::newRow("Space on Stop") << true << "cmdStop" << int(Qt::Key_Space) << none << 1 << QStringList{} << true;
        // Space toggles the box, so the one that began checked ends cleared.
        QTest::newRow("Space on box") << true << "chkRepeat" << int(Qt::Key_Space) << none << 0 << QStringList{}
                                      << false;
        QTest::newRow("Escape") << true << "cmdStop" << int(Qt::Key_Escape) << none << 0 << QStringList{} << true;
    }
    void keys()
    {
        QFETCH(bool, boxChecked);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, stopClicks);
        QFETCH(QStringList, plays);
        QFETCH(bool, boxAfter);
        QVERIFY(showActive());
        auto* box = child<QCheckBox>("chkRepeat");
        if (!boxChecked)
            QTest::mouseClick(box, Qt::LeftButton);
        child(focus)->setFocus();
        // Makes sure the focus has moved; otherwise the key would test another control than the
        // row names.
        QCOMPARE(focusName(), focus);
        // The spy is set up after the box and the focus are prepared, so it counts only clicks
        // caused by the key.
        QSignalSpy stop(child<QPushButton>("cmdStop"), &QPushButton::clicked);

        QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(stop.count(), stopClicks);
        QCOMPARE(played(), plays);
        QCOMPARE(box->isChecked(), boxAfter);
        QVERIFY(window->isVisible());
    }

    void stopFollowsBox()
    {
        QVERIFY(showActive());
        auto* box = child<QCheckBox>("chkRepeat");
        QTest::mouseClick(box, Qt::LeftButton);
        // Checked first, so that a click that missed the box is not mistaken for a Stop that fails
        // to follow it.
        QVERIFY(!box->isChecked());
        QVERIFY(!child("cmdStop")->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(child("cmdStop")->isEnabled());
    }

    void accessibleControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("spoken");
        auto row = [](const char* name, QAccessible::Role role, const char* spoken) {
            QTest::newRow(name) << QString::fromLatin1(name) << int(role) << QString::fromUtf8(spoken);
        };
        row("cmdStop", QAccessible::Button, "Stop");
        row("cmd1stA", QAccessible::Button, "1st - A");
        row("cmd2ndE", QAccessible::Button, "2nd - E");
        row("cmd3rdC", QAccessible::Button, "3rd - C");
        row("cmd4thG", QAccessible::Button, "4th - G");
        row("chkRepeat", QAccessible::CheckBox, "Repeat Play");
        row("lbl1st", QAccessible::StaticText, "1st");
        row("imgFingerBoard", QAccessible::Graphic, "Fingerboard");
        // Dark dots say nothing.
        row("maru(0)", QAccessible::StaticText, "");
        row("maru(3)", QAccessible::StaticText, "");
    }
    void accessibleControls()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, spoken);
        QVERIFY(showActive());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child(name));
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), spoken);
        // Dots are dark at the start and must be reported as invisible; for every other row the
        // right side is false, so those controls must be reported as visible.
        QCOMPARE(iface->state().invisible, name.startsWith("maru"));
    }

    void accessibleDetails()
    {
        QVERIFY(showActive());
        auto* box = child<QCheckBox>("chkRepeat");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY(iface->state().checkable);
        QVERIFY(iface->state().checked);
        QTest::mouseClick(box, Qt::LeftButton);
        // state() is worked out anew at each call, so the same interface shows the change made by
        // the click.
        QVERIFY(!iface->state().checked);
        QVERIFY(QAccessible::queryAccessibleInterface(child("cmdStop"))->state().disabled);

        const QString about = QAccessible::queryAccessibleInterface(child("imgFingerBoard"))
                                  ->text(QAccessible::Description);
        QVERIFY2(about.contains("four strings"), qPrintable(about));
    }

    // Each row chooses one string and then another; the lit dot alone is
    // named, and the events carry its name as it appears and goes.
    void chosenStringIsSpoken_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::newRow("1st, then 2nd") << 0 << 1;
        QTest::newRow("2nd, then 3rd") << 1 << 2;
        QTest::newRow("3rd, then 4th") << 2 << 3;
        QTest::newRow("4th, then 1st") << 3 << 0;
        // One dot goes through all four events here: maru(2) is hidden and unnamed, then named and
        // shown again.
        QTest::newRow("the same again") << 2 << 2;
    }
    void chosenStringIsSpoken()
    {
        QFETCH(int, first);
        QFETCH(int, then);
        // One index serves both lists and the dots: 2 stands for cmd3rdC, "3rd string chosen" and
        // maru(2).
        static const QStringList buttons{"cmd1stA", "cmd2ndE", "cmd3rdC", "cmd4thG"};
        static const QStringList chosen{"1st string chosen", "2nd string chosen", "3rd string chosen",
                                        "4th string chosen"};
        // Builds a line in the format hear() writes; the two must be changed together.
        auto event = [](const char* what, int i, const QString& name) {
            return QStringLiteral("%1 maru(%2): %3").arg(QLatin1String(what)).arg(i).arg(name);
        };
        // Each dot as "shown: its name" or "hidden: its name".
        auto dots = [this] {
            QStringList seen;
            for (int i = 0; i < 4; ++i) {
                QAccessibleInterface* dot = QAccessible::queryAccessibleInterface(
                    child(QStringLiteral("maru(%1)").arg(i)));
                seen << (dot->state().invisible ? "hidden: " : "shown: ") + dot->text(QAccessible::Name);
            }
            return seen;
        };
        // An index that matches no dot, such as the -1 used after Stop, gives four hidden dots
        // without names.
        auto onlyLit = [&](int lit) {
            QStringList seen;
            for (int i = 0; i < 4; ++i)
                seen << (i == lit ? "shown: " + chosen[i] : QStringLiteral("hidden: "));
            return seen;
        };
        QVERIFY(showActive());
        // Turned on only once the window is up, so that showing it adds no events to the list.
        if (!listen(true))
            QSKIP("Qt's accessibility events cannot be turned on here (Qt's platform headers are missing)");
        QAccessible::installUpdateHandler(hear);
        // The handler is global to Qt, and a failed QCOMPARE returns from the function early. The
        // guard takes the handler away on that path too, so later tests run without it.
        auto restore = qScopeGuard([] {
            QAccessible::installUpdateHandler(nullptr);
            listen(false);
        });

        // The first choice's Stop puts out a dot that was never lit: unheard.
        g_heard.clear();
        QTest::mouseClick(child(buttons[first]), Qt::LeftButton);
        // The name comes before the show, so whoever reacts to the dot's appearing can already
        // read it. The extra brackets keep the macro from splitting the list at its commas.
        QCOMPARE(g_heard, (QStringList{event("name", first, chosen[first]), event("show", first, chosen[first])}));
        QCOMPARE(dots(), onlyLit(first));
        g_heard.clear();
        QTest::mouseClick(child(buttons[then]), Qt::LeftButton);
        // Gone, then unnamed; named, then shown.
        QCOMPARE(g_heard,
                 (QStringList{event("hide", first, chosen[first]), event("name", first, ""),
                              event("name", then, chosen[then]), event("show", then, chosen[then])}));
        QCOMPARE(dots(), onlyLit(then));

        // Stop puts the name away.
        g_heard.clear();
        QTest::mouseClick(child("cmdStop"), Qt::LeftButton);
        QCOMPARE(g_heard, (QStringList{event("hide", then, chosen[then]), event("name", then, "")}));
        QCOMPARE(dots(), onlyLit(-1));
    }

    void stringButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        QTest::newRow("1st") << "cmd1stA" << 0 << "/a.wav";
        QTest::newRow("2nd") << "cmd2ndE" << 1 << "/e.wav";
        QTest::newRow("3rd") << "cmd3rdC" << 2 << "/c.wav";
        QTest::newRow("4th") << "cmd4thG" << 3 << "/g.wav";
    }
    void stringButton()
    {
        QFETCH(QString, button);
        QFETCH(int, index);
        QFETCH(QString, file);
        QVERIFY(showActive());
        QTest::mouseClick(child(button), Qt::LeftButton);

        // One click gives one play straight away; the repeats wait for the timer.
        QCOMPARE(played(), QStringList{QString::fromStdString(kFolder) + file});
        auto* timer = child<QTimer>("timRepeat");
        QVERIFY(timer->isActive()); // nine more plays to come
        QCOMPARE(timer->interval(), 2000);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(child(QStringLiteral("maru(%1)").arg(i))->isVisible(), i == index);

        // A filled red circle inscribed in its square: pure red at the centre
        // and just inside the middle of each edge (the edge pixels themselves
        // are smoothed), not at the square's corners.
        const QImage shot = window->grab().toImage();
        // Widget places are in logical pixels, the grabbed image in device pixels. The centre of
        // maru(0), (56, 16), is pixel (84, 24) of the image at a ratio of 1.5.
        const qreal dpr = shot.devicePixelRatio();
        auto pixel = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) * dpr); };
        const QColor red(255, 0, 0);
        const QRect dot = child(QStringLiteral("maru(%1)").arg(index))->geometry();
        const QPoint mid = dot.center();
        QCOMPARE(pixel(mid.x(), mid.y()), red);
        QCOMPARE(pixel(dot.left() + 1, mid.y()), red);
        // QRect's right() is the last column inside it, 48 + 17 - 1 = 64 for a dot, so this looks
        // at column 63; bottom() works the same way.
        QCOMPARE(pixel(dot.right() - 1, mid.y()), red);
        QCOMPARE(pixel(mid.x(), dot.top() + 1), red);
        QCOMPARE(pixel(mid.x(), dot.bottom() - 1), red);
        QVERIFY(pixel(dot.left(), dot.top()) != red);
        QVERIFY(pixel(dot.right(), dot.top()) != red);
        QVERIFY(pixel(dot.left(), dot.bottom()) != red);
        QVERIFY(pixel(dot.right(), dot.bottom()) != red);
        // No outline: its edge fades from red straight into the window.
        const QString rim = picturefacts::dotRimFault(shot.copy(QRect(dot.topLeft() * dpr, dot.size() * dpr)),
                                                      red.rgb(), window->palette().color(QPalette::Window).rgb());
        QVERIFY2(rim.isEmpty(), qPrintable(rim));
        // The next string's dot, going round from the 4th to the 1st: (3 + 1) % 4 = 0.
        const QPoint unlit = child(QStringLiteral("maru(%1)").arg((index + 1) % 4))->geometry().center();
        QVERIFY(pixel(unlit.x(), unlit.y()) != red);

        QTest::mouseClick(child("cmdStop"), Qt::LeftButton);
        QVERIFY(!child(QStringLiteral("maru(%1)").arg(index))->isVisible());
        QVERIFY(!timer->isActive());
    }
};

// Widgets need the QApplication this macro creates. The class is declared in a .cpp file, so its
// moc output has to be included after it.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
