#pragma once

// What the pictures must be, written out independently of how they were made.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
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

inline constexpr int boardWidth = 145;
inline constexpr int boardHeight = 93;

struct Line {
    bool horizontal;
    int at;
    int from;
    int to; // inclusive
};

// Four strings, then the nut and three frets.
inline constexpr std::array<Line, 8> boardLines{{
    {true, 8, 8, 135},
    {true, 33, 8, 135},
    {true, 60, 8, 135},
    {true, 83, 8, 135},
    {false, 8, 8, 83},
    {false, 40, 8, 83},
    {false, 72, 8, 83},
    {false, 104, 8, 83},
}};

inline bool boardPixelIsBlack(int x, int y)
{
    return std::any_of(boardLines.begin(), boardLines.end(), [&](const Line& l) {
        const int along = l.horizontal ? x : y;
        const int across = l.horizontal ? y : x;
        return across == l.at && along >= l.from && along <= l.to;
    });
}

inline QImage expectedBoard()
{
    QImage image(boardWidth, boardHeight, QImage::Format_RGB32);
    for (int y = 0; y < boardHeight; ++y)
        for (int x = 0; x < boardWidth; ++x)
            image.setPixel(x, y, boardPixelIsBlack(x, y) ? 0xFF000000 : 0xFFFFFFFF);
    return image;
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

} // namespace picturefacts
