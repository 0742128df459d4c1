#pragma once

// What the Win32 windows' tests read off a control: its place, its font and
// what it draws.

#include "Win32Owners.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace tonewick::testing::win32 {

// A child's rectangle in its window's client coordinates.
inline RECT placeIn(HWND window, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline LOGFONTW fontOf(HWND child)
{
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// A 32-bit picture of what a control draws, WM_PRINTCLIENT into a DIB; empty
// where the system cannot make the DIB.
inline std::vector<std::uint32_t> drawn(HWND child, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const MemoryDc dc(CreateCompatibleDC(nullptr));
    void* bits = nullptr;
    const Bitmap bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    std::vector<std::uint32_t> pixels;
    if (dc && bitmap && bits) {
        HGDIOBJ old = SelectObject(dc.get(), bitmap.get());
        SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT | PRF_ERASEBKGND);
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(bits);
        pixels.assign(p, p + static_cast<size_t>(width) * height);
        SelectObject(dc.get(), old);
    }
    return pixels;
}

} // namespace tonewick::testing::win32
