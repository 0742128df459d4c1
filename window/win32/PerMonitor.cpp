/*
 * Answers dpi questions and sizes windows through user32 calls looked up by name, each with a
 * fallback for systems that lack it. A lookup is made at a function's first call and its result,
 * found or null, kept in a static. Placing a window builds on the reckoned outer size, then
 * corrects it by the client area that came out.
 */
#include "PerMonitor.h"

#include "Owner.h"

namespace tonewick::win32 {

namespace {

// Null where user32 has no such name, so a caller must test it before calling.
template <typename F> F* user32Call(const char* name)
{
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

UINT systemDpi()
{
    const int dpi = GetDeviceCaps(ScreenDc().get(), LOGPIXELSY);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT windowDpi(HWND window)
{
    static auto* const call = user32Call<UINT WINAPI(HWND)>("GetDpiForWindow");
    const UINT dpi = call ? call(window) : 0;
    return dpi ? dpi : systemDpi();
}

int metricForDpi(int index, UINT dpi)
{
    static auto* const call = user32Call<int WINAPI(int, UINT)>("GetSystemMetricsForDpi");
    // Without the call, the metric is scaled from the system's dpi: 32 at 96 becomes 48 for 144.
    return call ? call(index, dpi)
                : MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

SIZE outerSizeForDpi(SIZE client, DWORD style, UINT dpi)
{
    static auto* const call = user32Call<BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, client.cx, client.cy};
    if (!call || !call(&frame, style, FALSE, 0, dpi))
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void placeForDpi(HWND window, SIZE client, DWORD style, UINT dpi, int left, int top)
{
    const SIZE outer = outerSizeForDpi(client, style, dpi);
    SetWindowPos(window, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Should the frame the window has differ from the one reckoned for dpi,
    // the client area still comes out exact.
    RECT now;
    GetClientRect(window, &now);
    // A client rectangle starts at 0, so right and bottom are its size. Where it came out 4 pixels
    // too narrow, the outer width grows by 4.
    if (now.right != client.cx || now.bottom != client.cy)
        SetWindowPos(window, nullptr, 0, 0, outer.cx + client.cx - now.right, outer.cy + client.cy - now.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace tonewick::win32
