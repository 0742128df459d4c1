#pragma once

// What the fingerboard diagram must be, written out independently of how it
// was made; only the one rule for scaling a place comes from the control
// table. Standard C++, for the tests of both front ends.

#include "ControlTable.h"

#include <algorithm>
#include <array>
#include <string>

namespace picturefacts {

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

constexpr bool boardPixelIsBlack(int x, int y)
{
    return std::any_of(boardLines.begin(), boardLines.end(), [&](const Line& l) {
        const int along = l.horizontal ? x : y;
        const int across = l.horizontal ? y : x;
        return across == l.at && along >= l.from && along <= l.to;
    });
}

// The diagram's black pixels, crossings counted once; drawn at a whole
// multiple of its size, each becomes a square of that side.
inline constexpr int boardBlackPixels = [] {
    int black = 0;
    for (int y = 0; y < boardHeight; ++y)
        for (int x = 0; x < boardWidth; ++x)
            black += boardPixelIsBlack(x, y);
    return black;
}();

// What is wrong with the lines of the diagram drawn for a screen of dpi dots
// per inch (96 times the scale), a width x height picture whose black pixels
// isBlack(x, y) tells; empty when nothing is. The size scaled; each line
// unbroken over its scaled length at its scaled place, the scale rounded
// wide; between two crossings, exactly that wide.
template <typename IsBlack> std::string boardLinesFault(int width, int height, int dpi, IsBlack isBlack)
{
    auto scaled = [dpi](int pixels) { return tonewick::layout::scaled(pixels, dpi); };
    const int lineWidth = tonewick::layout::lineWidth(dpi);
    if (width != scaled(boardWidth) || height != scaled(boardHeight))
        return "size " + std::to_string(width) + "x" + std::to_string(height);
    for (const Line& l : boardLines) {
        auto ink = [&](int along, int across) {
            return l.horizontal ? isBlack(along, across) : isBlack(across, along);
        };
        const std::string name = "the line at " + std::to_string(l.at);
        for (int along = scaled(l.from); along < scaled(l.to) + lineWidth; ++along)
            for (int across = scaled(l.at); across < scaled(l.at) + lineWidth; ++across)
                if (!ink(along, across))
                    return name + " is broken at " + std::to_string(along) + ", " + std::to_string(across);
        const int along = scaled(l.horizontal ? 120 : 20);
        const int from = scaled(l.at);
        int run = 0;
        while (from + run < (l.horizontal ? height : width) && ink(along, from + run))
            ++run;
        if (ink(along, from - 1) || run != lineWidth)
            return name + " is " + std::to_string(run + (ink(along, from - 1) ? 1 : 0)) + " wide at "
                + std::to_string(along) + ", not " + std::to_string(lineWidth) + " from " + std::to_string(from);
    }
    return {};
}

} // namespace picturefacts
