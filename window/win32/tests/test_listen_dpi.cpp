// The Listen window on a computer that starts at a given system dpi, and moved
// between screens of other dpi, in the program's own process setting (its
// manifest and resources are linked in). Run once for each system dpi, set in
// the prefix before Wine starts (tests/wine/at-system-dpi), which it takes as
// its argument; Wine never sends WM_DPICHANGED, so the test sends it as
// Windows does. At start and after each move: the client area, every
// control's place and size, the fonts, every text the window can show whole
// in its control, and the meter's lines sharp. No microphone is opened: the
// capture is given a library that does not exist.
#include "Check.h"
#include "ListenLayout.h"
#include "ListenModel.h"
#include "Faults.h"
#include "PerMonitor.h"
#include "WaveInCapture.h"
#include "Win32Probes.h"
#include "frmListen.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace layout = tonewick::listen::layout;
namespace owners = tonewick::testing::win32;
using tonewick::layout::scaled;
using tonewick::listen::ListenModel;
using tonewick::testing::win32::fontOf;

namespace {

HWND g_window = nullptr;

HWND control(const tonewick::layout::Control& c)
{
    // The strum view's rows come after the controls.
    for (size_t i = 0; i < layout::lblStrumRows.size(); ++i)
        if (&c == &layout::lblStrumRows[i])
            return GetDlgItem(g_window, frmListen::kFirstControlId + static_cast<int>(layout::controls.size() + i));
    const auto at = std::find(layout::controls.begin(), layout::controls.end(), &c);
    return GetDlgItem(g_window, frmListen::kFirstControlId + static_cast<int>(at - layout::controls.begin()));
}

RECT placeOf(HWND child)
{
    return owners::placeIn(g_window, child);
}

// What a control draws, its colours without the alpha byte.
std::vector<std::uint32_t> drawn(HWND child, int width, int height)
{
    std::vector<std::uint32_t> pixels = owners::drawn(child, width, height);
    for (std::uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// The ink of a drawing, every pixel not of the commonest colour, from the
// top-left corner of the box round it, as a picture of its own.
std::string inkOf(const std::vector<std::uint32_t>& pixels, int width, int height)
{
    std::map<std::uint32_t, int> count;
    for (std::uint32_t p : pixels)
        ++count[p];
    if (count.empty())
        return {};
    const std::uint32_t ground = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                                     return a.second < b.second;
                                 })->first;
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<size_t>(y) * width + x] != ground) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    std::string picture;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            picture += p != ground ? std::to_string(p) + "," : ".";
        }
        picture += '|';
    }
    return picture;
}

// The text is whole in its label: the ink the label draws at its own size is
// the ink it draws much larger, where nothing can cut it. The state's label
// and the advice wrap their words: they only grow taller, so that their lines
// break as before.
void checkTextWhole(const tonewick::layout::Control& c, const std::string& text, int dpi)
{
    HWND child = control(c);
    std::wstring wide;
    for (char ch : text)
        wide += ch == '&' ? std::wstring(L"&&") : std::wstring(1, static_cast<wchar_t>(ch));
    SetWindowTextW(child, wide.c_str());
    RECT r;
    GetClientRect(child, &r);
    const int width = r.right, height = r.bottom;
    const std::string ink = inkOf(drawn(child, width, height), width, height);
    const bool wraps = &c == &layout::lblStatus || &c == &layout::lblAdvice
        || std::any_of(layout::lblStrumRows.begin(), layout::lblStrumRows.end(),
                       [&](const tonewick::layout::Control& row) { return &row == &c; });
    const int wideWidth = wraps ? width : width * 5, tallHeight = height * 3;
    SetWindowPos(child, nullptr, 0, 0, wideWidth, tallHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::string wideInk = inkOf(drawn(child, wideWidth, tallHeight), wideWidth, tallHeight);
    SetWindowPos(child, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK(!ink.empty());
    if (!CHECK(ink == wideInk))
        std::printf("  %s at %d dpi: \"%s\" is cut in its %d x %d pixels\n", std::string(c.name).c_str(), dpi,
                    text.c_str(), width, height);
}

// The meter's ticks, each a whole number of pixels wide, with the background
// right beside it.
void checkMeterSharp(int dpi)
{
    HWND meter = control(layout::picMeter);
    RECT r;
    GetClientRect(meter, &r);
    const std::vector<std::uint32_t> pixels = drawn(meter, r.right, r.bottom);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * r.right + x]; };
    const auto rgb = [](tonewick::layout::Rgb c) { return std::uint32_t(c.red) << 16 | c.green << 8 | c.blue; };
    const int line = tonewick::layout::lineWidth(dpi);
    const int y = scaled(layout::kScaleTop, dpi) + 1;
    for (int cents = -50; cents <= 50; cents += layout::kTickStepCents) {
        const tonewick::testing::Row row(std::to_string(cents) + " cents");
        const int x = layout::meterX(cents, r.right, scaled(layout::kMeterMargin, dpi)) - line / 2;
        for (int i = 0; i < line; ++i)
            CHECK_EQ(at(x + i, y), rgb(layout::scaleColour));
        CHECK_EQ(at(x - 1, y), rgb(layout::meterBackground));
        CHECK_EQ(at(x + line, y), rgb(layout::meterBackground));
    }
}

