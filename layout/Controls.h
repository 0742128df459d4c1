#pragma once

// What a window's table is made of, for the tuning window's table
// (window/ControlTable.h) and the Listen window's (listen/ListenLayout.h)
// alike: a control's kind, name, caption, place and size in pixels at 96
// dots per inch, how those scale with the screen's dpi, and a colour.
// Standard C++ only: no toolkit, and nothing of either window.

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tonewick::layout {

enum class Kind { CommandButton, CheckBox, Label, Circle, Picture };

inline constexpr int kNoTabIndex = -1;

struct Control {
    std::string_view name;
    Kind kind;
    std::string_view caption;
    int left, top, width, height;
    int tabIndex;

    // Whether the control takes the focus with the Tab key.
    constexpr bool takesFocus() const { return kind == Kind::CommandButton || kind == Kind::CheckBox; }
};

// On a scaled screen every place and size scales by dpi / 96, rounded to the
// nearest pixel as Windows' MulDiv rounds.
inline constexpr int kBaseDpi = 96;
constexpr int scaled(int pixels, int dpi)
{
    return (pixels * dpi + (pixels < 0 ? -kBaseDpi / 2 : kBaseDpi / 2)) / kBaseDpi;
}
// A line one pixel wide at 96 dpi: the scale rounded, never thinner than 1.
constexpr int lineWidth(int dpi)
{
    return std::max(1, scaled(1, dpi));
}

struct Rgb {
    std::uint8_t red, green, blue;
};

} // namespace tonewick::layout
