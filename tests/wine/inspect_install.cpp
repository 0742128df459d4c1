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
//     process and every process it started, and exits with its status; 255
//     when it cannot be run, or what it starts could not be waited for
//
//   inspect_install.exe hold <file> [shared]
//     opens the file sharing nothing (with "shared": sharing reading, writing
//     and deleting, as some players open a file), prints "held", and keeps it
//     open until its standard input ends
#include "Utf16.h"
#include "Win32Owners.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

using tonewick::narrow;
namespace owners = tonewick::testing::win32;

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

// Null when it cannot be opened for reading.
owners::Key openKey(HKEY parent, const wchar_t* name, REGSAM view)
{
    HKEY key = nullptr;
    return owners::Key(RegOpenKeyExW(parent, name, 0, KEY_READ | view, &key) == ERROR_SUCCESS ? key : nullptr);
}

void printEntriesNamed(const std::wstring& displayName)
{
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        const owners::Key uninstall = openKey(HKEY_LOCAL_MACHINE, kUninstallKey, view);
        if (!uninstall)
            continue;
        wchar_t sub[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(uninstall.get(), i, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            const owners::Key entry = openKey(uninstall.get(), sub, view);
            std::wstring name;
            if (entry && readValue(entry.get(), L"DisplayName", &name) && name == displayName) {
                std::wstring path = view == KEY_WOW64_64KEY
                    ? std::wstring(kUninstallKey)
                    : L"Software\\Wow6432Node" + std::wstring(kUninstallKey + 8);
                print("entry", path + L"\\" + sub);
            }
        }
    }
}

void printValues(const std::wstring& keyName)
{
    const owners::Key key = openKey(HKEY_LOCAL_MACHINE, keyName.c_str(), KEY_WOW64_64KEY);
    if (!key)
        return;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::wstring data;
        if (readValue(key.get(), name, &data)) {
            const std::wstring valueName = name;
            print("value", valueName, &data);
        }
    }
}

void printShortcut(const std::wstring& file)
{
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    IShellLinkW* made = nullptr;
    // Not IID_IShellLinkW: see read_accessible.cpp about mingw-w64's import thunks.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                reinterpret_cast<void**>(&made)))) {
        std::fprintf(stderr, "no shell link object\n");
        return;
    }
    const owners::Com<IShellLinkW> link(made);
    IPersistFile* asked = nullptr;
    const HRESULT hasPersist = link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&asked));
    const owners::Com<IPersistFile> persist(SUCCEEDED(hasPersist) ? asked : nullptr);
    wchar_t text[MAX_PATH];
    if (persist && SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        if (link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK)
            print("target", text);
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
            print("workdir", text);
    } else {
        std::fprintf(stderr, "cannot read the shortcut\n");
    }
}

constexpr int kCannotRun = 255;

int run(wchar_t* commandLine)
{
    // In a job of its own, so that what it starts is waited for too: an
    // uninstaller run as the entry says copies itself away and returns at once.
    const owners::Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        std::fprintf(stderr, "cannot make a job (error %lu)\n", GetLastError());
        return kCannotRun;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &started)) {
        std::fprintf(stderr, "cannot run %s (error %lu)\n", narrow(commandLine).c_str(), GetLastError());
        return kCannotRun;
    }
    const owners::Handle process(started.hProcess), thread(started.hThread);
    // Outside the job, what it starts would go unwaited for, and its status
    // could be a stub's that has not done the work: no status at all then.
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        std::fprintf(stderr, "cannot put %s in a job (error %lu)\n", narrow(commandLine).c_str(), GetLastError());
        TerminateProcess(process.get(), kCannotRun);
        return kCannotRun;
    }
    ResumeThread(thread.get());
    WaitForSingleObject(process.get(), INFINITE);
    DWORD status = kCannotRun;
    GetExitCodeProcess(process.get(), &status);
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                       nullptr)) {
            std::fprintf(stderr, "cannot tell whether what %s started has ended (error %lu)\n",
                         narrow(commandLine).c_str(), GetLastError());
            return kCannotRun;
        }
        if (accounting.ActiveProcesses == 0)
            break;
        Sleep(50);
    }
    return static_cast<int>(status);
}

int hold(const wchar_t* file, bool shared)
{
    const DWORD sharing = shared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    const owners::Handle held = owners::fileHandle(
        CreateFileW(file, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!held) {
        std::fprintf(stderr, "cannot open %s (error %lu)\n", narrow(file).c_str(), GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {}
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    _setmode(_fileno(stdout), _O_BINARY); // lines end in \n alone
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"run" && argc == 3)
        return run(argv[2]);
    if (mode == L"hold" && (argc == 3 || (argc == 4 && std::wstring(argv[3]) == L"shared")))
        return hold(argv[2], argc == 4);
    if (mode != L"state" || argc != 5) {
        std::fprintf(stderr,
                     "usage: inspect_install.exe state <entry key> <display name> <shortcut>\n"
                     "       inspect_install.exe run <command line>\n"
                     "       inspect_install.exe hold <file> [shared]\n");
        return 2;
    }
    printEntriesNamed(argv[3]);
    printValues(argv[2]);
    {
        const owners::ComScope com;
        printShortcut(argv[4]);
    }
    std::fflush(stdout);
    return 0;
}
