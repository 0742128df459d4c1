#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tonewick::win32 {

// Registers a top-level window's class: the program's icon, the arrow and
// the dialogs' face colour behind it, as every window of the program has.
// False where the system refuses it.
bool registerWindowClass(HINSTANCE instance, WNDPROC windowProc, const wchar_t* name);

// Destroys a window quietly: its object, perhaps half gone itself, hears
// nothing of it.
struct DestroyWindowQuietly {
    void operator()(HWND window) const
    {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
};
// A window's owner. Should the window go first (closed by the system), its
// WM_NCDESTROY lets go of it.
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, DestroyWindowQuietly>;

// The window procedure of a class whose windows each belong to an object of
// T, given as CreateWindowExW's last parameter: from WM_NCCREATE to
// WM_NCDESTROY, the window's first message and its last, each goes to
// (object->*handle)(window, ...). Where the object owns the window (owner),
// the owner holds it from WM_NCCREATE, so that CreateWindowExW's failure
// after it leaves nothing behind, and lets go at WM_NCDESTROY.
template <typename T, LRESULT (T::*handle)(HWND, UINT, WPARAM, LPARAM), Window T::* owner = nullptr>
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if constexpr (owner != nullptr)
            (self->*owner).reset(window);
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = (self->*handle)(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if constexpr (owner != nullptr)
            static_cast<void>((self->*owner).release());
    }
    return result;
}

} // namespace tonewick::win32
