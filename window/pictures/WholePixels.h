#pragma once

// Enlarging a picture made of one-pixel lines for a scaled screen, with no
// smoothing: every pixel's place scales, every line keeps one width (the
// scale rounded) and stays unbroken along its length. Standard C++ only, for
// both front ends.

#include "ControlTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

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

// The same for a picture of 32-bit pixels, rows top first and no gap between
// them: `out` (layout::scaled(width, dpi) x layout::scaled(height, dpi)
// pixels) gets the enlargement. The ground is the corner's colour; every
// other pixel is ink and keeps its own colour.
inline void enlargeLinePicture(std::span<const std::uint32_t> in, int width, int height, int dpi,
                               std::span<std::uint32_t> out)
{
    const int outWidth = layout::scaled(width, dpi);
    const std::uint32_t ground = in[0];
    std::fill(out.begin(), out.end(), ground);
    auto at = [&](int x, int y) { return in[static_cast<std::size_t>(y) * width + x]; };
    enlargeLines(
        width, height, dpi, [&](int x, int y) { return at(x, y) != ground; },
        [&](int x, int y, int left, int top, int right, int bottom) {
            for (int row = top; row < bottom; ++row)
                std::fill(out.begin() + static_cast<std::ptrdiff_t>(row) * outWidth + left,
                          out.begin() + static_cast<std::ptrdiff_t>(row) * outWidth + right, at(x, y));
        });
}

} // namespace tonewick::pictures
