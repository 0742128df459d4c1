// The Win32 window on a computer that starts at a given system dpi, and moved
// between screens of other dpi, in the program's own process setting (its
// manifest and resources are linked in). Run once for each system dpi, set in
// the prefix before Wine starts (tests/wine/at-system-dpi), which it takes as
// its argument. Wine never sends WM_GETDPISCALEDSIZE nor WM_DPICHANGED, so
// the test sends them as Windows does. At start and after each move: the
// client area, every control's place and size, the fonts, every caption whole
// in its control, the diagram and the icons.
#include "BoardFacts.h"
#include "Check.h"
#include "ControlTable.h"
#include "DpiResources.h"
#include "PerMonitor.h"
#include "FakeSoundPlayers.h"
#include "Win32Probes.h"
#include "frmTune.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace layout = tonewick::layout;
namespace owners = tonewick::testing::win32;
using layout::scaled;
using tonewick::testing::win32::drawn;
using tonewick::testing::win32::fontOf;

namespace {

// Worked out by hand: the client area 232 x 178 times dpi / 96, halves
// rounded up; the labels' 12 points, dpi / 72 pixels a point; the icons 32
// and 16 pixels at 96 dpi times dpi / 96.
struct AtDpi {
    int dpi;
    int clientWidth, clientHeight;
    int labelFontHeight; // as LOGFONT's lfHeight: the character height, negative
    int bigIcon, smallIcon;
};
constexpr AtDpi kAt96{96, 232, 178, -16, 32, 16};
constexpr AtDpi kScaled[] = {
    {120, 290, 223, -20, 40, 20}, // 222.5 up to 223
    {144, 348, 267, -24, 48, 24},
    {168, 406, 312, -28, 56, 28}, // 311.5 up to 312
    {192, 464, 356, -32, 64, 32},
};

const AtDpi& at(int dpi)
{
    for (const AtDpi& a : kScaled)
        if (a.dpi == dpi)
            return a;
    return kAt96;
}

// The buttons' font, also worked out by hand. The stock GUI font is made for
// the system's dpi: 11 pixels at 96 times system dpi / 96 (halves away from
// zero, as Wine makes it). The buttons take it times the window's dpi over
// the system's, the same way rounded.
struct AtSystemDpi {
    int systemDpi;
    int stockGuiFontHeight;
    std::vector<int> moves;           // the window's dpi after each move, in turn
    std::map<int, int> guiFontHeight; // by the window's dpi
};
const AtSystemDpi kSystems[] = {
    // There and back again, through every dpi.
    {96, -11, {144, 192, 96, 120, 168, 96}, {{96, -11}, {120, -14}, {144, -17}, {168, -19}, {192, -22}}},
    // 16.5 to 17; at 96, 17 x 96 / 144 = 11.33 to 11.
    {144, -17, {96, 144}, {{144, -17}, {96, -11}}},
    {192, -22, {96, 192}, {{192, -22}, {96, -11}}},
};

HWND g_window = nullptr;
const AtSystemDpi* g_system = nullptr;

HWND control(const layout::Control& c)
{
    const auto at = std::find(layout::creationOrder.begin(), layout::creationOrder.end(), &c);
    return GetDlgItem(g_window, frmTune::kFirstControlId + static_cast<int>(at - layout::creationOrder.begin()));
}

RECT placeOf(HWND child)
{
    return owners::placeIn(g_window, child);
}

SIZE clientSize()
{
    RECT client;
    GetClientRect(g_window, &client);
    return {client.right, client.bottom};
}

// The frame's share of the outer size at dpi, as the system reckons it.
SIZE frameAt(int dpi)
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, GetWindowLongW(g_window, GWL_STYLE), FALSE, 0, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void answersScaledSize()
{
    for (const AtDpi& a : kScaled) {
        const tonewick::testing::Row row(std::to_string(a.dpi) + " dpi");
        SIZE answer{};
        CHECK(SendMessageW(g_window, WM_GETDPISCALEDSIZE, a.dpi, reinterpret_cast<LPARAM>(&answer)) != 0);
        const SIZE frame = frameAt(a.dpi);
        CHECK_EQ(answer.cx - frame.cx, a.clientWidth);
        CHECK_EQ(answer.cy - frame.cy, a.clientHeight);
    }
}

// The ink of a drawing inside a margin: every pixel not of the commonest
// colour, from the top-left corner of the box round them, as a picture of its
// own, rows joined by '|'. `afterFirstMark`: only what lies right of the
// leftmost mark (a check box's box).
std::string inkOf(const std::vector<std::uint32_t>& pixels, int width, int height, int margin,
                  bool afterFirstMark = false)
{
    std::map<std::uint32_t, int> count;
    for (int y = margin; y < height - margin; ++y)
        for (int x = margin; x < width - margin; ++x)
            ++count[pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF];
    if (count.empty())
        return {};
    const std::uint32_t ground = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                                     return a.second < b.second;
                                 })->first;
    auto ink = [&](int x, int y) { return (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != ground; };
    auto columnInked = [&](int x) {
        for (int y = margin; y < height - margin; ++y)
            if (ink(x, y))
                return true;
        return false;
    };
    int from = margin;
    if (afterFirstMark) {
        while (from < width - margin && !columnInked(from))
            ++from;
        while (from < width - margin && columnInked(from))
            ++from;
    }
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = margin; y < height - margin; ++y)
        for (int x = from; x < width - margin; ++x)
            if (ink(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    std::string picture;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            picture += ink(x, y) ? std::to_string(pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) + "," : ".";
        picture += '|';
    }
    return picture;
}

