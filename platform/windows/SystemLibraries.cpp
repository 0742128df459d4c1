#include "SystemLibraries.h"

#include "Owner.h"
#include "Utf16.h"

namespace tonewick {

namespace {

template <typename F> F* kernel32Call(const char* name)
{
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

} // namespace

void restrictDllSearch()
{
    // Looked up: Windows 7 has it only with its update KB2533623.
    static auto* const setDefault = kernel32Call<BOOL WINAPI(DWORD)>("SetDefaultDllDirectories");
    if (setDefault)
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Where it is missing, this at least takes the current folder out.
    SetDllDirectoryW(L"");
}

HMODULE loadSystemLibrary(const wchar_t* name, std::string* why)
{
    HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
        // A system without the flag (Windows 7 before KB2533623): the same
        // folder, named in full.
        std::wstring path(MAX_PATH, L'\0');
        const UINT length = GetSystemDirectoryW(path.data(), MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            path.resize(length);
            library = LoadLibraryExW((path + L"\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    if (!library && why)
        *why = "cannot load " + narrow(name) + " from the system folder (" + systemErrorText(GetLastError()) + ")";
    return library;
}

std::string systemErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const win32::Local<wchar_t> owner(text);
    std::string words = text ? narrow(text) : std::string();
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return "error " + std::to_string(error) + (words.empty() ? "" : ": " + words);
}

} // namespace tonewick
