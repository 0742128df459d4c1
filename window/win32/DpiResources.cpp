#include "DpiResources.h"

#include "ControlTable.h"
#include "PerMonitor.h"
#include "Resources.h"
#include "Utf16.h"
#include "WholePixels.h"

#include <cstdint>
#include <vector>

namespace tonewick::win32 {

namespace {

namespace layout = tonewick::layout;

// The stock GUI font is made for the system's dpi; for another, the same
// font at that dpi's height.
GdiObject<HFONT> guiFontForDpi(UINT dpi)
{
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
    return GdiObject<HFONT>(CreateFontIndirectW(&font));
}

GdiObject<HFONT> labelFontForDpi(UINT dpi)
{
    const layout::Font& f = layout::labelFont;
    // Asked for as the table gives it; the font mapper substitutes where the
    // face is missing.
    return GdiObject<HFONT>(CreateFontW(-MulDiv(f.points, static_cast<int>(dpi), 72), 0, 0, 0, f.weight, FALSE, FALSE,
                                        FALSE, static_cast<BYTE>(f.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, tonewick::widen(f.face).c_str()));
}

// Null when the system cannot read the picture or make the enlarged one.
GdiObject<HBITMAP> enlarged(HBITMAP board, UINT dpi)
{
    BITMAP info{};
    if (!GetObjectW(board, sizeof info, &info))
        return nullptr;
    const int width = info.bmWidth, height = info.bmHeight;
    BITMAPINFO in{};
    in.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<std::uint32_t> source(static_cast<size_t>(width) * height);
    const bool read = GetDIBits(ScreenDc().get(), board, 0, height, source.data(), &in, DIB_RGB_COLORS) == height;
    if (!read)
        return nullptr;

    const int big = static_cast<int>(dpi);
    const int outWidth = layout::scaled(width, big), outHeight = layout::scaled(height, big);
    BITMAPINFO out{};
    out.bmiHeader = {sizeof(BITMAPINFOHEADER), outWidth, -outHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    GdiObject<HBITMAP> result(CreateDIBSection(nullptr, &out, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!result || !bits)
        return nullptr;
    tonewick::pictures::enlargeLinePicture(
        source, width, height, big, {static_cast<std::uint32_t*>(bits), static_cast<size_t>(outWidth) * outHeight});
    GdiFlush();
    return result;
}

} // namespace

Icon iconForDpi(HINSTANCE instance, int widthMetric, int heightMetric, UINT dpi)
{
    // The icon file holds the design at 32 pixels and its whole-pixel
    // enlargements; the system picks the nearest for each size.
    return Icon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_TONEWICK), IMAGE_ICON,
                                              metricForDpi(widthMetric, dpi), metricForDpi(heightMetric, dpi), 0)));
}

GdiObject<HBITMAP> diagramForDpi(HINSTANCE instance, UINT dpi)
{
    GdiObject<HBITMAP> board(static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDB_FINGERBOARD), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
    if (!board || dpi == layout::kBaseDpi)
        return board;
    GdiObject<HBITMAP> big = enlarged(board.get(), dpi);
    return big ? std::move(big) : std::move(board);
}

DpiResources DpiResources::build(HINSTANCE instance, UINT dpi)
{
    DpiResources r;
    r.dpi = dpi;
    r.guiFont = guiFontForDpi(dpi);
    r.labelFont = labelFontForDpi(dpi);
    r.diagram = diagramForDpi(instance, dpi);
    r.bigIcon = iconForDpi(instance, SM_CXICON, SM_CYICON, dpi);
    r.smallIcon = iconForDpi(instance, SM_CXSMICON, SM_CYSMICON, dpi);
    return r;
}

} // namespace tonewick::win32
