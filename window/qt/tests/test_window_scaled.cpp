// The window on a scaled screen (QT_SCALE_FACTOR, set by CTest): its size in
// device pixels, the diagram drawn sharp on those pixels, a lit dot, and every
// caption whole in its control, with the default font and with the 11 pt
// font that desktops set.
#include "ControlTable.h"
#include "SilentSoundPlayer.h"
#include "PictureFacts.h"
#include "frmTune.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

namespace layout = tonewick::layout;
using layout::scaled;

namespace {

constexpr QRgb black = 0xFF000000;

QRect deviceRect(const layout::Control& c, int dpi)
{
    return {scaled(c.left, dpi), scaled(c.top, dpi), scaled(c.width, dpi), scaled(c.height, dpi)};
}

} // namespace

class TestWindowScaled : public QObject {
    Q_OBJECT

    tonewick::testing::SilentSoundPlayer sound;
    std::unique_ptr<frmTune> window;
    int dpi = layout::kBaseDpi;

    QImage shot() { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

private slots:
    void initTestCase()
    {
        const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
        dpi = qRound(factor * layout::kBaseDpi);
        window = std::make_unique<frmTune>(sound, "/nowhere");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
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
        if (dpi == 2 * layout::kBaseDpi) {
            qsizetype blacks = 0;
            for (int y = 0; y < board.height(); ++y)
                for (int x = 0; x < board.width(); ++x)
                    blacks += board.pixel(x, y) == black;
            QCOMPARE(blacks, qsizetype(3200));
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

    void captionsWhole_data()
    {
        QTest::addColumn<int>("points"); // 0: the platform's default font
        QTest::newRow("default font") << 0;
        QTest::newRow("11 pt") << 11;
    }
    void captionsWhole()
    {
        QFETCH(int, points);
        QFont font = QApplication::font();
        if (points)
            font.setPointSize(points);
        const QFont before = QApplication::font();
        QApplication::setFont(font);
        frmTune w(sound, "/nowhere");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::setFont(before);

        for (const layout::Control* c : layout::creationOrder) {
            auto* control = w.findChild<QWidget*>(QString::fromLatin1(c->name.data()));
            QVERIFY(control);
            const QFontMetrics metrics(control->font(), control);
            QRect room;
            int align = Qt::AlignCenter;
            if (auto* b = qobject_cast<QAbstractButton*>(control)) {
                QStyleOptionButton option;
                option.initFrom(b);
                option.text = b->text();
                const bool box = qobject_cast<QCheckBox*>(b) != nullptr;
                room = b->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents,
                                                  &option, b);
                align = box ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
                // Another face only where the default one could not fit.
                QCOMPARE(b->font().family(), font.family());
                QVERIFY(b->font().pointSizeF() <= font.pointSizeF());
                if (b->font().pointSizeF() != font.pointSizeF())
                    qInfo("%s: %g pt instead of %g", qPrintable(b->objectName()), b->font().pointSizeF(),
                          font.pointSizeF());
            } else if (auto* label = qobject_cast<QLabel*>(control); label && !label->text().isEmpty()) {
                room = label->contentsRect();
                align = Qt::AlignHCenter | Qt::AlignTop;
            } else {
                continue;
            }
            const QString text = control->property("text").toString();
            // The ink of the glyphs: what must not be cut.
            const QRect ink = metrics.tightBoundingRect(text);
            const QRect line = metrics.boundingRect(room, align, text);
            const QRect drawn(line.left() + ink.left(), line.top() + metrics.ascent() + ink.top(), ink.width(),
                              ink.height());
            QVERIFY2(
                room.contains(drawn),
                qPrintable(QStringLiteral("%1: \"%2\" in %3 pt needs %4 x %5 at (%6, %7); room %8 x %9 at (%10, %11)")
                               .arg(control->objectName(), text)
                               .arg(control->font().pointSizeF())
                               .arg(drawn.width())
                               .arg(drawn.height())
                               .arg(drawn.left())
                               .arg(drawn.top())
                               .arg(room.width())
                               .arg(room.height())
                               .arg(room.left())
                               .arg(room.top())));
        }
    }
};

QTEST_MAIN(TestWindowScaled)
#include "test_window_scaled.moc"
