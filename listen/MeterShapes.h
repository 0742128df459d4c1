#pragma once

// The meter as rectangles of one colour each, in the screen's device pixels,
// so that both front ends fill exactly the same pixels: the background, the
// in-tune band, the ticks, the scale's base line and the needle. Standard
// C++ only.

#include "ControlTable.h"
#include "ListenModel.h"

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

// The layout's pixels in device pixels: rounded, as both platforms round.
int devicePixels(int pixels, double ratio);

} // namespace tonewick::listen