// The caption is whole in its control: the ink the control draws at its own
// size is the ink it draws much wider and taller, where nothing can cut it.
// A button's 3D edge (3 pixels) is left out of both. Wine draws a check box's
// box at the size for the system's dpi whatever the window's, and at a
// smaller window dpi than the system's its bottom row is cut (at 144 dpi, a
// box of 20 pixels in 17); Windows draws it for the window's dpi. There the
// box is left out: the caption is what is checked.
void checkCaptionWhole(const layout::Control& c, int dpi)
{
    HWND child = control(c);
    RECT r;
    GetClientRect(child, &r);
    const int width = r.right, height = r.bottom;
    const int margin = c.kind == layout::Kind::CommandButton ? 3 : 0;
    const bool boxAtAnotherDpi = c.kind == layout::Kind::CheckBox && dpi != g_system->systemDpi;
    const std::string ink = inkOf(drawn(child, width, height), width, height, margin, boxAtAnotherDpi);
    // Grown by an even number of pixels each way: centred text moves by whole
    // pixels, the same for the check box's box and its text.
    const int wideWidth = width * 5, tallHeight = height * 3 - height % 2;
    SetWindowPos(child, nullptr, 0, 0, wideWidth, tallHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::string wideInk = inkOf(drawn(child, wideWidth, tallHeight), wideWidth, tallHeight, margin,
                                      boxAtAnotherDpi);
    SetWindowPos(child, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK(!ink.empty());
    if (!CHECK(ink == wideInk))
        std::printf("  %.*s at %d dpi: its caption is cut in its %d x %d pixels\n", static_cast<int>(c.name.size()),
                    c.name.data(), dpi, width, height);
}

// The diagram as the picture control holds it.
void checkDiagram(int dpi)
{
    HWND picture = control(layout::imgFingerBoard);
    auto board = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    CHECK(GetObjectW(board, sizeof info, &info) != 0);
    BITMAPINFO want{};
    want.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    const owners::ScreenDc screen;
    CHECK_EQ(GetDIBits(screen.get(), board, 0, info.bmHeight, pixels.data(), &want, DIB_RGB_COLORS), info.bmHeight);
    auto colour = [&](int x, int y) { return pixels[static_cast<size_t>(y) * info.bmWidth + x] & 0xFFFFFF; };
    int black = 0, other = 0;
    for (DWORD p : pixels) {
        black += (p & 0xFFFFFF) == 0;
        other += (p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0xFFFFFF;
    }
    CHECK_EQ(other, 0);
    const std::string fault = picturefacts::boardLinesFault(info.bmWidth, info.bmHeight, dpi, [&](int x, int y) {
        return x >= 0 && y >= 0 && x < info.bmWidth && y < info.bmHeight && colour(x, y) == 0;
    });
    if (!CHECK(fault.empty()))
        std::printf("  the diagram: %s\n", fault.c_str());
    // The design's black pixels; at a whole multiple of its size, each a
    // square of that side.
    if (const int times = dpi / layout::kBaseDpi; dpi % layout::kBaseDpi == 0)
        CHECK_EQ(black, picturefacts::boardBlackPixels * times * times);
}

void checkIcon(WPARAM which, int size)
{
    auto icon = reinterpret_cast<HICON>(SendMessageW(g_window, WM_GETICON, which, 0));
    ICONINFO info{};
    CHECK(icon && GetIconInfo(icon, &info));
    const owners::Bitmap colourBitmap(info.hbmColor), mask(info.hbmMask);
    BITMAP colour{};
    GetObjectW(colourBitmap.get(), sizeof colour, &colour);
    CHECK_EQ(colour.bmWidth, size);
}

// WM_DPICHANGED as Windows sends it to a window that did not answer
// WM_GETDPISCALEDSIZE: the outer rectangle times the new dpi over the old,
// rounded, here also moved a little.
void moveTo(int fromDpi, int toDpi)
{
    RECT now;
    GetWindowRect(g_window, &now);
    const int left = now.left + 7, top = now.top + 5;
    RECT suggested{left, top, left + MulDiv(now.right - now.left, toDpi, fromDpi),
                   top + MulDiv(now.bottom - now.top, toDpi, fromDpi)};
    SendMessageW(g_window, WM_DPICHANGED, MAKEWPARAM(toDpi, toDpi), reinterpret_cast<LPARAM>(&suggested));
    GetWindowRect(g_window, &now);
    CHECK_EQ(now.left, left);
    CHECK_EQ(now.top, top);
}

// Everything the window shows at dpi, as the tables give it.
void checkWindowAt(int dpi)
{
    const LOGFONTW stockGui = [] {
        LOGFONTW f{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof f, &f);
        return f;
    }();
    const AtDpi& want = at(dpi);
    const SIZE client = clientSize();
    CHECK_EQ(client.cx, want.clientWidth);
    CHECK_EQ(client.cy, want.clientHeight);
    for (const layout::Control* c : layout::creationOrder) {
        const RECT r = placeOf(control(*c));
        CHECK_EQ(r.left, scaled(c->left, dpi));
        CHECK_EQ(r.top, scaled(c->top, dpi));
        CHECK_EQ(r.right - r.left, scaled(c->width, dpi));
        CHECK_EQ(r.bottom - r.top, scaled(c->height, dpi));
        if (c->kind == layout::Kind::Label) {
            CHECK_EQ(fontOf(control(*c)).lfHeight, want.labelFontHeight);
            CHECK_EQ(fontOf(control(*c)).lfWeight, layout::labelFont.weight);
        } else if (c->kind == layout::Kind::CommandButton || c->kind == layout::Kind::CheckBox) {
            const LOGFONTW f = fontOf(control(*c));
            CHECK(std::wstring(f.lfFaceName) == stockGui.lfFaceName);
            CHECK_EQ(f.lfHeight, g_system->guiFontHeight.at(dpi));
        }
        if (!c->caption.empty())
            checkCaptionWhole(*c, dpi);
    }
    checkDiagram(dpi);
    checkIcon(ICON_BIG, want.bigIcon);
    checkIcon(ICON_SMALL, want.smallIcon);
}

// The window opens on the system's screen, at the system's dpi.
void opensAtTheSystemDpi()
{
    LOGFONTW stockGui{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stockGui, &stockGui);
    CHECK_EQ(stockGui.lfHeight, g_system->stockGuiFontHeight);
    checkWindowAt(g_system->systemDpi);
}

void movedBetweenScreens()
{
    int from = g_system->systemDpi;
    for (int dpi : g_system->moves) {
        const tonewick::testing::Row row(std::to_string(from) + " to " + std::to_string(dpi) + " dpi");
        moveTo(from, dpi);
        from = dpi;
        checkWindowAt(dpi);
    }
}

// A diagram that cannot be enlarged (no bitmap has a width of 0) is the one
// for 96 dpi rather than none.
void diagramFallsBackWhole()
{
    const auto board = tonewick::win32::diagramForDpi(GetModuleHandleW(nullptr), 0);
    BITMAP info{};
    CHECK(board && GetObjectW(board.get(), sizeof info, &info) != 0);
    CHECK_EQ(info.bmWidth, picturefacts::boardWidth);
    CHECK_EQ(info.bmHeight, picturefacts::boardHeight);
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    const int systemDpi = argc == 2 ? _wtoi(argv[1]) : 0;
    for (const AtSystemDpi& system : kSystems)
        if (system.systemDpi == systemDpi)
            g_system = &system;
    if (!g_system) {
        std::printf("usage: test_window_dpi.exe <system dpi: 96, 144 or 192>\n");
        return 2;
    }
    // The prefix was set to it before Wine started.
    if (static_cast<int>(tonewick::win32::systemDpi()) != systemDpi) {
        std::printf("FAIL the system dpi is %u, not %d\n", tonewick::win32::systemDpi(), systemDpi);
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    tonewick::testing::SilentSoundPlayer sound;
    frmTune window(GetModuleHandleW(nullptr), sound, "C:\\nowhere");
    g_window = FindWindowW(frmTune::kWindowClass, nullptr);
    if (!g_window) {
        std::printf("FAIL the window was not created\n");
        return 1;
    }
    return tonewick::testing::run({
        {"opensAtTheSystemDpi", opensAtTheSystemDpi},
        {"answersScaledSize", answersScaledSize},
        {"movedBetweenScreens", movedBetweenScreens},
        {"diagramFallsBackWhole", diagramFallsBackWhole},
    });
}
