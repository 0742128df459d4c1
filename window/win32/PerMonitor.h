#pragma once

// The per-monitor dpi calls came with Windows 10; they are looked up, so that
// the program still runs where they are missing, at the system's dpi.

#include <windows.h>

// Sent when the window moves to a screen of another dpi, and asked before it
// for the size there; older headers lack them.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace tonewick::win32 {

// The dpi the system draws for where nothing is per monitor.
UINT systemDpi();
// The window's dpi: its monitor's where the system knows it, else the system's.
UINT windowDpi(HWND window);
// GetSystemMetrics for a screen of dpi.
int metricForDpi(int index, UINT dpi);
// The outer size of a window of `style` whose client area is `client`, at dpi.
SIZE outerSizeForDpi(SIZE client, DWORD style, UINT dpi);
// The window at (left, top), sized so that its client area is `client`.
void placeForDpi(HWND window, SIZE client, DWORD style, UINT dpi, int left, int top);

} // namespace tonewick::win32
