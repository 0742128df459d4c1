// Tonewick on Windows: the Win32 window and the system's sound call.
#include "ExecutableFolder.h"
#include "Product.h"
#include "SystemLibraries.h"
#include "SystemSoundPlayer.h"
#include "Utf16.h"
#include "frmTune.h"

#include <windows.h>
#include <commctrl.h>
#include <sddl.h>

#include <memory>
#include <stdexcept>

namespace {

// The installer and uninstaller look for this mutex and leave the files alone
// while it exists. Every account may open it to look (SYNCHRONIZE, nothing
// more), so that a copy run by another user shares the same object rather
// than being refused it. Never closed: it goes when the process does.
void holdRunningMutex()
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    PSECURITY_DESCRIPTOR everyoneMayLook = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100000;;;WD)", SDDL_REVISION_1,
                                                             &everyoneMayLook, nullptr))
        attributes.lpSecurityDescriptor = everyoneMayLook;
    // Failing, the program still runs; the uninstaller then stops at the
    // first file it cannot remove.
    CreateMutexExW(&attributes, L"" TONEWICK_RUNNING_MUTEX, 0, SYNCHRONIZE);
    LocalFree(everyoneMayLook);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // Before anything can load a library by name.
    tonewick::restrictDllSearch();
    holdRunningMutex();

    // The manifest asks for version 6 of the common controls; loading them
    // registers that version's window classes for this process.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    tonewick::SystemSoundPlayer sound;
    std::unique_ptr<frmTune> window;
    try {
        window = std::make_unique<frmTune>(instance, sound, tonewick::executableFolder());
    } catch (const std::runtime_error& error) {
        // Without a window, nothing else would tell.
        MessageBoxW(nullptr, tonewick::widen(error.what()).c_str(), tonewick::widen(TONEWICK_PRODUCT_NAME).c_str(),
                    MB_OK | MB_ICONERROR);
        return 1;
    }
    window->show(showCommand);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window->preTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
