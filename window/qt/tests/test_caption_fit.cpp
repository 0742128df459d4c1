// Caption fitting on its own, on whatever screen the platform gives (CTest:
// offscreen, at device ratios 1, 1.25, 1.5 and 2): a text too large for its widget gets
// the same face just small enough, judged on the drawn pixels; one that fits
// keeps its font as it was; and the window's fitting reaches every captioned
// control of the control table, and gives back the full size once it fits.
#include "CaptionFit.h"
#include "CaptionPixels.h"
#include "ControlTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace layout = tonewick::layout;

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");

// A widget that paints a line of text itself (its "text" property), left in a
// room that ends short of its right edge, as a title bar leaves room for its
// buttons; the room clips it.
class PaintedText : public QWidget {
public:
    PaintedText(const QString& text, QSize size)
    {
        setProperty("text", text);
        resize(size);
    }

    tonewick::TextRoom room() const
    {
        return {property("text").toString(), QRectF(8, 0, width() - 38, height()), Qt::AlignLeft | Qt::AlignVCenter,
                false};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const tonewick::TextRoom r = room();
        painter.drawText(r.room, r.alignment, r.text);
    }
};

using Make = std::function<QWidget*(const QString&, QSize)>;

} // namespace

Q_DECLARE_METATYPE(Make)

class TestCaptionFit : public QObject {
    Q_OBJECT

    // What is wrong with the widget's text as it draws it now; `slack`:
    // device pixels more that a button's text must keep from its frame.
    // Ink in a device pixel that is only partly the widget's is cut, as the
    // window counts it (a button's keeps clear of its frame).
    static QString fault(QWidget* w, int slack = 0)
    {
        const bool framed = qobject_cast<QPushButton*>(w) != nullptr;
        const QString cut = captionpixels::textFault(w, framed, 2, slack);
        return cut.isEmpty() && !framed ? captionpixels::partPixelFault(w) : cut;
    }
    static tonewick::TextRoom roomOf(QWidget* w)
    {
        if (auto* painted = dynamic_cast<PaintedText*>(w))
            return painted->room();
        return tonewick::captionRoom(w);
    }

private slots:
    void initTestCase()
    {
        if (!QFontDatabase::families().contains(kFace))
            QSKIP("DejaVu Sans is not installed");
    }

    // Each kind of widget, its text too large or not, the font sized in
    // points or in pixels.
    void wholeFont_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("points"); // 0: sized in pixels
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("shrinks");

        const Make push = [](const QString& t, QSize s) {
            auto* b = new QPushButton(t);
            b->resize(s);
            return b;
        };
        const Make box = [](const QString& t, QSize s) {
            auto* b = new QCheckBox(t);
            b->resize(s);
            return b;
        };
        const Make label = [](const QString& t, QSize s) {
            auto* l = new QLabel(t);
            l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            l->resize(s);
            return l;
        };
        const Make painted = [](const QString& t, QSize s) { return new PaintedText(t, s); };

