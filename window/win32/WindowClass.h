#pragma once

#include <windows.h>

namespace tonewick::win32 {

// Registers a top-level window's class: the program's icon, the arrow and
// the dialogs' face colour behind it, as every window of the program has.
// False where the system refuses it.
bool registerWindowClass(HINSTANCE instance, WNDPROC windowProc, const wchar_t* name);

} // namespace tonewick::win32
