#pragma once

// Whether a control's text shows whole, judged on the pixels it draws and on
// nothing the window computes: the control drawn at its real size against the
// same control drawn much wider (and, where the text hangs from the top,
// taller). Where nothing is cut, the text's ink is the same in both. A
// button's ink must also keep clear of its frame, found on the pixels too.

#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace captionpixels {

// The control drawn with another text and size; its font, state and place are
// kept, and both come back afterwards.
inline QImage drawn(QWidget* control, QSize size, const QString& text)
{
    const QSize before = control->size();
    const QString caption = control->property("text").toString();
    control->resize(size);
    control->setProperty("text", text);
    QImage image = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    control->setProperty("text", caption);
    control->resize(before);
    return image;
}

// The pixels where the text was drawn: where the control with its text
// differs from the control without it.
inline QRect inkBox(const QImage& with, const QImage& without)
{
    QRect box;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The text's own pixels within a box, everything else cleared.
inline QImage inkIn(const QImage& with, const QImage& without, QRect box)
{
    QImage ink(box.size(), QImage::Format_ARGB32);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const QPoint p = box.topLeft() + QPoint(x, y);
            ink.setPixel(x, y, with.pixel(p) != without.pixel(p) ? with.pixel(p) : 0);
        }
    return ink;
}

// How far a button's frame reaches in from each edge, on its middle row and
// column: up to where its face begins, the first run of neighbouring pixels
// of nearly the same colour that is longer than one pixel at 96 dpi (the face
// may be shaded, the frame is not flat; on a scaled screen each of the
// frame's lines spans several device pixels).
struct Frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};
inline Frame frameOf(const QImage& empty)
{
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6
            && std::abs(qBlue(a) - qBlue(b)) <= 6 && std::abs(qAlpha(a) - qAlpha(b)) <= 6;
    };
    const int run = int(std::ceil(empty.devicePixelRatio() - 1e-9)) + 1;
    // From `from` in steps of `step` until the face.
    auto reach = [&](QPoint from, QPoint step, int limit) {
        auto face = [&](int n) {
            for (int i = n; i < n + run - 1; ++i)
                if (!near(empty.pixel(from + step * i), empty.pixel(from + step * (i + 1))))
                    return false;
            return true;
        };
        int n = 0;
        while (n < limit && !face(n))
            ++n;
        return n;
    };
    const int w = empty.width();
    const int h = empty.height();
    return {reach({0, h / 2}, {1, 0}, w / 2), reach({w - 1, h / 2}, {-1, 0}, w / 2), reach({w / 2, 0}, {0, 1}, h / 2),
            reach({w / 2, h - 1}, {0, -1}, h / 2)};
}

// Ink in the control's last column or row of device pixels where the control
// ends inside that pixel (89 px at 150 % is 133.5 device pixels): such a
// pixel is only partly the control's on a screen, so the text is not whole.
inline QString partPixelFault(QWidget* control)
{
    const QString text = control->property("text").toString();
    const QRect box = inkBox(drawn(control, control->size(), text), drawn(control, control->size(), QString()));
    const qreal ratio = control->devicePixelRatioF();
    const int right = int(std::floor(control->width() * ratio + 1e-9)) - 1;
    const int bottom = int(std::floor(control->height() * ratio + 1e-9)) - 1;
    if (box.right() > right || box.bottom() > bottom)
        return QStringLiteral("\"%1\" reaches into a device pixel that is only partly the control's").arg(text);
    return {};
}

// What is wrong with the control's text as drawn; empty when it is whole.
// `framed`: a button, whose ink keeps `clearance` pixels at 96 dpi (scaled
// with the screen) clear of its frame on every side.
// `slack`: device pixels more that the ink must keep clear.
inline QString textFault(QWidget* control, bool framed, int clearance = 2, int slack = 0)
{
    const QString text = control->property("text").toString();
    const QSize real = control->size();
    // Wider by an even number of pixels, so that centred text moves by whole
    // device pixels at every scale of a quarter; a button keeps its height,
    // whose face is shaded from top to bottom.
    const QSize wide = real + QSize(200, framed ? 0 : 40);
    const QImage at = drawn(control, real, text);
    const QImage bare = drawn(control, real, QString());
    const QImage wideAt = drawn(control, wide, text);
    const QImage wideBare = drawn(control, wide, QString());
    const QRect box = inkBox(at, bare);
    const QRect wideBox = inkBox(wideAt, wideBare);
    if (box.isEmpty())
        return QStringLiteral("\"%1\" draws no ink").arg(text);
    if (box.size() != wideBox.size() || inkIn(at, bare, box) != inkIn(wideAt, wideBare, wideBox))
        return QStringLiteral("\"%1\" is cut: its ink is %2 x %3 pixels, %4 x %5 with room to spare")
            .arg(text)
            .arg(box.width())
            .arg(box.height())
            .arg(wideBox.width())
            .arg(wideBox.height());
    if (!framed)
        return {};
    const Frame frame = frameOf(bare);
    const int clear = int(std::floor(clearance * control->devicePixelRatioF() + 1e-9)) + slack;
    const int gaps[4] = {box.left() - frame.left, at.width() - 1 - frame.right - box.right(), box.top() - frame.top,
                         at.height() - 1 - frame.bottom - box.bottom()};
    for (int gap : gaps)
        if (gap < clear)
            return QStringLiteral(
                       "\"%1\" comes within %2 pixels of its frame (ink at %3, %4, %5 x %6; frame %7, %8, %9, %10 "
                       "wide; %11 x %12)")
                .arg(text)
                .arg(gap)
                .arg(box.left())
                .arg(box.top())
                .arg(box.width())
                .arg(box.height())
                .arg(frame.left)
                .arg(frame.right)
                .arg(frame.top)
                .arg(frame.bottom)
                .arg(at.width())
                .arg(at.height());
    return {};
}

} // namespace captionpixels
