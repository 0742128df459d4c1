#pragma once

// The meter as rectangles of one colour each, in the screen's device pixels,
// so that both front ends fill exactly the same pixels: the background, the
// in-tune band, the ticks, the scale's base line and the needle. Standard
// C++ only.

#include "ListenLayout.h"
#include "ListenModel.h"

#include <string>
#include <vector>

namespace tonewick::listen {

struct Shape {
    int left, top, width, height;
    tonewick::layout::Rgb colour;
};
bool operator==(const Shape& a, const Shape& b);

// In the order they are filled, for a meter of width x height device pixels
// on a screen of `ratio` device pixels to the layout's pixel (dpi / 96).
std::vector<Shape> meterShapes(const Display& shown, int width, int height, double ratio);

// The meter's texts, in the layout's meterFont and the scale's colour: each
// in a box of device pixels, lined up in it as said.
struct MeterText {
    std::string text;
    int left, top, width, height;
    layout::Align align;
};
std::vector<MeterText> meterTexts(int width, int height, double ratio);

// The input level's bar, as the meter's shapes: its frame, its ground and
// the level filled from the left.
std::vector<Shape> levelShapes(const Display& shown, int width, int height, double ratio);
// The level as a screen reader is told it, both windows alike: in whole dB,
// or that nothing is heard yet.
std::string levelText(const Display& shown);

// The layout's pixels in device pixels: rounded, as both platforms round.
int devicePixels(int pixels, double ratio);

} // namespace tonewick::listen
