/*
 * Fills in and registers the class that a top-level window of the program is created from.
 */
#include "WindowClass.h"

#include "Resources.h"

namespace tonewick::win32 {

bool registerWindowClass(HINSTANCE instance, WNDPROC windowProc, const wchar_t* name)
{
    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = windowProc;
    window.hInstance = instance;
    // LR_SHARED leaves both icons with the system, so nothing here or later may destroy them.
    window.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_TONEWICK), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    window.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_TONEWICK), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                   LR_SHARED));
    window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour passed as a brush is its index plus one, so that index 0 is not taken for no
    // brush.
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = name;
    return RegisterClassExW(&window) != 0;
}

} // namespace tonewick::win32
