#include "CaptionFit.h"

#include "ControlTable.h"
#include "LogCategories.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace tonewick {
namespace {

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

// The widget's text alone, drawn with `font` as the widget draws it at `size`,
// on the screen's device pixels; the box around its ink. Buttons and labels
// are drawn by their style; any other widget's text in its room.
QRect drawnInk(const QWidget* widget, const QFont& font, const TextRoom& text, QSize size)
{
    const qreal ratio = widget->devicePixelRatioF();
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        QStyle* style = widget->style();
        if (auto* b = qobject_cast<const QAbstractButton*>(widget)) {
            const bool box = qobject_cast<const QCheckBox*>(b) != nullptr;
            QStyleOptionButton option = buttonOption(b);
            option.rect = QRect(QPoint(), size);
            option.fontMetrics = QFontMetrics(font, b);
            option.rect = style->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents,
                                                &option, b);
            style->drawControl(box ? QStyle::CE_CheckBoxLabel : QStyle::CE_PushButtonLabel, &option, &painter, b);
        } else if (auto* label = qobject_cast<const QLabel*>(widget)) {
            const QMargins margins = label->contentsMargins();
            style->drawItemText(&painter, QRect(QPoint(), size).marginsRemoved(margins), int(label->alignment()),
                                label->palette(), true, label->text(), label->foregroundRole());
        } else {
            // Unclipped, so that the room's edge cannot hide a cut.
            painter.drawText(text.room, text.alignment | Qt::TextDontClip, text.text);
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

// Whether the text drawn at the widget's size is all there, as it is in a
// much larger widget, and keeps within `free` (device pixels).
bool drawnWhole(const QWidget* widget, const QFont& font, const TextRoom& text, const QRectF& free)
{
    const QRect ink = drawnInk(widget, font, text, widget->size());
    return !ink.isEmpty() && ink.size() == drawnInk(widget, font, text, widget->size() + QSize(200, 40)).size()
        && QRectF(ink).left() >= free.left() && QRectF(ink).top() >= free.top()
        && ink.x() + ink.width() <= free.right() + 1e-9 && ink.y() + ink.height() <= free.bottom() + 1e-9;
}

} // namespace

TextRoom captionRoom(const QWidget* control)
{
    TextRoom text;
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) {
        text.text = b->text();
        const QStyleOptionButton option = buttonOption(b);
        if (qobject_cast<const QCheckBox*>(b)) {
            text.room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, b) & b->rect();
            text.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else {
            // The style's contents lie inside the frame.
            text.room = QRectF(b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b))
                            .adjusted(kFrameClearance, kFrameClearance, -kFrameClearance, -kFrameClearance);
            text.framed = true;
        }
    } else if (auto* label = qobject_cast<const QLabel*>(control)) {
        text.text = label->text();
        text.room = label->contentsRect();
        text.alignment = int(label->alignment());
    }
    return text;
}

