#pragma once

// Enlarging a picture made of one-pixel lines for a scaled screen, with no
// smoothing: every pixel's place scales, every line keeps one width (the
// scale rounded) and stays unbroken along its length. Standard C++ only, for
// both front ends.

#include "ControlTable.h"

#include <algorithm>

namespace tonewick::pictures {

// Calls fill(x, y, left, top, right, bottom) with the device rectangle, right
// and bottom exclusive, that the ink pixel (x, y) of a width x height picture
// covers at dpi; isInk(x, y) tells ink from ground. The enlarged picture is
// layout::scaled(width, dpi) x layout::scaled(height, dpi).
template <typename IsInk, typename Fill> void enlargeLines(int width, int height, int dpi, IsInk isInk, Fill fill)
{
    using layout::scaled;
    const int line = layout::lineWidth(dpi);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!isInk(x, y))
                continue;
            // Across a line, its width; along it, up to the next pixel's place.
            const int left = scaled(x, dpi), top = scaled(y, dpi);
            int right = left + line, bottom = top + line;
            if (x + 1 < width && isInk(x + 1, y))
                right = std::max(right, scaled(x + 1, dpi));
            if (y + 1 < height && isInk(x, y + 1))
                bottom = std::max(bottom, scaled(y + 1, dpi));
            fill(x, y, left, top, std::min(right, scaled(width, dpi)), std::min(bottom, scaled(height, dpi)));
        }
}

} // namespace tonewick::pictures
