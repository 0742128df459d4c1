// The Win32 window moved between screens of other dpi: WM_DPICHANGED at 120
// to 192 dpi and back to 96, as Windows sends it, in the program's own
// process setting (its manifest and resources are linked in). After each:
// the client area, every control's place and size, the fonts, every caption
// whole in its control, the diagram and the icons.
#include "Check.h"
#include "ControlTable.h"
#include "SilentSoundPlayer.h"
#include "frmTune.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace layout = tonewick::layout;
using layout::scaled;

namespace {

HWND g_window = nullptr;

HWND control(const layout::Control& c)
{
    const auto at = std::find(layout::creationOrder.begin(), layout::creationOrder.end(), &c);
    return GetDlgItem(g_window, 100 + static_cast<int>(at - layout::creationOrder.begin()));
}

RECT placeOf(HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, g_window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LOGFONTW fontOf(HWND child)
{
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

void moveTo(int dpi)
{
    // The suggested rectangle: the window's frame for that dpi where it is.
    RECT frame{0, 0, scaled(layout::kClientWidth, dpi), scaled(layout::kClientHeight, dpi)};
    AdjustWindowRectEx(&frame, GetWindowLongW(g_window, GWL_STYLE), FALSE, 0);
    RECT now;
    GetWindowRect(g_window, &now);
    OffsetRect(&frame, now.left - frame.left, now.top - frame.top);
    SendMessageW(g_window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
}

// Whether the caption's text, in the control's font, fits the room the
// control leaves it: a button's face inside its edge, the check box beside
// its box; a label from its top.
void checkCaptionWhole(const layout::Control& c, int dpi)
{
    HWND child = control(c);
    RECT client;
    GetClientRect(child, &client);
    HDC dc = GetDC(child);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    wchar_t text[64] = {};
    const int length = GetWindowTextW(child, text, 64);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(child, dc);

    int roomWidth = client.right, roomHeight = client.bottom;
    int inkHeight = metrics.tmHeight;
    switch (c.kind) {
    case layout::Kind::CommandButton:
        // The 3D edge and the focus rectangle inside it.
        roomWidth -= 2 * scaled(3, dpi);
        roomHeight -= 2 * scaled(3, dpi);
        break;
    case layout::Kind::CheckBox: roomWidth -= scaled(13 + 3, dpi); break; // the box and its gap
    default: inkHeight = metrics.tmAscent; // the labels' digits and letters stand above the baseline
    }
    const std::string what = std::string(c.name) + " at " + std::to_string(dpi) + " dpi: " + std::to_string(extent.cx)
        + " x " + std::to_string(inkHeight) + " in " + std::to_string(roomWidth) + " x " + std::to_string(roomHeight);
    if (!CHECK(extent.cx <= roomWidth && inkHeight <= roomHeight))
        std::printf("  %s\n", what.c_str());
}

// The diagram as the picture control holds it: its scaled size, black and
// white only, and as much black as its lines at that width.
void checkDiagram(int dpi)
{
    HWND picture = control(layout::imgFingerBoard);
    auto board = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    CHECK(GetObjectW(board, sizeof info, &info) != 0);
    CHECK_EQ(info.bmWidth, scaled(145, dpi));
    CHECK_EQ(info.bmHeight, scaled(93, dpi));
    BITMAPINFO want{};
    want.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    CHECK_EQ(GetDIBits(screen, board, 0, info.bmHeight, pixels.data(), &want, DIB_RGB_COLORS), info.bmHeight);
    ReleaseDC(nullptr, screen);
    int black = 0, other = 0;
    for (DWORD p : pixels) {
        black += (p & 0xFFFFFF) == 0;
        other += (p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0xFFFFFF;
    }
    CHECK_EQ(other, 0);
    if (dpi == 96 || dpi == 192)
        CHECK_EQ(black, dpi == 96 ? 800 : 3200);
}

void checkIcon(WPARAM which, int size)
{
    auto icon = reinterpret_cast<HICON>(SendMessageW(g_window, WM_GETICON, which, 0));
    ICONINFO info{};
    CHECK(icon && GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    CHECK_EQ(colour.bmWidth, size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

void movedBetweenScreens()
{
    const LOGFONTW stockGui = [] {
        LOGFONTW f{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof f, &f);
        return f;
    }();
    for (int dpi : {120, 144, 168, 192, 96}) {
        const tonewick::testing::Row row(std::to_string(dpi) + " dpi");
        moveTo(dpi);
        RECT client;
        GetClientRect(g_window, &client);
        CHECK_EQ(client.right, scaled(layout::kClientWidth, dpi));
        CHECK_EQ(client.bottom, scaled(layout::kClientHeight, dpi));
        for (const layout::Control* c : layout::creationOrder) {
            const RECT r = placeOf(control(*c));
            CHECK_EQ(r.left, scaled(c->left, dpi));
            CHECK_EQ(r.top, scaled(c->top, dpi));
            CHECK_EQ(r.right - r.left, scaled(c->width, dpi));
            CHECK_EQ(r.bottom - r.top, scaled(c->height, dpi));
            if (c->kind == layout::Kind::Label) {
                CHECK_EQ(fontOf(control(*c)).lfHeight, -MulDiv(layout::labelFont.points, dpi, 72));
                CHECK_EQ(fontOf(control(*c)).lfWeight, layout::labelFont.weight);
            } else if (c->kind == layout::Kind::CommandButton || c->kind == layout::Kind::CheckBox) {
                const LOGFONTW f = fontOf(control(*c));
                CHECK(std::wstring(f.lfFaceName) == stockGui.lfFaceName);
                CHECK_EQ(f.lfHeight, MulDiv(stockGui.lfHeight, dpi, 96));
            }
            if (!c->caption.empty())
                checkCaptionWhole(*c, dpi);
        }
        checkDiagram(dpi);
        checkIcon(ICON_BIG, scaled(32, dpi));
        checkIcon(ICON_SMALL, scaled(16, dpi));
    }
}

} // namespace

int wmain()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    tonewick::testing::SilentSoundPlayer sound;
    frmTune window(GetModuleHandleW(nullptr), sound, "C:\\nowhere");
    g_window = FindWindowW(L"TonewickFrmTune", nullptr);
    if (!g_window) {
        std::printf("FAIL the window was not created\n");
        return 1;
    }
    // The prefix runs at 96 dpi: the window starts at the table's own sizes.
    RECT client;
    GetClientRect(g_window, &client);
    if (client.right != layout::kClientWidth) {
        std::printf("FAIL the window starts %ld pixels wide, not %d\n", client.right, layout::kClientWidth);
        return 1;
    }
    return tonewick::testing::run({{"movedBetweenScreens", movedBetweenScreens}});
}
