#pragma once

// The Listen window as a table, as ControlTable.h is for the tuning window:
// its controls' places and sizes in pixels at 96 dots per inch from the
// client area's top-left corner, its fonts, the meter's drawing and colours,
// and where it opens. Both front ends build the window from here. Standard
// C++ only: no toolkit.

#include "Controls.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tonewick::listen::layout {

using tonewick::layout::Control;
using tonewick::layout::Kind;
using tonewick::layout::kNoTabIndex;
using tonewick::layout::Rgb;

inline constexpr std::string_view kTitle = "Tonewick - Listen";

inline constexpr int kClientWidth = 232;
inline constexpr int kClientHeight = 290;

// The string, large, and the note heard; the meter with its needle, its
// numbers and its ends' words; the cents and the Hz on one line; the state's
// words on up to three lines (a fault's line is the longest); the octave, or
// how to get a string's reading, on up to two; the input's level; and the one
// button.
inline constexpr Control lblString{"lblString", Kind::Label, "", 8, 8, 216, 33, kNoTabIndex};
inline constexpr Control lblNote{"lblNote", Kind::Label, "", 8, 43, 216, 17, kNoTabIndex};
inline constexpr Control picMeter{"picMeter", Kind::Picture, "", 8, 64, 216, 70, kNoTabIndex};
inline constexpr Control lblCents{"lblCents", Kind::Label, "", 8, 138, 105, 17, kNoTabIndex};
inline constexpr Control lblHz{"lblHz", Kind::Label, "", 119, 138, 105, 17, kNoTabIndex};
inline constexpr Control lblStatus{"lblStatus", Kind::Label, "", 8, 159, 216, 54, kNoTabIndex};
inline constexpr Control lblAdvice{"lblAdvice", Kind::Label, "", 8, 215, 216, 36, kNoTabIndex};
inline constexpr Control lblLevel{"lblLevel", Kind::Label, "Input level", 8, 255, 110, 15, kNoTabIndex};
inline constexpr Control picLevel{"picLevel", Kind::Picture, "", 8, 272, 110, 10, kNoTabIndex};
inline constexpr Control cmdClose{"cmdClose", Kind::CommandButton, "Close", 135, 257, 89, 25, 0};

// In the order a screen reader lists them.
inline constexpr std::array<const Control*, 10> controls{&lblString, &lblNote,   &picMeter, &lblCents, &lblHz,
                                                         &lblStatus, &lblAdvice, &lblLevel, &picLevel, &cmdClose};

// Every control inside the client area and none overlapping another.
// By index, not by address: GCC 12 with AddressSanitizer cannot compare the
// addresses of two objects at compile time.
static_assert([] {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& a = *controls[i];
        if (a.left < 0 || a.top < 0 || a.left + a.width > kClientWidth || a.top + a.height > kClientHeight)
            return false;
        for (std::size_t j = 0; j < controls.size(); ++j) {
            const Control& b = *controls[j];
            if (i != j && a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height
                && b.top < a.top + a.height)
                return false;
        }
    }
    return true;
}());

// The strum view: a row for each string (1st to 4th, top to bottom) where
// the single view's string, note, meter and numbers are, which are hidden
// while it shows.
inline constexpr std::array<Control, 4> lblStrumRows{{
    {"lblStrum1", Kind::Label, "", 8, 8, 216, 34, kNoTabIndex},
    {"lblStrum2", Kind::Label, "", 8, 45, 216, 34, kNoTabIndex},
    {"lblStrum3", Kind::Label, "", 8, 82, 216, 34, kNoTabIndex},
    {"lblStrum4", Kind::Label, "", 8, 119, 216, 34, kNoTabIndex},
}};

// The rows inside the client area, clear of each other and of every control
// that stays shown beside them.
static_assert([] {
    const std::array<const Control*, 5> shown{&lblStatus, &lblAdvice, &lblLevel, &picLevel, &cmdClose};
    const auto overlap = [](const Control& a, const Control& b) {
        return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height
            && b.top < a.top + a.height;
    };
    for (std::size_t i = 0; i < lblStrumRows.size(); ++i) {
        const Control& a = lblStrumRows[i];
        if (a.left < 0 || a.top < 0 || a.left + a.width > kClientWidth || a.top + a.height > kClientHeight)
            return false;
        for (std::size_t j = 0; j < lblStrumRows.size(); ++j)
            if (i != j && overlap(a, lblStrumRows[j]))
                return false;
        for (const Control* b : shown)
            if (overlap(a, *b))
                return false;
    }
    return true;
}());

// Fonts. An empty face is the system's own face for dialogs (the desktop's
// on Linux, the message font on Windows), at the points given.
struct Font {
    std::string_view face;
    int points;
    int weight; // 400 normal, 700 bold
};
inline constexpr Font stringFont{"", 20, 700};
inline constexpr Font readingFont{"", 10, 400};
inline constexpr Font statusFont{"", 10, 400};
inline constexpr Font noteFont{"", 10, 700};
inline constexpr Font adviceFont{"", 9, 400};
// The meter's numbers and its ends' words, and the level's caption.
inline constexpr Font meterFont{"", 7, 400};
inline constexpr Font strumFont{"", 10, 700};

