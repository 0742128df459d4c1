// What an install left, read through the system's own calls, for the Wine
// installer test; it runs beside tonewick.exe. One run prints all it reads,
// one item a line, tab-separated, in UTF-8:
//
//   inspect_install.exe state <entry key> <display name> <shortcut>
//     entry     <key>          each key under Uninstall, in either registry view,
//                              whose DisplayName is <display name> (keys of the
//                              32-bit view by their Wow6432Node path)
//     value     <name> <data>  each value of HKLM\<entry key> in the 64-bit
//                              view; numbers in decimal
//     target    <path>         the shortcut's target, if the shortcut exists
//     workdir   <path>         and its working folder
//
//   inspect_install.exe run <command line>
//     runs a command line as the system does (CreateProcess), waits for that
//     process and every process it started, and exits with its status
//
//   inspect_install.exe hold <file>
//     opens the file sharing nothing, prints "held", and keeps it open until
//     its standard input ends
#include "Utf16.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

using tonewick::narrow;

const wchar_t* const kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

void print(const char* kind, const std::wstring& a, const std::wstring* b = nullptr)
{
    std::printf("%s\t%s", kind, narrow(a).c_str());
    if (b)
        std::printf("\t%s", narrow(*b).c_str());
    std::printf("\n");
}

// A string or a number, as text; false when the value is of another type.
bool readValue(HKEY key, const wchar_t* name, std::wstring* text)
{
    DWORD type = 0, size = 0;
    const DWORD kinds = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_DWORD | RRF_NOEXPAND;
    if (RegGetValueW(key, nullptr, name, kinds, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(key, nullptr, name, kinds, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    if (type == REG_DWORD) {
        *text = std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
    } else {
        data.resize(wcsnlen(data.c_str(), data.size()));
        *text = data;
    }
    return true;
}

void printEntriesNamed(const std::wstring& displayName)
{
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY uninstall;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | view, &uninstall) != ERROR_SUCCESS)
            continue;
        wchar_t sub[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(uninstall, i, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY entry;
            if (RegOpenKeyExW(uninstall, sub, 0, KEY_READ | view, &entry) != ERROR_SUCCESS)
                continue;
            std::wstring name;
            if (readValue(entry, L"DisplayName", &name) && name == displayName) {
                std::wstring path = view == KEY_WOW64_64KEY
                    ? std::wstring(kUninstallKey)
                    : L"Software\\Wow6432Node" + std::wstring(kUninstallKey + 8);
                print("entry", path + L"\\" + sub);
            }
            RegCloseKey(entry);
        }
        RegCloseKey(uninstall);
    }
}

void printValues(const std::wstring& keyName)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::wstring data;
        if (readValue(key, name, &data)) {
            const std::wstring valueName = name;
            print("value", valueName, &data);
        }
    }
    RegCloseKey(key);
}

void printShortcut(const std::wstring& file)
{
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    IShellLinkW* link = nullptr;
    // Not IID_IShellLinkW: see read_accessible.cpp about mingw-w64's import thunks.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                reinterpret_cast<void**>(&link)))) {
        std::fprintf(stderr, "no shell link object\n");
        return;
    }
    IPersistFile* persist = nullptr;
    wchar_t text[MAX_PATH];
    if (SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&persist)))
        && SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        if (link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK)
            print("target", text);
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
            print("workdir", text);
    } else {
        std::fprintf(stderr, "cannot read the shortcut\n");
    }
    if (persist)
        persist->Release();
    link->Release();
}

int run(wchar_t* commandLine)
{
    // In a job of its own, so that what it starts is waited for too: an
    // uninstaller run as the entry says copies itself away and returns at once.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!job
        || !CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                           &process)) {
        std::fprintf(stderr, "cannot run %s (error %lu)\n", narrow(commandLine).c_str(), GetLastError());
        return 255;
    }
    const bool inJob = AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 255;
    GetExitCodeProcess(process.hProcess, &status);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    while (
        inJob
        && QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr)
        && accounting.ActiveProcesses > 0)
        Sleep(50);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return static_cast<int>(status);
}

int hold(const wchar_t* file)
{
    const HANDLE held = CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s (error %lu)\n", narrow(file).c_str(), GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {}
    CloseHandle(held);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    _setmode(_fileno(stdout), _O_BINARY); // lines end in \n alone
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"run" && argc == 3)
        return run(argv[2]);
    if (mode == L"hold" && argc == 3)
        return hold(argv[2]);
    if (mode != L"state" || argc != 5) {
        std::fprintf(stderr,
                     "usage: inspect_install.exe state <entry key> <display name> <shortcut>\n"
                     "       inspect_install.exe run <command line>\n"
                     "       inspect_install.exe hold <file>\n");
        return 2;
    }
    printEntriesNamed(argv[3]);
    printValues(argv[2]);
    CoInitialize(nullptr);
    printShortcut(argv[4]);
    CoUninitialize();
    std::fflush(stdout);
    return 0;
}
