/*
 * Turns a Display into filled rectangles and text boxes for the front ends to draw; nothing is
 * painted here. Widths and heights come in already as device pixels, while each layout length is
 * scaled on its own through devicePixels. No state is kept between calls. The order of the
 * returned shapes matters, since later ones cover earlier ones.
 */
#include "MeterShapes.h"

#include "ListenLayout.h"

#include <algorithm>
#include <cmath>

namespace tonewick::listen {

bool operator==(const Shape& a, const Shape& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height
        && a.colour.red == b.colour.red && a.colour.green == b.colour.green && a.colour.blue == b.colour.blue;
}

int devicePixels(int pixels, double ratio)
{
    // Halves round away from zero: at a ratio of 1.5, 1 pixel becomes 2 and 3 become 5.
    return static_cast<int>(std::lround(pixels * ratio));
}

std::vector<Shape> meterShapes(const Display& shown, int width, int height, double ratio)
{
    namespace ll = layout;
    const auto px = [ratio](int pixels) { return devicePixels(pixels, ratio); };
    const int margin = px(ll::kMeterMargin);
    // Never under one device pixel, or a small ratio would round the lines away.
    const int line = std::max(1, px(1));
    const int top = px(ll::kScaleTop);
    // The base line closes the long ticks; the band lies whole below it.
    const int base = top + px(ll::kLongTick);
    std::vector<Shape> shapes;
    shapes.push_back({0, 0, width, height, ll::meterBackground});

    // The band runs between the outer edges of lines centred on its two limits, so it takes in
    // their full thickness.
    const int bandLeft = ll::meterX(-kInTuneCents, width, margin) - line / 2;
    const int bandRight = ll::meterX(kInTuneCents, width, margin) - line / 2 + line;
    shapes.push_back({bandLeft, base, bandRight - bandLeft, px(ll::kBandHeight), ll::inTuneBandColour});
    for (int c = -50; c <= 50; c += ll::kTickStepCents) {
        // True at -50, 0 and 50; the remainder is 0 for negative multiples too.
        const bool longTick = c % 50 == 0;
        shapes.push_back({ll::meterX(c, width, margin) - line / 2, top, line,
                          px(longTick ? ll::kLongTick : ll::kShortTick), ll::scaleColour});
    }
    // Overlaps the feet of the long ticks and ends at base, where the band begins, spanning the
    // outer edges of the end ticks.
    const int left = ll::meterX(-50, width, margin) - line / 2;
    shapes.push_back(
        {left, base - line, ll::meterX(50, width, margin) - line / 2 + line - left, line, ll::scaleColour});

    if (shown.needleShown) {
        const int needle = std::max(1, px(ll::kNeedleWidth));
        const int needleTop = px(ll::kNeedleTop);
        // Dimmed wins over in tune: a held reading loses the in-tune colour.
        const ll::Rgb colour = shown.dimmed ? ll::dimmedColour
            : shown.inTune                  ? ll::inTuneNeedleColour
                                            : ll::needleColour;
        const int x = ll::meterX(shown.needleCents, width, margin) - needle / 2;
        shapes.push_back({x, needleTop, needle, px(ll::kNeedleBottom) - needleTop, colour});
        // Beyond the scale's end: a wedge beside the needle, pointing off the
        // scale, a device line a column.
        if (shown.beyond != 0) {
            const int length = px(ll::kBeyondMark);
            const int middle = px(ll::kBeyondMarkTop) + length;
            // The tallest column touches the needle without overlapping it, and each next one is 2
            // shorter: a length of 4 gives heights 8, 6, 4, 2.
            for (int k = 0; k < length; ++k) {
                const int half = length - k;
                const int column = shown.beyond < 0 ? x - 1 - k : x + needle + k;
                shapes.push_back({column, middle - half, 1, 2 * half, colour});
            }
        }
    }
    return shapes;
}

std::vector<MeterText> meterTexts(int width, int height, double ratio)
{
    namespace ll = layout;
    (void)height;
    const auto px = [ratio](int pixels) { return devicePixels(pixels, ratio); };
    const int margin = px(ll::kMeterMargin);
    const int gap = std::max(1, px(2));
    const int top = px(ll::kNumbersTop), tall = px(ll::kNumbersHeight);
    const int middle = ll::meterX(0, width, margin);
    // The end labels' boxes meet here without overlapping: at width 216 and gap 2 they cover 2 to
    // 107 and 108 to 213.
    const int half = width / 2;
    const int ends = px(ll::kEndsTop), endsTall = px(ll::kEndsHeight);
    return {
        {"-50", gap, top, half - gap, tall, ll::Align::Left},
        {"0", middle - half / 2, top, half, tall, ll::Align::Centre},
        {"+50", half, top, width - gap - half, tall, ll::Align::Right},
        {std::string(ll::kFlatEnd), gap, ends, half - gap, endsTall, ll::Align::Left},
        {std::string(ll::kSharpEnd), half, ends, width - gap - half, endsTall, ll::Align::Right},
    };
}

std::vector<Shape> levelShapes(const Display& shown, int width, int height, double ratio)
{
    namespace ll = layout;
    const int line = std::max(1, devicePixels(1, ratio));
    std::vector<Shape> shapes;
    shapes.push_back({0, 0, width, height, ll::scaleColour});
    // Laid over the full rectangle, leaving only a border of the frame's colour.
    shapes.push_back({line, line, width - 2 * line, height - 2 * line, ll::levelBackground});
    if (shown.levelDb) {
        // kLevelLowest is negative: that level gives 0, half of it 0.5, and 0 dB or louder 1.
        const double part = std::clamp((*shown.levelDb - ll::kLevelLowest) / -ll::kLevelLowest, 0.0, 1.0);
        const int filled = static_cast<int>(std::lround(part * (width - 2 * line)));
        if (filled > 0)
            shapes.push_back({line, line, filled, height - 2 * line, ll::levelColour});
    }
    return shapes;
}

// Unlike the bar, the number is not clamped to the scale.
std::string levelText(const Display& shown)
{
    if (!shown.levelDb)
        return "Nothing heard";
    // A whole number: -0.4 dB is "0 dB", never "-0 dB" as a float's rounding says it.
    return std::to_string(std::lround(*shown.levelDb)) + " dB";
}

} // namespace tonewick::listen