// How each label lines up its text.
enum class Align { Left, Centre, Right };
inline constexpr Align stringAlign = Align::Centre;
inline constexpr Align centsAlign = Align::Left;
inline constexpr Align hzAlign = Align::Right;
inline constexpr Align statusAlign = Align::Centre;
inline constexpr Align noteAlign = Align::Centre;
inline constexpr Align adviceAlign = Align::Centre;
inline constexpr Align levelAlign = Align::Left;
inline constexpr Align strumAlign = Align::Left;

// The meter, inside picMeter: the scale's numbers (-50, 0, +50) above a
// scale from -50 to +50 cents across the width less a margin each side, the
// in-tune band shaded, a tick every 10 cents (long at -50, 0 and +50), the
// needle from the ticks' tops down, a mark beside it where the reading lies
// beyond the scale's end, and the ends' words ("flat", "sharp") below.
inline constexpr int kMeterMargin = 8;
inline constexpr int kNumbersTop = 1;
inline constexpr int kNumbersHeight = 12;
inline constexpr int kScaleTop = 14; // the ticks' tops
inline constexpr int kShortTick = 8; // the ticks' lengths
inline constexpr int kLongTick = 14;
inline constexpr int kBandHeight = 6;    // the in-tune band, below the ticks
inline constexpr int kNeedleTop = 14;    // the needle spans from here ...
inline constexpr int kNeedleBottom = 50; // ... to here, clear of the words
inline constexpr int kNeedleWidth = 2;
inline constexpr int kBeyondMark = 6; // the mark's length, pointing off the scale
inline constexpr int kBeyondMarkTop = 38;
inline constexpr int kEndsTop = 54; // the ends' words
inline constexpr int kEndsHeight = 14;
inline constexpr int kTickStepCents = 10;
inline constexpr std::string_view kFlatEnd = "flat";
inline constexpr std::string_view kSharpEnd = "sharp";

// The needle's or a tick's x in picMeter, for cents in -50 to +50 (clamped),
// at the meter's width in pixels on the screen. Rounded to whole pixels, so
// that lines stay sharp.
constexpr int meterX(double cents, int width, int margin)
{
    const double c = std::clamp(cents, -50.0, 50.0);
    const double x = margin + (c + 50.0) / 100.0 * (width - 1 - 2 * margin);
    return static_cast<int>(x + 0.5);
}

inline constexpr Rgb meterBackground{255, 255, 255};
inline constexpr Rgb scaleColour{0, 0, 0};
inline constexpr Rgb inTuneBandColour{160, 220, 160};
inline constexpr Rgb needleColour{200, 0, 0};
inline constexpr Rgb inTuneNeedleColour{0, 140, 0};
// The input's level: its bar from kLevelLowest to 0 dBFS.
inline constexpr double kLevelLowest = -60.0;
inline constexpr Rgb levelBackground{255, 255, 255};
inline constexpr Rgb levelColour{40, 110, 200};
// A strum's string in tune, and one not heard.
inline constexpr Rgb strumInTuneColour{0, 120, 0};
inline constexpr Rgb strumNotHeardColour{120, 120, 120};
// A held reading and its needle: dimmed.
inline constexpr Rgb dimmedColour{150, 150, 150};

// Where the window opens: beside the tuning window, a gap to its right;
// where that leaves the screen, to its left; failing both, below it, or
// above it; failing all, at the screen's right edge. Frames in screen
// pixels, title bars and borders included.
struct Rect {
    int left, top, width, height;
};
inline constexpr int kGapToTuningWindow = 8; // at 96 dpi
struct Point {
    int x, y;
};
constexpr Point besideTuningWindow(Rect tuning, int width, int height, Rect screen, int gap)
{
    const int right = tuning.left + tuning.width + gap;
    const int left = tuning.left - gap - width;
    const int screenRight = screen.left + screen.width, screenBottom = screen.top + screen.height;
    const auto yClamped = [&](int y) { return std::clamp(y, screen.top, std::max(screen.top, screenBottom - height)); };
    if (right + width <= screenRight)
        return {std::max(right, screen.left), yClamped(tuning.top)};
    if (left >= screen.left)
        return {left, yClamped(tuning.top)};
    // Neither side has room: below or above it, never over it.
    const int x = std::max(screen.left, std::min(tuning.left, screenRight - width));
    const int below = tuning.top + tuning.height + gap;
    if (below + height <= screenBottom)
        return {x, below};
    const int above = tuning.top - gap - height;
    if (above >= screen.top)
        return {x, above};
    return {std::max(screen.left, screenRight - width), yClamped(tuning.top)};
}

} // namespace tonewick::listen::layout
