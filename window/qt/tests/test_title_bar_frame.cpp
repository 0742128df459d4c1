// The window in a title-bar frame of ours, as on a Wayland compositor that
// leaves title bars to the client, here on the offscreen platform: the place
// of every control kept, the keyboard's walk through the close button, a drag
// on the bar handed to the compositor, a border that can be seen, and no
// maximise or minimise call on the window reaching the top-level window.
#include "ControlTable.h"
#include "Product.h"
#include "SilentSoundPlayer.h"
#include "TitleBarFrame.h"
#include "frmTune.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

namespace layout = tonewick::layout;
using tonewick::TitleBarFrame;

using Request = std::function<void(frmTune&, TitleBarFrame&)>;
Q_DECLARE_METATYPE(Request)
using Where = std::function<QPoint(TitleBarFrame&)>;
Q_DECLARE_METATYPE(Where)

namespace {

// The frame, counting the moves it hands to the window system: the offscreen
// platform has none to make.
class Frame : public TitleBarFrame {
public:
    using TitleBarFrame::TitleBarFrame;
    int moves = 0;

    bool startMove() override
    {
        ++moves;
        return TitleBarFrame::startMove();
    }
};

const QSize client(layout::kClientWidth, layout::kClientHeight);

QRect placeOf(const layout::Control& c)
{
    return QRect(c.left, c.top, c.width, c.height);
}

QRect barOf(TitleBarFrame& f)
{
    return f.titleBar()->geometry();
}

// How far apart two colours look, on a scale of 0 to 255.
int apart(QColor a, QColor b)
{
    return std::abs(qGray(a.rgb()) - qGray(b.rgb()));
}

} // namespace

class TestTitleBarFrame : public QObject {
    Q_OBJECT

    tonewick::testing::SilentSoundPlayer sound;
    std::unique_ptr<frmTune> window;
    std::unique_ptr<Frame> frame;

    QWidget* child(const char* name) { return window->findChild<QWidget*>(QString::fromLatin1(name)); }

    bool showActive()
    {
        frame->show();
        if (!QTest::qWaitForWindowActive(frame.get()))
            return false;
        window->findChild<QTimer*>(QStringLiteral("timRepeat"))->stop();
        return true;
    }

    static QString focusName()
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }

private slots:
    void init()
    {
        window = std::make_unique<frmTune>(sound, "/nowhere");
        frame = std::make_unique<Frame>(*window);
    }
    void cleanup()
    {
        frame.reset();
        window.reset();
    }

    void theFrame()
    {
        QVERIFY(showActive());
        QVERIFY(frame->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(frame->windowTitle(), QStringLiteral(TONEWICK_PRODUCT_NAME));
        QCOMPARE(window->parentWidget(), frame.get());
        QVERIFY(!window->isWindow());
        // Below the bar and within the border, at its own size.
        const int bar = frame->titleBar()->height();
        const int border = TitleBarFrame::kBorder;
        QVERIFY(bar >= TitleBarFrame::kLeastBarHeight);
        QCOMPARE(window->geometry(), QRect(QPoint(border, border + bar), client));
        QCOMPARE(frame->minimumSize(), client + QSize(2 * border, bar + 2 * border));
        QCOMPARE(frame->maximumSize(), frame->minimumSize());
        QCOMPARE(child("cmdStop")->geometry(), placeOf(layout::cmdStop));
        // One button on the bar, which a screen reader reads as Close.
        const auto buttons = frame->titleBar()->findChildren<QAbstractButton*>();
        QCOMPARE(buttons.size(), 1);
        QAccessibleInterface* close = QAccessible::queryAccessibleInterface(buttons.first());
        QCOMPARE(close->role(), QAccessible::Button);
        QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Close"));
        QCOMPARE(focusName(), QStringLiteral("cmdStop"));
    }

    void tabWalksThroughClose()
    {
        QVERIFY(showActive());
        const QStringList walk{"cmdStop", "cmd1stA",   "cmd2ndE",     "cmd3rdC",
                               "cmd4thG", "chkRepeat", "closeButton", "cmdStop"};
        QCOMPARE(focusName(), walk.first());
        for (qsizetype i = 1; i < walk.size(); ++i) {
            QTest::keyClick(frame->windowHandle(), Qt::Key_Tab);
            QCOMPARE(focusName(), walk[i]);
        }
    }

    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("stopClicks");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Return on the box goes to Stop") << "chkRepeat" << int(Qt::Key_Return) << 1 << false;
        QTest::newRow("Escape leaves it open") << "cmdStop" << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Return on Close") << "closeButton" << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Space on Close") << "closeButton" << int(Qt::Key_Space) << 0 << true;
    }
    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, stopClicks);
        QFETCH(bool, closed);
        QVERIFY(showActive());
        frame->findChild<QWidget*>(focus)->setFocus();
        QCOMPARE(focusName(), focus);
        QSignalSpy stop(static_cast<QPushButton*>(child("cmdStop")), &QPushButton::clicked);
        QTest::keyClick(frame->windowHandle(), Qt::Key(key));
        QCOMPARE(stop.count(), stopClicks);
        QCOMPARE(frame->isVisible(), !closed);
    }

    // Calls that would maximise or minimise a top-level window: on the
    // window, a child now, none reaches a QWindow, so nothing goes to the
    // compositor; the bar's double click asks for nothing.
    void stateRequestsGoNowhere_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("showMaximized") << Request([](frmTune& w, auto&) { w.showMaximized(); });
        QTest::newRow("setWindowState") << Request([](frmTune& w, auto&) { w.setWindowState(Qt::WindowMaximized); });
        QTest::newRow("showFullScreen") << Request([](frmTune& w, auto&) { w.showFullScreen(); });
        QTest::newRow("showMinimized") << Request([](frmTune& w, auto&) { w.showMinimized(); });
        QTest::newRow("double click on the bar") << Request([](frmTune&, TitleBarFrame& f) {
            QTest::mouseDClick(f.titleBar(), Qt::LeftButton, {}, f.titleBar()->rect().center());
        });
    }
    void stateRequestsGoNowhere()
    {
        QFETCH(Request, request);
        QVERIFY(showActive());
        const QSize size = frame->size();
        request(*window, *frame);
        QCoreApplication::processEvents();
        for (QWindow* w : QGuiApplication::allWindows())
            QCOMPARE(w->windowStates(), Qt::WindowNoState);
        QCOMPARE(frame->size(), size);
        QCOMPARE(window->size(), client);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->moves, 0);
    }

    // A press on the bar, through the window as the pointer gives it, hands
    // the window to the compositor to move; elsewhere it does not.
    void dragOnTheBar_data()
    {
        QTest::addColumn<Where>("where");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("moves");
        QTest::newRow("on the name") << Where([](TitleBarFrame& f) { return barOf(f).topLeft() + QPoint(12, 8); })
                                     << Qt::LeftButton << 1;
        QTest::newRow("on the bar past the name")
            << Where([](TitleBarFrame& f) { return QPoint(barOf(f).center().x(), barOf(f).bottom() - 2); })
            << Qt::LeftButton << 1;
        QTest::newRow("right button") << Where([](TitleBarFrame& f) { return barOf(f).center(); }) << Qt::RightButton
                                      << 0;
        QTest::newRow("on Close") << Where([](TitleBarFrame& f) {
            return f.closeButton()->mapTo(&f, f.closeButton()->rect().center());
        }) << Qt::LeftButton << 0;
        QTest::newRow("on the window") << Where([](TitleBarFrame& f) {
            return f.titleBar()->geometry().bottomLeft() + QPoint(layout::kClientWidth / 2, 4);
        }) << Qt::LeftButton << 0;
    }
    void dragOnTheBar()
    {
        QFETCH(Where, where);
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, moves);
        QVERIFY(showActive());
        const QPoint at = where(*frame);
        QTest::mousePress(frame->windowHandle(), button, {}, at);
        QTest::mouseRelease(frame->windowHandle(), button, {}, at);
        QCOMPARE(frame->moves, moves);
    }

    // The border stands apart from the window's face and from the bar's, in
    // the frame as it is drawn, all the way round.
    void borderSeen()
    {
        QVERIFY(showActive());
        const QImage drawn = frame->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        const QColor face = frame->palette().color(QPalette::Window);
        const QColor bar = frame->titleBar()->grab().toImage().pixelColor(QPoint(2, 2) * ratio);
        const int edge = TitleBarFrame::kBorder * ratio;
        const QRect inner = drawn.rect().adjusted(edge, edge, -edge, -edge);
        // Light grey on white, as Fusion's own frames are drawn, and more.
        constexpr int seen = 40;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                if (inner.contains(x, y))
                    continue;
                const QColor line = drawn.pixelColor(x, y);
                QVERIFY2(apart(line, face) >= seen && apart(line, bar) >= seen,
                         qPrintable(QStringLiteral("border at (%1, %2): %3 on a face of %4 and a bar of %5")
                                        .arg(x)
                                        .arg(y)
                                        .arg(line.name(), face.name(), bar.name())));
            }
    }

    // Off Wayland the window shows as it is, with no frame about it.
    void noFrameOffWayland()
    {
        frame.reset();
        QCOMPARE(window->parentWidget(), nullptr); // given back, not deleted
        QVERIFY(!tonewick::showOnDesktop(*window));
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), client);
    }
};

QTEST_MAIN(TestTitleBarFrame)
#include "test_title_bar_frame.moc"
