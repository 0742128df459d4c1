#include "frmTune.h"

#include "ControlTable.h"
#include "Pictures.h"
#include "Product.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <cmath>
#include <initializer_list>

namespace {

namespace layout = tonewick::layout;

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// One of the red dots beside the strings: a filled circle, no outline. While
// lit it tells a screen reader which string is chosen; a dark dot has no name.
class Dot : public QWidget {
public:
    Dot(const QString& chosenName, QWidget* parent) : QWidget(parent), chosenName_(chosenName) {}

    void setVisible(bool visible) override
    {
        // Named before it appears and unnamed once it is gone, so that the
        // show and hide events carry the name. Qt announces every name set,
        // even an unchanged one, and Stop puts out dots never lit.
        if (visible && accessibleName() != chosenName_)
            setAccessibleName(chosenName_);
        QWidget::setVisible(visible);
        if (!visible && !accessibleName().isEmpty())
            setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Qt's aliased ellipse leans a pixel down and right; the smoothed
        // one stays centred in the square.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const layout::Rgb c = layout::dotColour;
        painter.setBrush(QColor(c.red, c.green, c.blue));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QString chosenName_;
};

// The fingerboard diagram. A label for what it is; it paints the diagram drawn
// for its screen's device pixels, so that a scaled screen gets sharp lines
// rather than a smoothed enlargement.
class FingerBoard : public QLabel {
public:
    // Drawn once for the screen it starts on, and shared with the label, whose
    // picture makes it read as a graphic.
    explicit FingerBoard(QWidget* parent) : QLabel(parent), drawn_(tonewick::pictures::fingerBoard(devicePixelRatioF()))
    {
        setPixmap(drawn_);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio)
            drawn_ = tonewick::pictures::fingerBoard(ratio);
        QPainter(this).drawPixmap(0, 0, drawn_);
    }

private:
    QPixmap drawn_;
};

// Room that a caption's ink needs between it and a button's frame, in pixels
// at 96 dpi; it scales with the screen, as the frame does.
constexpr qreal kFrameClearance = 2;

// A button's style option, with what the style lays its text out by.
QStyleOptionButton buttonOption(const QAbstractButton* b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    if (auto* box = qobject_cast<const QCheckBox*>(b)) {
        option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    } else if (auto* push = qobject_cast<const QPushButton*>(b)) {
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

// The control's text alone, drawn with `font` as the style draws it for a
// control of `size`, on the screen's device pixels; the box around its ink.
QRect drawnInk(const QWidget* control, const QFont& font, QSize size)
{
    const qreal ratio = control->devicePixelRatioF();
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        QStyle* style = control->style();
        if (auto* b = qobject_cast<const QAbstractButton*>(control)) {
            const bool box = qobject_cast<const QCheckBox*>(b) != nullptr;
            QStyleOptionButton option = buttonOption(b);
            option.rect = QRect(QPoint(), size);
            option.fontMetrics = QFontMetrics(font, b);
            option.rect = style->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents,
                                                &option, b);
            style->drawControl(box ? QStyle::CE_CheckBoxLabel : QStyle::CE_PushButtonLabel, &option, &painter, b);
        } else if (auto* label = qobject_cast<const QLabel*>(control)) {
            const QMargins margins = label->contentsMargins();
            style->drawItemText(&painter, QRect(QPoint(), size).marginsRemoved(margins), int(label->alignment()),
                                label->palette(), true, label->text(), label->foregroundRole());
        }
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// Whether the text drawn at the control's size is all there, as it is in a
// much larger control, and keeps within `free` (device pixels).
bool drawnWhole(const QWidget* control, const QFont& font, const QRectF& free)
{
    const QRect ink = drawnInk(control, font, control->size());
    return !ink.isEmpty() && ink.size() == drawnInk(control, font, control->size() + QSize(200, 40)).size()
        && QRectF(ink).left() >= free.left() && QRectF(ink).top() >= free.top()
        && ink.x() + ink.width() <= free.right() + 1e-9 && ink.y() + ink.height() <= free.bottom() + 1e-9;
}

// Whether a control's text shows whole with the given font: all the glyphs'
// ink drawn (nothing clipped by the control or by the style's text box) and,
// on a button, clear of its frame. The text is placed as the style places it,
// and its ink is measured on the screen's device pixels, where it is drawn:
// the glyphs there come from the face at the screen's size, their places from
// the line laid out in the window's own pixels.
bool textFits(const QWidget* control, const QFont& font)
{
    QRectF room;
    int align = Qt::AlignCenter;
    QString text;
    bool framed = false;
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) {
        text = b->text();
        const QStyleOptionButton option = buttonOption(b);
        if (qobject_cast<const QCheckBox*>(b)) {
            room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, b) & b->rect();
            align = Qt::AlignLeft | Qt::AlignVCenter;
        } else {
            // The style's contents lie inside the frame.
            room = QRectF(b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b))
                       .adjusted(kFrameClearance, kFrameClearance, -kFrameClearance, -kFrameClearance);
            framed = true;
        }
    } else if (auto* label = qobject_cast<const QLabel*>(control)) {
        text = label->text();
        room = label->contentsRect();
        align = int(label->alignment());
    }
    if (text.isEmpty())
        return true;

