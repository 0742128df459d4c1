// A DLL planted where a program must never load it from, under the name of
// one the program or the system looks for. Loaded, its DllMain leaves a file
// beside it, its own file name in lower case and ".ran", holding the path of
// the program that loaded it. It has stand-ins for the calls its names are
// known for, so that a program importing it by name still starts and the
// marker tells why.
#include <windows.h>

namespace {

void leaveMarker(HINSTANCE self)
{
    wchar_t marker[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(self, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    // The loader names it as the import table or the caller did (WINMM.dll);
    // the marker's name is in lower case, for a file system that tells.
    for (DWORD i = length; i > 0 && marker[i - 1] != L'\\'; --i)
        if (marker[i - 1] >= L'A' && marker[i - 1] <= L'Z')
            marker[i - 1] += L'a' - L'A';
    lstrcpyW(marker + length, L".ran");
    wchar_t program[MAX_PATH];
    const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH);
    const HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, program, programLength * sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        leaveMarker(self);
    return TRUE;
}

// winmm's and comctl32's calls that tonewick.exe makes.
extern "C" __declspec(dllexport) BOOL WINAPI sndPlaySoundW(LPCWSTR, UINT)
{
    return FALSE;
}
extern "C" __declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const void*)
{
    return TRUE;
}
