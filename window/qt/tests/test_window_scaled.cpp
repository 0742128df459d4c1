// The window on a scaled screen, as CTest makes it: through QT_SCALE_FACTOR,
// or an offscreen screen of a native device ratio, 1 included; either way
// TONEWICK_DEVICE_RATIO says which. Its size in device pixels, the diagram
// drawn sharp on those pixels, a lit dot, and every caption and label whole in
// its control, with the fonts and styles that desktops set, judged on the
// drawn pixels.
#include "CaptionPixels.h"
#include "ControlTable.h"
#include "FakeSoundPlayers.h"
#include "PictureFacts.h"
#include "WidgetTesting.h"
#include "frmTune.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace layout = tonewick::layout;
using layout::scaled;
using tonewick::testing::addDesktopRows;
using tonewick::testing::desktopFont;
using tonewick::testing::DesktopLook;
using tonewick::testing::nativeRatioUnavailable;

// A change to the window's surroundings, made or undone; empty when it can be
// made here, else why not.
using Change = std::function<QString(frmTune&, bool apply)>;
Q_DECLARE_METATYPE(Change)

namespace {

constexpr QRgb black = 0xFF000000;

QRect deviceRect(const layout::Control& c, int dpi)
{
    return {scaled(c.left, dpi), scaled(c.top, dpi), scaled(c.width, dpi), scaled(c.height, dpi)};
}

// The controls that show text.
QList<QWidget*> texts(const frmTune& w)
{
    QList<QWidget*> found;
    for (const layout::Control* c : layout::creationOrder)
        if (!c->caption.empty())
            found << w.findChild<QWidget*>(QString::fromLatin1(c->name.data()));
    return found;
}

bool isButton(const QWidget* control)
{
    return qobject_cast<const QPushButton*>(control) != nullptr;
}

// The font a control has before any is made smaller: the window's, or the
// labels' 12 pt bold.
QFont naturalFont(const frmTune& w, const QWidget* control)
{
    if (qobject_cast<const QLabel*>(control)) {
        QFont label = control->font();
        label.setPointSizeF(layout::labelFont.points);
        return label;
    }
    return w.font();
}

} // namespace

class TestWindowScaled : public QObject {
    Q_OBJECT

    tonewick::testing::SilentSoundPlayer sound;
    std::unique_ptr<frmTune> window;
    int dpi = layout::kBaseDpi;