    const qreal ratio = control->devicePixelRatioF();
    const QFontMetricsF metrics(font, control);
    const QRectF line = metrics.boundingRect(room, align, text);
    QFont deviceFont = font;
    deviceFont.setPointSizeF(font.pointSizeF() * ratio);
    const QFontMetricsF device(deviceFont, control);
    const QRectF glyphs = device.tightBoundingRect(text);
    const qreal lastAt = metrics.horizontalAdvance(text) - metrics.horizontalAdvance(text.back());
    // Glyphs may sit between pixels: their ink reaches the pixels on both sides.
    const qreal left = std::floor(line.left() * ratio) + device.tightBoundingRect(text.front()).left();
    const qreal right = std::ceil((line.left() + lastAt) * ratio) + device.tightBoundingRect(text.back()).right();
    const qreal baseline = std::round((line.top() + metrics.ascent()) * ratio);

    QRectF free(room.topLeft() * ratio, room.bottomRight() * ratio);
    if (!framed) // up to the control's edge, as its device pixels end there
        free.setBottomRight(QPointF(std::round(free.right()), std::round(free.bottom())));
    // Text that starts at the left of its box (the check box's) starts where
    // the style puts it: only its right can be cut.
    const bool fromLeft = (align & Qt::AlignLeft) && !framed;
    const bool surely = (fromLeft || left >= free.left()) && right <= free.right()
        && baseline + glyphs.top() >= free.top() && baseline + glyphs.bottom() <= free.bottom();
    if (surely)
        return true;
    // The estimate leans careful by up to a pixel a side; at the edge, where a
    // half point may not even change the glyphs' pixel size, the text drawn
    // decides. Only a text that is cut or close to its frame gets here.
    if (fromLeft)
        free.setLeft(0);
    return drawnWhole(control, font, free);
}

// The font that shows a control's text whole: the given one where it fits,
// else the same face half a point smaller at a time, so that half a point
// more would cut it.
QFont wholeFont(const QWidget* control, const QFont& natural)
{
    QFont font = natural;
    if (font.pointSizeF() <= 0) // sized in pixels: step in points all the same
        font.setPointSizeF(font.pixelSize() * 72.0 / control->logicalDpiY());
    constexpr qreal step = 0.5;
    constexpr qreal smallest = 5;
    bool shrunk = false;
    while (!textFits(control, font) && font.pointSizeF() - step >= smallest) {
        font.setPointSizeF(font.pointSizeF() - step);
        shrunk = true;
    }
    return shrunk ? font : natural;
}

// A dot reads as a line of text, as its label does, not as a nameless filler.
QAccessibleInterface* dotAccessible(const QString&, QObject* object)
{
    if (auto* dot = dynamic_cast<Dot*>(object))
        return new QAccessibleWidget(dot, QAccessible::StaticText);
    return nullptr;
}

QFont labelFont()
{
    // The face the labels were drawn in; where it is missing, fontconfig picks
    // a bold sans face of the same size.
    const layout::Font& f = layout::labelFont;
    QFont font;
    font.setFamilies({text(f.face), text(f.fallbackFace)});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(f.points);
    font.setWeight(QFont::Weight(f.weight));
    return font;
}

template <typename W> W* place(W* widget, const layout::Control& c)
{
    widget->setObjectName(text(c.name));
    widget->setGeometry(c.left, c.top, c.width, c.height);
    return widget;
}

QPushButton* button(QWidget* parent, const layout::Control& c)
{
    auto* b = place(new QPushButton(text(c.caption), parent), c);
    // A focused button takes Enter itself, as on the platform's dialogs.
    b->setAutoDefault(true);
    return b;
}

