#pragma once

// Owners of the Windows objects the test tools open, each given back by its
// own call when its owner goes, also on an early return: the program's own
// owners (handles/Owner.h), and those only the tools need.

#include "Owner.h"

#include <windows.h>
#include <objbase.h>

#include <memory>

namespace tonewick::testing::win32 {

using ::tonewick::win32::fileHandle;
using ::tonewick::win32::Handle;
using ::tonewick::win32::Owner;
using ::tonewick::win32::ScreenDc;

using Key = Owner<HKEY, RegCloseKey>;
using MemoryDc = Owner<HDC, DeleteDC>;
using Bitmap = Owner<HBITMAP, DeleteObject>;
using Library = Owner<HMODULE, FreeLibrary>;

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
