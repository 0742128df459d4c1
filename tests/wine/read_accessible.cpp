// Reads a window's controls as a screen reader does on Windows, through the
// system's accessibility proxies (AccessibleObjectFromWindow), and prints one
// line a control: its place in the client area, role, visibility and name,
// tab-separated, in UTF-8. The Wine end-to-end test runs it beside
// tonewick.exe. Usage: read_accessible.exe "window caption"
#include "Utf16.h"
#include "Win32Owners.h"

#include <windows.h>
#include <oleacc.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    return text ? tonewick::narrow(text) : std::string();
}

BOOL CALLBACK readControl(HWND control, LPARAM window)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, reinterpret_cast<HWND>(window), reinterpret_cast<POINT*>(&r), 2);
    std::printf("%ld,%ld,%ld,%ld", r.left, r.top, r.right - r.left, r.bottom - r.top);

    IAccessible* got = nullptr;
    // Not IID_IAccessible: mingw-w64's oleacc import library resolves that
    // name to an import thunk, not to the interface's GUID.
    const HRESULT found = AccessibleObjectFromWindow(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&got));
    const tonewick::testing::win32::Com<IAccessible> accessible(SUCCEEDED(found) ? got : nullptr);
    if (!accessible) {
        std::printf("\tno accessible object (%08lx)\n", static_cast<unsigned long>(found));
        return TRUE;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    BSTR name = nullptr;
    wchar_t roleText[64] = L"?";
    if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4)
        GetRoleTextW(static_cast<DWORD>(role.lVal), roleText, 64);
    const bool invisible = SUCCEEDED(accessible->get_accState(self, &state)) && state.vt == VT_I4
        && (state.lVal & STATE_SYSTEM_INVISIBLE);
    accessible->get_accName(self, &name);
    std::printf("\t%s\t%s\t%s\n", utf8(roleText).c_str(), invisible ? "invisible" : "visible", utf8(name).c_str());
    SysFreeString(name);
    VariantClear(&role);
    VariantClear(&state);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_accessible.exe \"window caption\"\n");
        return 2;
    }
    HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) {
        std::fprintf(stderr, "no window captioned %s\n", utf8(argv[1]).c_str());
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY); // lines end in \n alone
    const tonewick::testing::win32::ComScope com;
    EnumChildWindows(window, readControl, reinterpret_cast<LPARAM>(window));
    std::fflush(stdout);
    return 0;
}