QLabel* stringLabel(QWidget* parent, const layout::Control& c)
{
    auto* label = place(new QLabel(text(c.caption), parent), c);
    label->setFont(labelFont());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

frmTune::frmTune(tonewick::SoundPlayer& sound, const std::string& exeFolder, QWidget* parent)
    : QWidget(parent),
      controller_(*this, sound)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral(TONEWICK_PRODUCT_NAME));
    setWindowIcon(tonewick::pictures::instrumentIcon());
    setFixedSize(layout::kClientWidth, layout::kClientHeight);

    cmdStop = button(this, layout::cmdStop);
    cmdStop->setDefault(true);
    chkRepeat = place(new QCheckBox(text(layout::chkRepeat.caption), this), layout::chkRepeat);
    chkRepeat->setChecked(true);

    // The start-up tick counts from the window's creation. A coarse timer may
    // be 5 % off, far more than a tuning aid's rhythm allows.
    timRepeat = new QTimer(this);
    timRepeat->setObjectName(QStringLiteral("timRepeat"));
    timRepeat->setTimerType(Qt::PreciseTimer);
    timRepeat->start(layout::kStartupTickMs);

    cmd4thG = button(this, layout::cmd4thG);
    cmd3rdC = button(this, layout::cmd3rdC);
    cmd2ndE = button(this, layout::cmd2ndE);
    cmd1stA = button(this, layout::cmd1stA);

    // The factory serves the whole process: installed once.
    static const bool dotsSpeak = (QAccessible::installFactory(dotAccessible), true);
    Q_UNUSED(dotsSpeak);
    for (int i = tonewick::TuningController::kStrings - 1; i >= 0; --i) {
        maru[i] = place(new Dot(text(layout::chosenStringName(i)), this), layout::maru[i]);
        maru[i]->hide();
    }

    lbl4th = stringLabel(this, layout::lbl4th);
    lbl3rd = stringLabel(this, layout::lbl3rd);
    lbl2nd = stringLabel(this, layout::lbl2nd);
    lbl1st = stringLabel(this, layout::lbl1st);

    imgFingerBoard = place(new FingerBoard(this), layout::imgFingerBoard);
    imgFingerBoard->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgFingerBoard->setAccessibleName(text(layout::fingerBoardName));
    imgFingerBoard->setAccessibleDescription(text(layout::fingerBoardDescription));

    controlsBuilt_ = true;
    // Measuring loads the font database, which the first paint loads anyway:
    // done then, the window maps as early as a bare one, before its first frame.
    QMetaObject::invokeMethod(this, &frmTune::keepCaptionsWhole, Qt::QueuedConnection);

    // The controls were created bottom band first; focus moves by tab index.
    for (size_t i = 1; i < layout::focusOrder.size(); ++i)
        setTabOrder(findChild<QWidget*>(text(layout::focusOrder[i - 1]->name)),
                    findChild<QWidget*>(text(layout::focusOrder[i]->name)));
    cmdStop->setFocus();

    connect(cmdStop, &QPushButton::clicked, this, [this] { controller_.stop(); });
    connect(cmd1stA, &QPushButton::clicked, this, [this] { controller_.stringButton(1); });
    connect(cmd2ndE, &QPushButton::clicked, this, [this] { controller_.stringButton(2); });
    connect(cmd3rdC, &QPushButton::clicked, this, [this] { controller_.stringButton(3); });
    connect(cmd4thG, &QPushButton::clicked, this, [this] { controller_.stringButton(4); });
    // Only the user's toggle counts, not a change made from code.
    connect(chkRepeat, &QCheckBox::clicked, this, [this] { controller_.repeatToggled(); });
    connect(timRepeat, &QTimer::timeout, this, [this] { controller_.tick(); });

    controller_.load(exeFolder);
}

// The table's sizes were made for a small system font of long ago; a
// desktop's font of today may be wider, or stand higher. Wherever a control's
// text would be cut, that control alone takes the same face a little smaller,
// just enough to show it whole; where it fits, it keeps the desktop's font.
// Only metrics: this runs at every start.
void frmTune::keepCaptionsWhole()
{
    if (!controlsBuilt_)
        return;
    const QFont labels = labelFont();
    for (QWidget* control : std::initializer_list<QWidget*>{cmdStop, chkRepeat, cmd4thG, cmd3rdC, cmd2ndE, cmd1stA,
                                                            lbl4th, lbl3rd, lbl2nd, lbl1st}) {
        const bool label = qobject_cast<QLabel*>(control) != nullptr;
        // Measured with the font it would have of itself: a caption that fits
        // again gets its full size back.
        QFont natural;
        if (label) {
            natural = labels;
        } else {
            if (control->testAttribute(Qt::WA_SetFont))
                control->setFont(QFont()); // back to the window's own
            natural = control->font();
        }
        const QFont font = wholeFont(control, natural);
        if (font != control->font())
            control->setFont(font);
    }
}

bool frmTune::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::FontChange: // the desktop's font, or ours
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:          // another style lays the controls out anew
    case QEvent::ScreenChangeInternal: // moved to a screen of another scale
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange: // the screen's scale changed
#endif
        keepCaptionsWhole();
        break;
    default: break;
    }
    return handled;
}

void frmTune::keyPressEvent(QKeyEvent* event)
{
    // Enter that no focused button took goes to the default button, as on the
    // platform's dialogs. Escape is left alone: it never closes the window.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = event->modifiers() == Qt::NoModifier
        || (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (enter && plain) {
        if (cmdStop->isEnabled())
            cmdStop->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

int frmTune::repeatValue() const
{
    switch (chkRepeat->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    }
    return 0;
}

void frmTune::setStopEnabled(bool enabled)
{
    cmdStop->setEnabled(enabled);
}

void frmTune::setDotVisible(int index, bool visible)
{
    maru[index]->setVisible(visible);
}

void frmTune::setTimerInterval(int milliseconds)
{
    if (milliseconds > 0)
        timRepeat->start(milliseconds); // restarts the count from now
    else
        timRepeat->stop();
}
