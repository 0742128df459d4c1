// The window in a title-bar frame of ours, as on a Wayland compositor that
// leaves title bars to the client, here on the offscreen platform: the place
// of every control kept, the keyboard's walk through the close button, and no
// maximise or minimise call on the window reaching the top-level window.
#include "Product.h"
#include "SilentSoundPlayer.h"
#include "TitleBarFrame.h"
#include "frmTune.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

using Request = std::function<void(frmTune&, tonewick::TitleBarFrame&)>;
Q_DECLARE_METATYPE(Request)

class TestTitleBarFrame : public QObject {
    Q_OBJECT

    tonewick::testing::SilentSoundPlayer sound;
    std::unique_ptr<frmTune> window;
    std::unique_ptr<tonewick::TitleBarFrame> frame;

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
        frame = std::make_unique<tonewick::TitleBarFrame>(*window);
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
        // Below the bar and within a 1-px border, at its own size.
        const int bar = frame->titleBar()->height();
        QVERIFY(bar >= 24);
        QCOMPARE(window->geometry(), QRect(1, 1 + bar, 232, 178));
        QCOMPARE(frame->minimumSize(), QSize(234, bar + 180));
        QCOMPARE(frame->maximumSize(), frame->minimumSize());
        QCOMPARE(child("cmdStop")->geometry(), QRect(128, 144, 89, 25));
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
        QTest::newRow("double click on the bar") << Request([](frmTune&, tonewick::TitleBarFrame& f) {
            QTest::mouseDClick(f.titleBar(), Qt::LeftButton, {}, QPoint(40, 10));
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
        QCOMPARE(window->size(), QSize(232, 178));
        QVERIFY(frame->isVisible());
    }

    // Off Wayland the window shows as it is, with no frame about it.
    void noFrameOffWayland()
    {
        frame.reset();
        QCOMPARE(window->parentWidget(), nullptr); // given back, not deleted
        QVERIFY(!tonewick::showOnDesktop(*window));
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), QSize(232, 178));
    }
};

QTEST_MAIN(TestTitleBarFrame)
#include "test_title_bar_frame.moc"