        QTest::newRow("button, fits") << push << "1st - A" << QSize(49, 25) << 9.0 << 0 << false;
        QTest::newRow("button, too wide") << push << "1st - A" << QSize(49, 25) << 13.0 << 0 << true;
        QTest::newRow("button, too tall") << push << "Stop" << QSize(89, 25) << 20.0 << 0 << true;
        QTest::newRow("button, in pixels, fits") << push << "Stop" << QSize(89, 25) << 0.0 << 12 << false;
        QTest::newRow("button, in pixels, too wide") << push << "1st - A" << QSize(49, 25) << 0.0 << 18 << true;
        QTest::newRow("check box, too wide") << box << "Repeat Play" << QSize(89, 17) << 11.0 << 0 << true;
        QTest::newRow("label, fits") << label << "4th" << QSize(33, 17) << 9.0 << 0 << false;
        QTest::newRow("label, too tall") << label << "4th" << QSize(33, 17) << 16.0 << 0 << true;
        QTest::newRow("painted, fits") << painted << "Tonewick" << QSize(232, 24) << 11.0 << 0 << false;
        QTest::newRow("painted, too wide")
            << painted << "Tonewick - Tuning Helper" << QSize(232, 24) << 14.0 << 0 << true;
        QTest::newRow("painted, in pixels, too wide")
            << painted << "Tonewick - Tuning Helper" << QSize(232, 24) << 0.0 << 19 << true;
    }
    void wholeFont()
    {
        QFETCH(Make, make);
        QFETCH(QString, text);
        QFETCH(QSize, size);
        QFETCH(qreal, points);
        QFETCH(int, pixels);
        QFETCH(bool, shrinks);

        std::unique_ptr<QWidget> w(make(text, size));
        QFont natural(kFace);
        if (points > 0)
            natural.setPointSizeF(points);
        else
            natural.setPixelSize(pixels);
        w->setFont(natural);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        const QFont font = tonewick::wholeFont(w.get(), natural, roomOf(w.get()));
        w->setFont(font);
        const QString cut = fault(w.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        QCOMPARE(font.family(), natural.family());
        QCOMPARE(font.weight(), natural.weight());
        if (!shrinks) {
            QCOMPARE(font, natural); // in pixels still, where it was
            return;
        }
        // Smaller than the desktop's font, and no smaller than it must be.
        const qreal naturalPoints = points > 0 ? points : pixels * 72.0 / w->logicalDpiY();
        QVERIFY2(font.pointSizeF() > 0 && font.pointSizeF() < naturalPoints,
                 qPrintable(QStringLiteral("%1 pt").arg(font.pointSizeF())));
        QFont larger = font;
        larger.setPointSizeF(font.pointSizeF() + 0.5);
        w->setFont(larger);
        // Glyphs between pixels are measured as touching both: the fit may
        // stop a pixel (at 96 dpi) early.
        const bool cutLarger = !fault(w.get(), int(std::ceil(w->devicePixelRatioF()))).isEmpty();
        QVERIFY2(cutLarger, qPrintable(QStringLiteral("whole at %1 pt as well").arg(larger.pointSizeF())));
    }

    // A caption made smaller, or given its full size back, is told through
    // org.tonewick.captions once that is turned on (QT_LOGGING_RULES, or the
    // same rules set here), once a change; nothing before.
    void reportsThroughItsCategory()
    {
        static QStringList heard;
        heard.clear();
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& c, const QString& m) {
                heard << QString::fromLatin1(c.category) + QStringLiteral(": ") + m;
            });
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("1st - A"), &window);
        button->setObjectName(QStringLiteral("cmd1stA"));
        button->setGeometry(layout::cmd1stA.left, layout::cmd1stA.top, layout::cmd1stA.width, layout::cmd1stA.height);
        const auto fitWith = [&](qreal points) {
            QFont font(kFace);
            font.setPointSizeF(points);
            window.setFont(font);
            tonewick::keepCaptionsWhole(window, QFont());
        };
        fitWith(14);
        const QStringList silent = heard;
        fitWith(9);
        QLoggingCategory::setFilterRules(QStringLiteral("org.tonewick.captions.debug=true"));
        fitWith(14);
        const qreal shrunk = button->font().pointSizeF();
        fitWith(14); // no change, nothing to tell
        fitWith(9);
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(before);

        QCOMPARE(silent, QStringList());
        QCOMPARE(heard,
                 QStringList({QStringLiteral("org.tonewick.captions: cmd1stA \"1st - A\": %1 pt instead of 14 pt "
                                             "(DejaVu Sans, device ratio %2)")
                                  .arg(shrunk)
                                  .arg(button->devicePixelRatioF()),
                              QStringLiteral("org.tonewick.captions: cmd1stA \"1st - A\": its full 9 pt again "
                                             "(DejaVu Sans, device ratio %1)")
                                  .arg(button->devicePixelRatioF())}));
    }

    // The window's controls as the control table lists them: every captioned
    // one is fitted, and each gets its own font back once that fits again.
    void everyControlOfTheTable()
    {
        QWidget window;
        window.resize(layout::kClientWidth, layout::kClientHeight);
        QList<QWidget*> captioned;
        for (const layout::Control* c : layout::creationOrder) {
            const QString caption = QString::fromUtf8(c->caption.data(), qsizetype(c->caption.size()));
            QWidget* w = nullptr;
            switch (c->kind) {
            case layout::Kind::CommandButton: w = new QPushButton(caption, &window); break;
            case layout::Kind::CheckBox: w = new QCheckBox(caption, &window); break;
            case layout::Kind::Label:
                w = new QLabel(caption, &window);
                static_cast<QLabel*>(w)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                break;
            default: continue;
            }
            w->setObjectName(QString::fromUtf8(c->name.data(), qsizetype(c->name.size())));
            w->setGeometry(c->left, c->top, c->width, c->height);
            captioned << w;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto fitWith = [&](qreal windowPoints, qreal labelPoints) {
            QFont f(kFace);
            f.setPointSizeF(windowPoints);
            window.setFont(f);
            QFont labels(kFace);
            labels.setPointSizeF(labelPoints);
            labels.setBold(true);
            tonewick::keepCaptionsWhole(window, labels);
        };

        // Far too large for every control: each made smaller, and whole.
        fitWith(20, 30);
        for (QWidget* w : captioned) {
            const QString cut = captionpixels::textFault(w, qobject_cast<QPushButton*>(w) != nullptr);
            QVERIFY2(cut.isEmpty(), qPrintable(w->objectName() + ": " + cut));
            const qreal natural = qobject_cast<QLabel*>(w) ? 30 : 20;
            QVERIFY2(w->font().pointSizeF() < natural, qPrintable(w->objectName()));
        }
        // Small enough for all: each back at its own full size.
        fitWith(6, 7);
        for (QWidget* w : captioned) {
            const qreal natural = qobject_cast<QLabel*>(w) ? 7 : 6;
            QCOMPARE(w->font().pointSizeF(), natural);
            QCOMPARE(w->font().bold(), qobject_cast<QLabel*>(w) != nullptr);
        }
    }
};

QTEST_MAIN(TestCaptionFit)
#include "test_caption_fit.moc"