// Every text the window shows, by label: the longest of each kind.
std::vector<std::pair<const tonewick::layout::Control*, std::string>> texts()
{
    std::vector<std::pair<const tonewick::layout::Control*, std::string>> all;
    for (int i = 0; i < 4; ++i) {
        all.emplace_back(&layout::lblString, ListenModel::stringName(i));
        all.emplace_back(&layout::lblStatus, "Playing " + ListenModel::stringName(i));
    }
    // A reading lies between 100 and 1200 Hz: at most 1737 cents from a string.
    for (double cents : {-1799.9, 1799.9, -0.1})
        all.emplace_back(&layout::lblCents, ListenModel::centsText(cents));
    for (double hz : {1199.9, 100.0})
        all.emplace_back(&layout::lblHz, ListenModel::hzText(hz));
    for (const char* state : {"In tune", "Tune up", "Tune down", "Pluck a string", "Tune down, last heard"})
        all.emplace_back(&layout::lblStatus, state);
    for (const std::string_view advice :
         {tonewick::listen::kOctaveBelow, tonewick::listen::kOctaveAbove, tonewick::listen::kChooseString})
        all.emplace_back(&layout::lblAdvice, std::string(advice));
    all.emplace_back(&layout::lblNote, "Note A#4");
    // The strum view's widest rows, and a string not heard.
    for (const tonewick::layout::Control& row : layout::lblStrumRows) {
        all.emplace_back(&row, "2nd - E: +50.0 cents, Tune down");
        all.emplace_back(&row, "3rd - C: not heard");
    }
    all.emplace_back(&layout::lblLevel, std::string(layout::lblLevel.caption));
    // Every fault's line.
    for (const tonewick::listen::FaultFacts& f : tonewick::listen::kFaults)
        all.emplace_back(&layout::lblStatus, tonewick::listen::faultLine(f.kind));
    return all;
}

