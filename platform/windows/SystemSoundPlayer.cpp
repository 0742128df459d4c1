#include "SystemSoundPlayer.h"

#include "SystemLibraries.h"
#include "Utf16.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace tonewick {

namespace {

bool ansiCodePageCarries(const std::wstring& path)
{
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lost);
    return !lost;
}

const std::wstring kLongPathPrefix = L"\\\\?\\";

} // namespace

std::wstring soundCallPath(const std::string& utf8Path)
{
    std::wstring path = widen(utf8Path);
    // The controller joins folder and file with '/'; the long-path prefix
    // below takes only '\'.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // Wine's winmm opens the file through an ANSI path of at most MAX_PATH
    // characters, whichever form of the call is used; the short name is
    // ASCII and short.
    if (path.size() < MAX_PATH && ansiCodePageCarries(path))
        return path;
    const std::wstring full = path.size() < MAX_PATH ? path : kLongPathPrefix + path;
    std::wstring shortPath(GetShortPathNameW(full.c_str(), nullptr, 0), L'\0');
    const DWORD length = GetShortPathNameW(full.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (length == 0 || length >= shortPath.size())
        return path;
    shortPath.resize(length);
    if (shortPath.starts_with(kLongPathPrefix))
        shortPath.erase(0, kLongPathPrefix.size());
    return shortPath;
}

SystemSoundPlayer::SystemSoundPlayer(const wchar_t* library) : library_(library)
{
}

void SystemSoundPlayer::play(const std::string& path)
{
    if (!tried_) {
        // winmm is not one of the system's known DLLs: imported by name, it
        // would be looked for beside the program first.
        tried_ = true;
        std::string why;
        if (HMODULE winmm = loadSystemLibrary(library_, &why)) {
            call_ = reinterpret_cast<PlayCall*>(reinterpret_cast<void*>(GetProcAddress(winmm, "sndPlaySoundW")));
            if (!call_)
                why = "sndPlaySoundW is missing from " + narrow(library_);
        }
        if (!call_)
            std::fprintf(stderr, "tonewick: no sound: %s\n", why.c_str());
    }
    // The result is ignored: a file it cannot play gives the default sound.
    if (call_)
        call_(soundCallPath(path).c_str(), 0);
}

} // namespace tonewick
