// Tonewick on Windows: the Win32 windows, the system's sound call and waveIn.
#include "CommandLine.h"
#include "ExecutableFolder.h"
#include "Owner.h"
#include "Product.h"
#include "ReadMono.h"
#include "SystemLibraries.h"
#include "SystemSoundPlayer.h"
#include "ToneTargets.h"
#include "Utf16.h"
#include "WaveInCapture.h"
#include "frmListen.h"
#include "frmTune.h"

#include <windows.h>
#include <commctrl.h>
#include <sddl.h>

#include <shellapi.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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
    const tonewick::win32::Local<void> descriptor(everyoneMayLook);
    // Failing, the program still runs; the uninstaller then stops at the
    // first file it cannot remove.
    CreateMutexExW(&attributes, L"" TONEWICK_RUNNING_MUTEX, 0, SYNCHRONIZE);
}

std::vector<std::wstring> arguments()
{
    int count = 0;
    const tonewick::win32::Local<wchar_t*> list(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> result;
    for (int i = 1; list && i < count; ++i)
        result.emplace_back(list.get()[i]);
    return result;
}

// A program of the GUI subsystem has no console of its own. Its text goes to
// the handle its parent gave it (a pipe, a file), else to the console of the
// command prompt it was started from, if any. cmd does not wait for a GUI
// program, so there the text comes after the next prompt.
void print(const std::string& text, DWORD stream)
{
    HANDLE out = GetStdHandle(stream);
    tonewick::win32::Handle console; // ours; the standard handle is not
    if (!out || out == INVALID_HANDLE_VALUE || GetFileType(out) == FILE_TYPE_UNKNOWN) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        console = tonewick::win32::fileHandle(CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                          nullptr, OPEN_EXISTING, 0, nullptr));
        if (!console)
            return;
        out = console.get();
    }
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = tonewick::widen(text);
        WriteConsoleW(out, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // Before anything can load a library by name.
    tonewick::restrictDllSearch();

    const tonewick::CommandLine line = tonewick::parseCommandLine(arguments());
    switch (line.action) {
    case tonewick::CommandLine::Action::Help:
    case tonewick::CommandLine::Action::Version: print(line.text, STD_OUTPUT_HANDLE); return 0;
    case tonewick::CommandLine::Action::Wrong: print(line.text, STD_ERROR_HANDLE); return 2;
    case tonewick::CommandLine::Action::Run: break;
    }
    holdRunningMutex();

    // The manifest asks for version 6 of the common controls; loading them
    // registers that version's window classes for this process.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    tonewick::SystemSoundPlayer sound;
    const std::string folder = tonewick::executableFolder();
    std::unique_ptr<frmTune> window;
    try {
        window = std::make_unique<frmTune>(instance, sound, folder);
    } catch (const std::runtime_error& error) {
        // Without a window, nothing else would tell.
        MessageBoxW(nullptr, tonewick::widen(error.what()).c_str(), tonewick::widen(TONEWICK_PRODUCT_NAME).c_str(),
                    MB_OK | MB_ICONERROR);
        return 1;
    }

    // Listening costs nothing until it is first asked for: the tone files
    // are measured then, once.
    std::unique_ptr<frmListen> listen;
    // Our tones, told to the Listen window as the controller plays them, and
    // the string chosen, kept for a window opened later.
    struct ToListen : tonewick::TuneObserver {
        explicit ToListen(const std::unique_ptr<frmListen>& window) : listen(window) {}
        void playStarting(int stringIndex) override
        {
            if (listen)
                listen->playing(stringIndex);
        }
        void played(int) override
        {
            if (listen)
                listen->played();
        }
        void chosen(int stringIndex) override
        {
            string = stringIndex;
            if (listen)
                listen->choose(stringIndex);
        }
        void noneChosen() override { chosen(-1); }
        const std::unique_ptr<frmListen>& listen;
        int string = -1;
    } toListen(listen);
    // Before the window is shown, and so before its start-up tick.
    window->setTuneObserver(&toListen);
    window->show(showCommand);

    auto openListen = [&] {
        if (!listen) {
            tonewick::listen::Listener::Parts parts;
            parts.targets = [&folder] {
                return tonewick::strings::measureToneFolder(folder, tonewick::readMono, "tonewick");
            };
            parts.capture = [] { return std::make_unique<tonewick::WaveInCapture>(); };
            listen = std::make_unique<frmListen>(instance, std::move(parts));
            listen->choose(toListen.string);
        }
        listen->open(window->handle());
    };
    window->setListenCommand(openListen);
    if (line.listen)
        openListen();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window->preTranslate(message) || (listen && listen->preTranslate(message)))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