// The text is placed as the widget places it, and its ink is measured on the
// screen's device pixels, where it is drawn: the glyphs there come from the
// face at the screen's size, their places from the line laid out in the
// widget's own pixels.
bool textFits(const QWidget* widget, const QFont& font, const TextRoom& text)
{
    if (text.text.isEmpty())
        return true;
    const QRectF& room = text.room;
    const QString& s = text.text;

    const qreal ratio = widget->devicePixelRatioF();
    const QFontMetricsF metrics(font, widget);
    const QRectF line = metrics.boundingRect(room, text.alignment, s);
    QFont deviceFont = font;
    deviceFont.setPointSizeF(font.pointSizeF() * ratio);
    const QFontMetricsF device(deviceFont, widget);
    const QRectF glyphs = device.tightBoundingRect(s);
    const qreal lastAt = metrics.horizontalAdvance(s) - metrics.horizontalAdvance(s.back());
    // Glyphs may sit between pixels, across or down: their ink reaches the
    // pixels on both sides.
    const qreal left = std::floor(line.left() * ratio) + device.tightBoundingRect(s.front()).left();
    const qreal right = std::ceil((line.left() + lastAt) * ratio) + device.tightBoundingRect(s.back()).right();
    const qreal baseline = (line.top() + metrics.ascent()) * ratio;
    // Drawn through the screen's scale, a glyph's smoothing may reach a row
    // beyond the box of its outline.
    const qreal spill = ratio == 1 ? 0 : 1;
    const qreal top = std::floor(baseline) + glyphs.top() - spill;
    const qreal bottom = std::ceil(baseline) + glyphs.bottom() + spill;

    QRectF free(room.topLeft() * ratio, room.bottomRight() * ratio);
    if (!text.framed) // up to the widget's last whole device pixel
        free.setBottomRight(QPointF(std::floor(free.right() + 1e-9), std::floor(free.bottom() + 1e-9)));
    // Text that starts at the left of its box (the check box's) starts where
    // the style puts it: only its right can be cut.
    const bool fromLeft = (text.alignment & Qt::AlignLeft) && !text.framed;
    const bool surely = (fromLeft || left >= free.left()) && right <= free.right() && top >= free.top()
        && bottom <= free.bottom();
    if (surely)
        return true;
    // The estimate leans careful by up to a pixel a side; at the edge, where a
    // half point may not even change the glyphs' pixel size, the text drawn
    // decides. Only a text that is cut or close to its frame gets here.
    if (fromLeft)
        free.setLeft(0);
    return drawnWhole(widget, font, text, free);
}

QFont wholeFont(const QWidget* widget, const QFont& natural, const TextRoom& text)
{
    QFont font = natural;
    if (font.pointSizeF() <= 0) // sized in pixels
        font.setPointSizeF(font.pixelSize() * 72.0 / widget->logicalDpiY());
    constexpr qreal step = 0.5;
    constexpr qreal smallest = 5;
    bool shrunk = false;
    while (!textFits(widget, font, text) && font.pointSizeF() - step >= smallest) {
        font.setPointSizeF(font.pointSizeF() - step);
        shrunk = true;
    }
    return shrunk ? font : natural;
}

void tellFit(const QWidget* widget, const QString& text, const QFont& natural, const QFont& before, const QFont& now)
{
    if (now == before || !lcCaptions().isDebugEnabled())
        return;
    const auto size = [](const QFont& f) {
        return f.pointSizeF() > 0 ? QStringLiteral("%1 pt").arg(f.pointSizeF())
                                  : QStringLiteral("%1 px").arg(f.pixelSize());
    };
    // The face drawn, after any fallback.
    const QString face = QFontInfo(now).family();
    if (now == natural)
        qCDebug(lcCaptions).noquote() << QStringLiteral("%1 \"%2\": its full %3 again (%4, device ratio %5)")
                                             .arg(widget->objectName(), text, size(now), face)
                                             .arg(widget->devicePixelRatioF());
    else
        qCDebug(lcCaptions).noquote() << QStringLiteral("%1 \"%2\": %3 instead of %4 (%5, device ratio %6)")
                                             .arg(widget->objectName(), text, size(now), size(natural), face)
                                             .arg(widget->devicePixelRatioF());
}

void keepCaptionsWhole(QWidget& window, const QFont& labelFont)
{
    for (const layout::Control* c : layout::creationOrder) {
        if (c->caption.empty())
            continue;
        auto* control = window.findChild<QWidget*>(QString::fromUtf8(c->name.data(), qsizetype(c->name.size())));
        if (!control)
            continue;
        // Measured with the font it would have of itself: a caption that fits
        // again gets its full size back.
        const QFont before = control->font();
        QFont natural;
        if (c->kind == layout::Kind::Label) {
            natural = labelFont;
        } else {
            if (control->testAttribute(Qt::WA_SetFont))
                control->setFont(QFont()); // back to the window's own
            natural = control->font();
        }
        const TextRoom text = captionRoom(control);
        const QFont font = wholeFont(control, natural, text);
        if (font != control->font())
            control->setFont(font);
        tellFit(control, text.text, natural, before, font);
    }
}

} // namespace tonewick