    QImage shot() { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A window of the test's own, shown on a desktop's style and font, which
    // `look` keeps until the test ends; null where the test has been skipped
    // (the machine lacks them) or has failed.
    std::unique_ptr<frmTune> openOn(DesktopLook& look, const QString& style, const std::optional<QFont>& font)
    {
        if (const QString missing = look.use(style, font); !missing.isEmpty()) {
            QTest::qSkip(qPrintable(missing), __FILE__, __LINE__);
            return {};
        }
        auto w = std::make_unique<frmTune>(sound, "/nowhere");
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) {
            QTest::qFail("the window was never exposed", __FILE__, __LINE__);
            return {};
        }
        return w;
    }
    // Debian's desktop with no platform theme: Qt's Fusion, DejaVu Sans 9 pt.
    std::unique_ptr<frmTune> openOnPlainDebian(DesktopLook& look)
    {
        return openOn(look, QStringLiteral("Fusion"), QFont(QStringLiteral("DejaVu Sans"), 9));
    }

private slots:
    void initTestCase()
    {
        const qreal factor = qEnvironmentVariable("TONEWICK_DEVICE_RATIO", "1").toDouble();
        dpi = qRound(factor * layout::kBaseDpi);
        window = std::make_unique<frmTune>(sound, "/nowhere");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (const QString why = nativeRatioUnavailable(*window); !why.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(window->devicePixelRatioF(), factor);
    }
    void cleanupTestCase() { window.reset(); }

    void windowSize()
    {
        QCOMPARE(window->size(), QSize(layout::kClientWidth, layout::kClientHeight));
        QCOMPARE(shot().size(), QSize(scaled(layout::kClientWidth, dpi), scaled(layout::kClientHeight, dpi)));
    }

    void diagram()
    {
        const QImage all = shot();
        const QRect place = deviceRect(layout::imgFingerBoard, dpi);
        const QImage board = all.copy(place);
        const QString fault = picturefacts::enlargedBoardFault(board, dpi);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // At a whole multiple of its size, each of the design's black pixels
        // a square of that side.
        if (const int times = dpi / layout::kBaseDpi; dpi % layout::kBaseDpi == 0) {
            qsizetype blacks = 0;
            for (int y = 0; y < board.height(); ++y)
                for (int x = 0; x < board.width(); ++x)
                    blacks += board.pixel(x, y) == black;
            QCOMPARE(blacks, qsizetype(picturefacts::boardBlackPixels * times * times));
        }
        const int width = layout::lineWidth(dpi);
        // Each string line within its row: the rows of its label and dot.
        for (int i = 0; i < 4; ++i) {
            const QRect row = deviceRect(layout::maru[i], dpi);
            const int top = place.top() + scaled(picturefacts::boardLines[i].at, dpi);
            QVERIFY(top >= row.top() && top + width - 1 <= row.bottom());
            QVERIFY(top >= deviceRect(*layout::stringLabels[i], dpi).top());
            QVERIFY(top + width - 1 <= deviceRect(*layout::stringLabels[i], dpi).bottom());
        }
    }

    void litDot_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < 4; ++i)
            QTest::newRow(layout::stringButtons[i]->name.data()) << i;
    }
    void litDot()
    {
        QFETCH(int, index);
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(layout::stringButtons[index]->name.data()));
        QVERIFY(b);
        b->click();
        const QString fault = picturefacts::litDotFault(shot(), deviceRect(layout::maru[index], dpi),
                                                        window->palette().color(QPalette::Window).rgb());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        window->findChild<QAbstractButton*>(QStringLiteral("cmdStop"))->click();
    }

    // Each desktop's font and style: every caption and label whole, each
    // control in the desktop's face and no smaller than it must be, the window
    // its size and the diagram sharp.
    void desktops_data() { addDesktopRows(); }
    void desktops()
    {
        QFETCH(QString, style);
        QFETCH(QString, family);
        QFETCH(qreal, points);
        DesktopLook look;
        const auto opened = openOn(look, style, desktopFont(family, points));
        if (!opened)
            return;
        frmTune& w = *opened;

        const QImage all = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(all.size(), QSize(scaled(layout::kClientWidth, dpi), scaled(layout::kClientHeight, dpi)));
        const QString board = picturefacts::enlargedBoardFault(all.copy(deviceRect(layout::imgFingerBoard, dpi)), dpi);
        QVERIFY2(board.isEmpty(), qPrintable(board));

        for (QWidget* control : texts(w)) {
            const QString fault = captionpixels::textFault(control, isButton(control));
            QVERIFY2(fault.isEmpty(), qPrintable(control->objectName() + ": " + fault));
            // The desktop's face, or the labels' own; smaller only where the
            // full size would cut the text, and then just enough.
            const QFont natural = naturalFont(w, control);
            const QFont font = control->font();
            QCOMPARE(font.family(), natural.family());
            QCOMPARE(font.weight(), natural.weight());
            QVERIFY(font.pointSizeF() <= natural.pointSizeF());
            if (font.pointSizeF() == natural.pointSizeF())
                continue;
            qInfo("%s: %g pt instead of %g", qPrintable(control->objectName()), font.pointSizeF(),
                  natural.pointSizeF());
            QFont larger = font;
            larger.setPointSizeF(font.pointSizeF() + 0.5);
            control->setFont(larger);
            // The window measures glyphs that sit between pixels as touching
            // both: it may stop a pixel (at 96 dpi) early.
            const int slack = int(std::ceil(control->devicePixelRatioF()));
            QString cut = captionpixels::textFault(control, isButton(control), 2, slack);
            if (cut.isEmpty() && !isButton(control))
                cut = captionpixels::partPixelFault(control);
            control->setFont(font);
            QVERIFY2(!cut.isEmpty(),
                     qPrintable(QStringLiteral("%1 is whole at %2 pt as well")
                                    .arg(control->objectName())
                                    .arg(larger.pointSizeF())));
        }
    }

    // The window follows the desktop's font and style while it runs; a
    // caption that fits again takes its full size back.
    void desktopChangesWhileOpen()
    {
        DesktopLook look;
        const auto opened = openOnPlainDebian(look);
        if (!opened)
            return;
        frmTune& w = *opened;

        // The change reaches the windows through the event queue.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
        QTRY_COMPARE(w.font().pointSizeF(), 13.0);
        // "1st - A" fits its button at 9 pt, not at 13.
        QVERIFY(w.findChild<QWidget*>(QStringLiteral("cmd1stA"))->font().pointSizeF() < 13);
        QApplication::setStyle(QStringLiteral("Windows"));
        for (QWidget* control : texts(w)) {
            const QString fault = captionpixels::textFault(control, isButton(control));
            QVERIFY2(fault.isEmpty(), qPrintable(control->objectName() + ": " + fault));
        }

        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 6));
        QTRY_COMPARE(w.font().pointSizeF(), 6.0);
        for (QWidget* control : texts(w))
            if (qobject_cast<QAbstractButton*>(control))
                QCOMPARE(control->font().pointSizeF(), 6.0);
    }

    // Changes while the window is open that leave its labels too large, each
    // undone again: the labels whole throughout, smaller only while they must
    // be, and back at their full size afterwards.
    void labelsFollowAndComeBack_data()
    {
        QTest::addColumn<Change>("change");
        // Where the platform has a second screen of twice the ratio.
        QTest::newRow("moved to a screen of twice the scale") << Change([](frmTune& w, bool apply) -> QString {
            const QList<QScreen*> screens = QGuiApplication::screens();
            if (screens.size() < 2 || screens[1]->devicePixelRatio() != 2 * screens[0]->devicePixelRatio())
                return QStringLiteral("needs a second screen of twice the ratio");
            w.move((apply ? screens[1] : screens[0])->geometry().topLeft() + QPoint(100, 100));
            return {};
        });
        // A desktop font of wide letter spacing reaches the labels too: only
        // their face, size and weight are their own.
        QTest::newRow("a desktop font spaced wide") << Change([](frmTune&, bool apply) -> QString {
            QFont font(QStringLiteral("DejaVu Sans"), 9);
            if (apply)
                font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
            QApplication::setFont(font);
            return {};
        });
    }
    void labelsFollowAndComeBack()
    {
        QFETCH(Change, change);
        DesktopLook look;
        const auto opened = openOnPlainDebian(look);
        if (!opened)
            return;
        frmTune& w = *opened;
        QList<QLabel*> labels;
        for (const layout::Control* c : layout::stringLabels)
            labels << w.findChild<QLabel*>(QString::fromLatin1(c->name.data()));
        const qreal full = layout::labelFont.points;
        const auto smallest = [&] {
            qreal points = full;
            for (QLabel* label : labels)
                points = std::min(points, label->font().pointSizeF());
            return points;
        };
        const auto whole = [&] {
            for (QLabel* label : labels) {
                const QString fault = captionpixels::textFault(label, false);
                QVERIFY2(fault.isEmpty(), qPrintable(label->objectName() + ": " + fault));
            }
        };
        if (dpi != layout::kBaseDpi)
            QSKIP("from a screen where the labels have their full size");
        QCOMPARE(smallest(), full);
        if (QString missing = change(w, true); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        // Through the event queue, as the desktop's changes come.
        QTRY_VERIFY(smallest() < full);
        whole();
        change(w, false);
        QTRY_COMPARE(smallest(), full);
        for (QLabel* label : labels)
            QCOMPARE(label->font().pointSizeF(), full);
        whole();
    }

    // A desktop font sized in pixels, too large for the buttons: made smaller
    // all the same, in the same face.
    void desktopFontInPixels()
    {
        QFont pixels(QStringLiteral("DejaVu Sans"));
        pixels.setPixelSize(17);
        DesktopLook look;
        const auto opened = openOn(look, QStringLiteral("Fusion"), pixels);
        if (!opened)
            return;
        frmTune& w = *opened;
        QTRY_VERIFY(w.findChild<QWidget*>(QStringLiteral("cmd1stA"))->font().pointSizeF() > 0);
        for (QWidget* control : texts(w)) {
            const QString fault = captionpixels::textFault(control, isButton(control));
            QVERIFY2(fault.isEmpty(), qPrintable(control->objectName() + ": " + fault));
            QCOMPARE(control->font().family(), naturalFont(w, control).family());
        }
    }

    // The layout's own setting, Debian's default font at 96 dpi: only the
    // check box's caption is a little too wide for it.
    void onlyTheBoxShrinksAt96Dpi()
    {
        if (dpi != layout::kBaseDpi)
            QSKIP("at 96 dpi only");
        DesktopLook look;
        const auto opened = openOnPlainDebian(look);
        if (!opened)
            return;
        frmTune& w = *opened;
        for (QWidget* control : texts(w)) {
            const bool shrinks = control->objectName() == QLatin1String("chkRepeat");
            QCOMPARE(control->font().pointSizeF() < naturalFont(w, control).pointSizeF(), shrinks);
        }
    }
};

QTEST_MAIN(TestWindowScaled)
#include "test_window_scaled.moc"
