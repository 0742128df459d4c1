// Tonewick on Windows: the Win32 window and the system's sound call.
#include "ExecutableFolder.h"
#include "SystemSoundPlayer.h"
#include "frmTune.h"

#include <windows.h>
#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The manifest asks for version 6 of the common controls; loading them
    // registers that version's window classes for this process.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    tonewick::SystemSoundPlayer sound;
    frmTune window(instance, sound, tonewick::executableFolder());
    window.show(showCommand);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window.preTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
