#pragma once

// Owners of what a window paints with, so that each is given back, and in
// the right order, however its painting ends.

#include "Owner.h"

#include <windows.h>

namespace tonewick::win32 {

// A window's paint DC, from BeginPaint to EndPaint.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintDc() { EndPaint(window_, &paint_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// An object selected into a DC while this lives; the one it replaced is
// put back after, before the DC or the object goes.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), replaced_(SelectObject(dc, object)) {}
    ~Selection()
    {
        if (replaced_ && replaced_ != HGDI_ERROR)
            SelectObject(dc_, replaced_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC dc_;
    HGDIOBJ replaced_;
};

using MemoryDc = Owner<HDC, DeleteDC>;

} // namespace tonewick::win32