void checkWindowAt(int dpi)
{
    RECT client;
    GetClientRect(g_window, &client);
    CHECK_EQ(client.right, scaled(layout::kClientWidth, dpi));
    CHECK_EQ(client.bottom, scaled(layout::kClientHeight, dpi));
    std::vector<const tonewick::layout::Control*> placed(layout::controls.begin(), layout::controls.end());
    for (const tonewick::layout::Control& row : layout::lblStrumRows)
        placed.push_back(&row);
    for (const tonewick::layout::Control* c : placed) {
        const tonewick::testing::Row row(std::string(c->name));
        const RECT r = placeOf(control(*c));
        CHECK_EQ(r.left, scaled(c->left, dpi));
        CHECK_EQ(r.top, scaled(c->top, dpi));
        CHECK_EQ(r.right - r.left, scaled(c->width, dpi));
        CHECK_EQ(r.bottom - r.top, scaled(c->height, dpi));
    }
    CHECK_EQ(fontOf(control(layout::lblString)).lfHeight, -MulDiv(layout::stringFont.points, dpi, 72));
    CHECK_EQ(fontOf(control(layout::lblString)).lfWeight, layout::stringFont.weight);
    CHECK_EQ(fontOf(control(layout::lblCents)).lfHeight, -MulDiv(layout::readingFont.points, dpi, 72));
    CHECK_EQ(fontOf(control(layout::lblStatus)).lfHeight, -MulDiv(layout::statusFont.points, dpi, 72));
    CHECK_EQ(fontOf(control(layout::lblStatus)).lfWeight, layout::statusFont.weight);
    for (const auto& [c, text] : texts()) {
        const tonewick::testing::Row row(std::string(c->name) + " \"" + text + "\"");
        checkTextWhole(*c, text, dpi);
    }
    checkMeterSharp(dpi);
    // The icons at the dpi: 32 and 16 pixels at 96, in proportion.
    for (const auto& [which, size] : {std::pair{ICON_BIG, 32}, std::pair{ICON_SMALL, 16}}) {
        ICONINFO info{};
        auto icon = reinterpret_cast<HICON>(SendMessageW(g_window, WM_GETICON, which, 0));
        CHECK(icon && GetIconInfo(icon, &info));
        const owners::Bitmap colour(info.hbmColor), mask(info.hbmMask);
        BITMAP bitmap{};
        GetObjectW(colour.get(), sizeof bitmap, &bitmap);
        CHECK_EQ(bitmap.bmWidth, scaled(size, dpi));
    }
}

int g_systemDpi = 0;

void opensAtTheSystemDpi()
{
    checkWindowAt(g_systemDpi);
}

// WM_DPICHANGED as Windows sends it, the window moved a little.
void movedBetweenScreens()
{
    const std::map<int, std::vector<int>> moves{{96, {144, 192, 96}}, {144, {96, 144}}, {192, {96, 192}}};
    int from = g_systemDpi;
    for (int dpi : moves.at(g_systemDpi)) {
        const tonewick::testing::Row row(std::to_string(from) + " to " + std::to_string(dpi) + " dpi");
        RECT now;
        GetWindowRect(g_window, &now);
        RECT suggested{now.left + 7, now.top + 5, now.left + 7 + MulDiv(now.right - now.left, dpi, from),
                       now.top + 5 + MulDiv(now.bottom - now.top, dpi, from)};
        SendMessageW(g_window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        GetWindowRect(g_window, &now);
        CHECK_EQ(now.left, suggested.left);
        CHECK_EQ(now.top, suggested.top);
        from = dpi;
        checkWindowAt(dpi);
    }
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    g_systemDpi = argc == 2 ? _wtoi(argv[1]) : 0;
    if (g_systemDpi != 96 && g_systemDpi != 144 && g_systemDpi != 192) {
        std::printf("usage: test_listen_dpi.exe <system dpi: 96, 144 or 192>\n");
        return 2;
    }
    if (static_cast<int>(tonewick::win32::systemDpi()) != g_systemDpi) {
        std::printf("FAIL the system dpi is %u, not %d\n", tonewick::win32::systemDpi(), g_systemDpi);
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    tonewick::listen::Listener::Parts parts;
    parts.targets = [] { return tonewick::listen::Targets{440, 329.63, 261.63, 392}; };
    parts.capture = [] { return std::make_unique<tonewick::WaveInCapture>(L"no-such-library.dll"); };
    frmListen window(GetModuleHandleW(nullptr), std::move(parts));
    window.open(nullptr);
    g_window = window.handle();
    if (!g_window) {
        std::printf("FAIL the window was not created\n");
        return 1;
    }
    return tonewick::testing::run({
        {"opensAtTheSystemDpi", opensAtTheSystemDpi},
        {"movedBetweenScreens", movedBetweenScreens},
    });
}
