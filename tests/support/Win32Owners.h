#pragma once

// Owners of the Windows objects the test tools open, each given back by its
// own call when its owner goes, also on an early return: as the window's own
// resources are held (window/win32/DpiResources.h).

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <type_traits>

namespace tonewick::testing::win32 {

template <auto free> struct FreeWith {
    template <typename T> void operator()(T object) const { free(object); }
};
template <typename Handle, auto free> using Owner = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<free>>;

using Key = Owner<HKEY, RegCloseKey>;
using Handle = Owner<HANDLE, CloseHandle>;
using MemoryDc = Owner<HDC, DeleteDC>;
using Bitmap = Owner<HBITMAP, DeleteObject>;
using Library = Owner<HMODULE, FreeLibrary>;

// CreateFileW's failure is INVALID_HANDLE_VALUE, not null.
inline Handle fileHandle(HANDLE file)
{
    return Handle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// The screen's device context, from GetDC, given back with ReleaseDC.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc()
    {
        if (dc_)
            ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// COM for this thread while it lives.
class ComScope {
public:
    ComScope() : started_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope()
    {
        if (started_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool started_;
};

// A COM interface, released once.
struct ReleaseInterface {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface> using Com = std::unique_ptr<Interface, ReleaseInterface>;

} // namespace tonewick::testing::win32
