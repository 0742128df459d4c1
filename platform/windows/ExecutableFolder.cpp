#include "ExecutableFolder.h"

#include "Utf16.h"

#include <windows.h>

namespace tonewick {

std::string executableFolder()
{
    // The path may be longer than MAX_PATH: grow the buffer until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // As on Linux: the working folder, rather than an empty one that
        // would put the tones at the root of the drive.
        if (length == 0)
            return ".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return narrow(path.substr(0, path.find_last_of(L"\\/")));
}

} // namespace tonewick
