// The window in a title-bar frame of ours, as on a Wayland compositor that
// leaves title bars to the client, here on the offscreen platform (CTest: at
// native device ratios 1 and 2): the place of every control kept, the
// keyboard's walk through the close button, a drag on the bar handed to the
// compositor, a border that can be seen, no maximise or minimise call on the
// window reaching the top-level window, and the product's name whole on the
// bar in each desktop's font, judged on the drawn pixels.
#include "ControlTable.h"
#include "Product.h"
#include "FakeSoundPlayers.h"
#include "TitleBarFrame.h"
#include "WidgetTesting.h"
#include "frmTune.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The pixels that differ between two pictures of the same size, and their box.
QRect differing(const QImage& a, const QImage& b, QImage* mask)
{
    QRect box;
    *mask = QImage(a.size(), QImage::Format_Mono);
    mask->fill(0);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                box |= QRect(x, y, 1, 1);
                mask->setPixel(x, y, 1);
            }
    return box;
}

// The name as drawn on the bar: which pixels its ink covers, cut to their box
// (device pixels), and where that box lies on the bar.
struct Ink {
    QImage mask;
    QRect box;
};

// A bar's picture with the frame's title as given.
QImage barWith(tonewick::TitleBarFrame& frame, const QString& title)
{
    const QString before = frame.windowTitle();
    frame.setWindowTitle(title);
    QImage image = frame.titleBar()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    frame.setWindowTitle(before);
    return image;
}

Ink inkOnBar(tonewick::TitleBarFrame& frame)
{
    QImage mask;
    const QRect box = differing(barWith(frame, frame.windowTitle()), barWith(frame, QString()), &mask);
    return {mask.copy(box), box};
}

// The whole name in a font, drawn with no bound at the bar's height, as the
// bar lays a line out: left, and centred from top to bottom.
Ink inkWhole(const QString& name, const QFont& font, int barHeight, qreal ratio)
{
    const QSize size(4000, barHeight);
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, size.width(), barHeight - 1), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    QImage mask(image.size(), QImage::Format_Mono);
    mask.fill(0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                box |= QRect(x, y, 1, 1);
                mask.setPixel(x, y, 1);
            }
    return {mask.copy(box), box};
}

} // namespace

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
    Qt::WindowFlags flagsBefore;

    QWidget* child(const char* name) { return tonewick::testing::control(*window, QString::fromLatin1(name)); }
    bool showActive() { return tonewick::testing::showActive(*frame, *window); }
    static QString focusName() { return tonewick::testing::focusName(); }

    // What is wrong with the name on the bar, for a desktop font; empty when
    // it is whole, in that face, and as large as the bar lets it be.
    QString nameFault(const QFont& desktop)
    {
        QWidget* bar = frame->titleBar();
        const QString name = frame->windowTitle();
        const qreal ratio = bar->devicePixelRatioF();
        // Tall enough for the desktop's font.
        if (bar->height() < QFontMetrics(desktop).height())
            return QStringLiteral("the bar is %1 px high, the font %2")
                .arg(bar->height())
                .arg(QFontMetrics(desktop).height());
        const Ink drawn = inkOnBar(*frame);
        if (drawn.box.isEmpty())
            return QStringLiteral("no name drawn");
        const int buttonAt = int(std::floor(frame->closeButton()->x() * ratio));
        if (drawn.box.right() >= buttonAt)
            return QStringLiteral("the name reaches %1, the close button begins at %2")
                .arg(drawn.box.right())
                .arg(buttonAt);
        QFont bold = desktop;
        bold.setBold(true);
        for (qreal p = desktop.pointSizeF(); p >= 5; p -= 0.5) {
            QFont font = bold;
            font.setPointSizeF(p);
            if (inkWhole(name, font, bar->height(), ratio).mask != drawn.mask)
                continue;
            qInfo("%s, ratio %g: %g pt bold, the name %d px wide, the bar %d high", qPrintable(desktop.family()), ratio,
                  p, drawn.box.width(), bar->height());
            if (p == desktop.pointSizeF())
                return {};
            // Half a point larger would come as near the close button as the
            // name starts from the bar's edge, or nearer (a device pixel at 96
            // dpi of slack: the fit leans careful).
            font.setPointSizeF(p + 0.5);
            const int larger = inkWhole(name, font, bar->height(), ratio).box.width();
            const int room = buttonAt - 2 * drawn.box.left() + int(std::ceil(ratio));
            if (larger <= room)
                return QStringLiteral("%1 pt, where %2 pt would fit (%3 of %4 px)")
                    .arg(p)
                    .arg(p + 0.5)
                    .arg(larger)
                    .arg(room);
            return {};
        }
        return QStringLiteral("the name is not the whole name in bold %1 at any size up to %2 pt")
            .arg(desktop.family())
            .arg(desktop.pointSizeF());
    }

