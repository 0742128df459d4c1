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
    return static_cast<int>(std::lround(pixels * ratio));
}

std::vector<Shape> meterShapes(const Display& shown, int width, int height, double ratio)
{
    namespace ll = layout;
    const auto px = [ratio](int pixels) { return devicePixels(pixels, ratio); };
    const int margin = px(ll::kMeterMargin);
    const int line = std::max(1, px(1));
    const int top = px(ll::kScaleTop);
    // The base line closes the long ticks; the band lies whole below it.
    const int base = top + px(ll::kLongTick);
    std::vector<Shape> shapes;
    shapes.push_back({0, 0, width, height, ll::meterBackground});

    const int bandLeft = ll::meterX(-kInTuneCents, width, margin) - line / 2;
    const int bandRight = ll::meterX(kInTuneCents, width, margin) - line / 2 + line;
    shapes.push_back({bandLeft, base, bandRight - bandLeft, px(ll::kBandHeight), ll::inTuneBandColour});
    for (int c = -50; c <= 50; c += ll::kTickStepCents) {
        const bool longTick = c % 50 == 0;
        shapes.push_back({ll::meterX(c, width, margin) - line / 2, top, line,
                          px(longTick ? ll::kLongTick : ll::kShortTick), ll::scaleColour});
    }
    const int left = ll::meterX(-50, width, margin) - line / 2;
    shapes.push_back(
        {left, base - line, ll::meterX(50, width, margin) - line / 2 + line - left, line, ll::scaleColour});

    if (shown.needleShown) {
        const int needle = std::max(1, px(ll::kNeedleWidth));
        const int needleTop = px(ll::kNeedleTop);
        shapes.push_back({ll::meterX(shown.needleCents, width, margin) - needle / 2, needleTop, needle,
                          height - px(ll::kNeedleBottomGap) - needleTop,
                          shown.dimmed       ? ll::dimmedColour
                              : shown.inTune ? ll::inTuneNeedleColour
                                             : ll::needleColour});
    }
    return shapes;
}

} // namespace tonewick::listen
