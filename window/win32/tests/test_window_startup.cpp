// The Win32 window when it cannot be made: it says what failed instead of
// leaving the program waiting, windowless, for messages that never come.
// Runs under Wine through CTest.
#include "Check.h"
#include "FakeSoundPlayers.h"
#include "frmTune.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

void classNameTaken()
{
    // Someone else in the process registered the window's class first.
    WNDCLASSEXW other{};
    other.cbSize = sizeof other;
    other.lpfnWndProc = DefWindowProcW;
    other.hInstance = GetModuleHandleW(nullptr);
    other.lpszClassName = frmTune::kWindowClass;
    CHECK(RegisterClassExW(&other) != 0);

    tonewick::testing::SilentSoundPlayer sound;
    std::string said;
    try {
        frmTune window(GetModuleHandleW(nullptr), sound, ".");
    } catch (const std::runtime_error& error) {
        said = error.what();
    }
    CHECK_EQ(said.substr(0, said.find(':')), std::string("Cannot register the window's class (error 1410"));
}

} // namespace

int wmain()
{
    return tonewick::testing::run({
        {"classNameTaken", classNameTaken},
    });
}
