#pragma once

// What the pictures must be, written out independently of how they were made.

#include "BoardFacts.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace picturefacts {

// The standard 16-colour palette in Windows' order.
inline constexpr std::array<QRgb, 16> standardPalette{
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

inline bool isStandardColour(QRgb c)
{
    return std::find(standardPalette.begin(), standardPalette.end(), c) != standardPalette.end();
}

inline QImage expectedBoard()
{
    QImage image(boardWidth, boardHeight, QImage::Format_RGB32);
    for (int y = 0; y < boardHeight; ++y)
        for (int x = 0; x < boardWidth; ++x)
            image.setPixel(x, y, boardPixelIsBlack(x, y) ? 0xFF000000 : 0xFFFFFFFF);
    return image;
}

// What is wrong with the diagram as drawn for a screen of dpi dots per inch
// (96 times the scale); empty when nothing is. Only black and white, and its
// lines as boardLinesFault wants them.
inline QString enlargedBoardFault(const QImage& board, int dpi)
{
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            if (const QRgb p = board.pixel(x, y) | 0xFF000000; p != 0xFF000000 && p != 0xFFFFFFFF)
                return QStringLiteral("(%1, %2) is #%3").arg(x).arg(y).arg(p, 8, 16, QChar('0'));
    return QString::fromStdString(boardLinesFault(board.width(), board.height(), dpi, [&](int x, int y) {
        return board.valid(x, y) && (board.pixel(x, y) | 0xFF000000) == 0xFF000000;
    }));
}

// What is wrong with `icon` as the design enlarged to its size with no
// smoothing, empty when nothing is. Where the size is not a whole multiple,
// design pixels are repeated once or twice; whichever way that is rounded,
// each pixel of the icon is one of the design's pixels that it lies over.
inline QString enlargedIconFault(const QImage& icon, const QImage& design)
{
    const int sw = design.width(), sh = design.height(), w = icon.width(), h = icon.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool found = false;
            for (int dy = y * sh / h; dy <= ((y + 1) * sh - 1) / h && !found; ++dy)
                for (int dx = x * sw / w; dx <= ((x + 1) * sw - 1) / w && !found; ++dx)
                    found = icon.pixel(x, y) == design.pixel(dx, dy);
            if (!found)
                return QStringLiteral("(%1, %2) of %3 x %4 is #%5, no pixel of the design under it")
                    .arg(x)
                    .arg(y)
                    .arg(w)
                    .arg(h)
                    .arg(icon.pixel(x, y), 8, 16, QChar('0'));
        }
    return {};
}

// The first pixel where two images differ, as text for a failure message;
// empty when they are the same picture.
inline QString firstDifference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1, %2) is #%3, expected #%4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16, QChar('0'))
                    .arg(expected.pixel(x, y), 8, 16, QChar('0'));
    return {};
}

// A lit dot as shown on the window: the square it is drawn in, filled in the
// middle, and no outline. Every pixel is the fill, the window's background,
// or (where the edge is smoothed) a blend of the two; a rim of another
// colour shows as a pixel off that line. Empty when the dot is right.
inline QString dotRimFault(const QImage& square, QRgb fill, QRgb background)
{
    const QRgb centre = square.pixel(square.width() / 2, square.height() / 2) & 0xffffff;
    if (centre != (fill & 0xffffff))
        return QStringLiteral("the centre is #%1, not the dot's colour").arg(centre, 6, 16, QChar('0'));
    const int f[3] = {qRed(fill), qGreen(fill), qBlue(fill)};
    const int d[3] = {qRed(background) - f[0], qGreen(background) - f[1], qBlue(background) - f[2]};
    const double length = double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
    for (int y = 0; y < square.height(); ++y)
        for (int x = 0; x < square.width(); ++x) {
            const QRgb p = square.pixel(x, y);
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            // How far from the fill towards the background, then how far off
            // that line; a few levels for the blend's rounding.
            double t = 0;
            for (int i = 0; i < 3; ++i)
                t += double(c[i] - f[i]) * d[i];
            t = length > 0 ? std::clamp(t / length, 0.0, 1.0) : 0;
            for (int i = 0; i < 3; ++i)
                if (std::abs(c[i] - (f[i] + t * d[i])) > 3)
                    return QStringLiteral("(%1, %2) is #%3, neither the dot's #%4 nor the background #%5 nor between")
                        .arg(x)
                        .arg(y)
                        .arg(p & 0xffffff, 6, 16, QChar('0'))
                        .arg(fill & 0xffffff, 6, 16, QChar('0'))
                        .arg(background & 0xffffff, 6, 16, QChar('0'));
        }
    return {};
}

// What is wrong with a lit dot drawn in `square` (device pixels) of a
// window's picture, empty when nothing is: the dot's own square and three
// pixels about it pass dotRimFault (pure red centre, no rim), and beyond its
// edge the ring lies on the background alone.
inline QString litDotFault(const QImage& shot, QRect square, QRgb background)
{
    const QRect around = square.adjusted(-3, -3, 3, 3);
    if (QString rim = dotRimFault(shot.copy(around), 0xFFFF0000, background); !rim.isEmpty())
        return QStringLiteral("around (%1, %2): %3").arg(around.left()).arg(around.top()).arg(rim);
    const QPointF centre = QRectF(square).center();
    const double radius = square.width() / 2.0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            const QRgb p = shot.pixel(x, y) | 0xFF000000;
            if (d >= radius + 2 && d < radius + 3.5 && p != (background | 0xFF000000))
                return QStringLiteral("(%1, %2), %3 from the dot's centre, is #%4")
                    .arg(x)
                    .arg(y)
                    .arg(d, 0, 'f', 1)
                    .arg(p, 8, 16, QChar('0'));
        }
    return {};
}

} // namespace picturefacts