private slots:
private slots:
    void init()
    {
        window = std::make_unique<frmTune>(sound, "/nowhere");
        flagsBefore = window->windowFlags();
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

    // The product's name on the bar in the desktops' fonts: whole, in the
    // desktop's face, bold, and no smaller than the bar makes it; and again
    // after the desktop's font changes while it runs.
    void nameWhole_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<QString>("thenFamily"); // empty: no change
        QTest::addColumn<qreal>("thenPoints");
        QTest::newRow("DejaVu Sans 11") << "DejaVu Sans" << 11.0 << QString() << 0.0;
        QTest::newRow("Cantarell 11 (GNOME)") << "Cantarell" << 11.0 << QString() << 0.0;
        QTest::newRow("Noto Sans 10 (Plasma)") << "Noto Sans" << 10.0 << QString() << 0.0;
        QTest::newRow("Noto Sans 10, then DejaVu Sans 11") << "Noto Sans" << 10.0 << "DejaVu Sans" << 11.0;
        QTest::newRow("DejaVu Sans 11, then Noto Sans 10") << "DejaVu Sans" << 11.0 << "Noto Sans" << 10.0;
        QTest::newRow("DejaVu Sans 9, then Cantarell 16") << "DejaVu Sans" << 9.0 << "Cantarell" << 16.0;
    }
    void nameWhole()
    {
        QFETCH(QString, family);
        QFETCH(qreal, points);
        QFETCH(QString, thenFamily);
        QFETCH(qreal, thenPoints);
        for (const QString& f : {family, thenFamily})
            if (!f.isEmpty() && !QFontDatabase::families().contains(f))
                QSKIP(qPrintable(QStringLiteral("the font %1 is not installed").arg(f)));
        const tonewick::testing::DesktopLook look;
        const auto desktop = [](const QString& f, qreal p) {
            QFont font(f);
            font.setPointSizeF(p);
            QApplication::setFont(font);
            return font;
        };
        QFont natural = desktop(family, points);
        // The frame made anew, in the desktop's font.
        frame.reset();
        frame = std::make_unique<Frame>(*window);
        QVERIFY(showActive());
        if (!thenFamily.isEmpty()) {
            natural = desktop(thenFamily, thenPoints);
            QTRY_COMPARE(frame->titleBar()->font().family(), thenFamily);
        }
        const QString fault = nameFault(natural);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Moved to a screen of twice the ratio and back, the name whole on each,
    // in the desktops' fonts.
    void nameFollowsScreens_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::newRow("DejaVu Sans 11") << "DejaVu Sans" << 11.0;
        QTest::newRow("Cantarell 11 (GNOME)") << "Cantarell" << 11.0;
        QTest::newRow("Noto Sans 10 (Plasma)") << "Noto Sans" << 10.0;
    }
    void nameFollowsScreens()
    {
        QFETCH(QString, family);
        QFETCH(qreal, points);
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2 || screens[1]->devicePixelRatio() != 2 * screens[0]->devicePixelRatio())
            QSKIP("needs a second screen of twice the ratio");
        if (!QFontDatabase::families().contains(family))
            QSKIP(qPrintable(QStringLiteral("the font %1 is not installed").arg(family)));
        const QFont before = QApplication::font();
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        QFont desktop(family);
        desktop.setPointSizeF(points);
        QApplication::setFont(desktop);
        frame.reset();
        frame = std::make_unique<Frame>(*window);
        QVERIFY(showActive());
        if (const QString why = tonewick::testing::nativeRatioUnavailable(*frame); !why.isEmpty())
            QSKIP(qPrintable(why));
        for (QScreen* screen : {screens[0], screens[1], screens[0]}) {
            frame->move(screen->geometry().topLeft() + QPoint(100, 100));
            QTRY_COMPARE(frame->titleBar()->devicePixelRatioF(), screen->devicePixelRatio());
            const QString fault = nameFault(desktop);
            QVERIFY2(fault.isEmpty(), qPrintable(screen->name() + QStringLiteral(": ") + fault));
        }
    }

    // Off Wayland the window shows as it is, with no frame about it; a
    // frame it was in gives it back as it came, unable to maximise.
    void noFrameOffWayland()
    {
        frame.reset();
        QCOMPARE(window->parentWidget(), nullptr); // given back, not deleted
        QCOMPARE(window->windowFlags(), flagsBefore);
        QVERIFY(!tonewick::showOnDesktop(*window));
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), client);
    }
};

QTEST_MAIN(TestTitleBarFrame)
#include "test_title_bar_frame.moc"
