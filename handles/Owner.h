#pragma once

// Owners of Win32 handles, each given back once by its own call when its
// owner goes, also on an early return or a throw.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tonewick::win32 {

template <auto free> struct FreeWith {
    template <typename T> void operator()(T handle) const { free(handle); }
};
template <typename Handle, auto free> using Owner = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<free>>;

using Handle = Owner<HANDLE, CloseHandle>;
// What the system allocated for us and hands back with LocalFree
// (CommandLineToArgvW, FormatMessageW, a converted security descriptor).
template <typename T> using Local = std::unique_ptr<T, FreeWith<LocalFree>>;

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

} // namespace tonewick::win32
