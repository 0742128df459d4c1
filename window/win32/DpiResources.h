#pragma once

// What the window draws with at one dpi: its fonts, the diagram and the
// icons, built whole for that dpi and swapped in at once. Each handle has
// one owner, which frees it.

#include "Owner.h"

#include <windows.h>

namespace tonewick::win32 {

template <typename Handle> using GdiObject = Owner<Handle, DeleteObject>;
using Icon = Owner<HICON, DestroyIcon>;

struct DpiResources {
    UINT dpi = 0;
    GdiObject<HFONT> guiFont;   // the buttons' and the box's
    GdiObject<HFONT> labelFont; // the string labels'
    GdiObject<HBITMAP> diagram;
    Icon bigIcon, smallIcon;

    // A piece the system cannot make stays null.
    static DpiResources build(HINSTANCE instance, UINT dpi);
};

// The program's icon at the size of a pair of metrics (SM_CXICON, SM_CYICON)
// on a screen of dpi.
Icon iconForDpi(HINSTANCE instance, int widthMetric, int heightMetric, UINT dpi);

// The program's diagram for dpi: at 96 as its resource holds it; for another,
// its lines at their scaled places, each one whole-pixel width. Should the
// enlargement fail, the diagram as the resource holds it.
GdiObject<HBITMAP> diagramForDpi(HINSTANCE instance, UINT dpi);

} // namespace tonewick::win32
