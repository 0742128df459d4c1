// The Windows platform pieces: UTF-8 and UTF-16, the path the sound call is
// given for files in folders that are deep or named outside the ANSI code
// page, and where system libraries come from. Runs under Wine through CTest,
// with the planted DLL's path as its argument and Wine told to search for
// winmm and dwmapi as Windows does (native first).
#include "Check.h"
#include "SystemLibraries.h"
#include "SystemSoundPlayer.h"
#include "Utf16.h"
#include "Win32Owners.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

using tonewick::narrow;
using tonewick::soundCallPath;
using tonewick::widen;
namespace owners = tonewick::testing::win32;

namespace {

// Each row is converted both ways. The broken input goes one way only, since U+FFFD cannot lead
// back to the byte it replaced.
void utf16()
{
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    };
    // Non-ASCII text is written as escapes, so the rows do not depend on the source file's
    // encoding. The last row is U+1D11E: four bytes in UTF-8, and the two units D834 DD1E in
    // UTF-16.
    const std::vector<Case> cases{
        {"empty", "", L""},
        {"ASCII with a space", "C:\\Tone wick", L"C:\\Tone wick"},
        {"Latin-1 letter", "caf\xc3\xa9", L"caf\u00e9"},
        {"Cyrillic, outside code page 1252", "\xd0\xb6", L"\u0436"},
        {"outside the BMP: a surrogate pair", "\xf0\x9d\x84\x9e", L"\U0001D11E"},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        CHECK(widen(c.utf8) == c.utf16);
        CHECK_EQ(narrow(c.utf16), c.utf8);
    }
    tonewick::testing::Row row("broken UTF-8 becomes U+FFFD, not lost");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape.
    CHECK(widen("a\xff"
                "b")
          == L"a\uFFFD"
             L"b");
}

// GetTempPathW ends its result with a backslash, so the name is simply appended. The folder is not
// created here, and other tests add a suffix to get names beside it.
std::wstring tempFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring folder(buffer, n);
    folder += L"tonewick-platform"; // written over on the next run
    return folder;
}

// Makes every folder of `path` (\\?\ form, so it may be long).
bool makeFolders(const std::wstring& path)
{
    for (size_t at = path.find(L'\\', 7); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Returns at most the first 1024 bytes, enough for the short texts written here. The path is
// opened as given, without adding \\?\, so a path that is too long shows up as the failure text in
// the comparison.
std::string readAll(const std::wstring& path)
{
    const owners::Handle f = owners::fileHandle(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f)
        return "(cannot open)";
    char buffer[1024];
    DWORD got = 0;
    ReadFile(f.get(), buffer, sizeof buffer, &got, nullptr);
    return std::string(buffer, got);
}

bool ascii(const std::wstring& s)
{
    for (wchar_t c : s)
        if (c > 0x7f)
            return false;
    return true;
}

// Each row writes a file whose content names its own folder, then opens it by the path
// soundCallPath returns. Matching content shows that the path leads to that very file, whatever
// short name it went through.
void soundCallPathOpensTheFile()
{
    const std::wstring base = tempFolder();
    // Three names of 90 letters and two separators make 272 characters, over MAX_PATH (260) even
    // before the base folder, while each single name stays within the file system's limit.
    const std::wstring deep = std::wstring(90, L'd') + L"\\" + std::wstring(90, L'e') + L"\\" + std::wstring(90, L'f');
    struct Case {
        const char* name;
        std::wstring folder; // below base
        bool keptAsIs;
    };
    const std::vector<Case> cases{
        {"short, ASCII with a space: as it is", L"\\Tone wick", true},
        {"short, a letter of code page 1252: as it is", L"\\Tone caf\u00e9", true},
        {"short, a letter outside the code page", L"\\Tone \u0436", false},
        {"longer than MAX_PATH", L"\\" + deep, false},
        {"longer than MAX_PATH, a letter outside the code page", L"\\" + deep + L"\\\u0436 x", false},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        const std::wstring folder = base + c.folder;
        CHECK(makeFolders(L"\\\\?\\" + folder));
        const std::wstring file = folder + L"\\a.wav";
        const std::string content = "tone of " + narrow(c.folder);
        {
            // The block closes the file before it is read back: it is opened with no sharing, so
            // readAll could not open it meanwhile.
            const owners::Handle f = owners::fileHandle(
                CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            DWORD written = 0;
            CHECK(f && WriteFile(f.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
        }

        // As the controller builds it: the folder, then "/a.wav".
        const std::wstring path = soundCallPath(narrow(folder) + "/a.wav");
        // file has backslashes throughout, so this also checks that the "/" before a.wav was
        // turned round.
        if (c.keptAsIs)
            CHECK(path == file);
        // Strictly less, because MAX_PATH counts the terminating null.
        CHECK(path.size() < MAX_PATH);
        CHECK(c.keptAsIs || ascii(path));
        CHECK_EQ(readAll(path), content);
    }
}

std::wstring g_planted; // the DLL that leaves a marker when loaded

// The result has no separator at its end, which sameFolder needs to compare it with the system
// folder. A path without any separator comes back whole.
std::wstring folderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    return folderOf(std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH)));
}

// The planted DLL copied to folder\name, no marker of an earlier run left.
std::wstring plant(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = folder + L"\\" + name;
    // A marker left by an earlier run would make ran() report a load that did not happen in this
    // one.
    DeleteFileW((path + L".ran").c_str());
    // FALSE lets the copy replace one from an earlier run.
    CHECK(CopyFileW(g_planted.c_str(), path.c_str(), FALSE));
    return path;
}

// Goes by the marker the planted DLL leaves when loaded, so it tells of a load even if the DLL was
// freed again since.
bool ran(const std::wstring& planted)
{
    return GetFileAttributesW((planted + L".ran").c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring modulePath(HMODULE module)
{
    wchar_t path[MAX_PATH];
    return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

std::wstring systemFolder()
{
    wchar_t path[MAX_PATH];
    return std::wstring(path, GetSystemDirectoryW(path, MAX_PATH));
}

// Takes a file's path first and a folder second. Case is ignored, as Windows may spell the same
// folder differently from one call to another.
bool sameFolder(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(folderOf(a).c_str(), b.c_str()) == 0;
}

// In one test, in this order: the search is narrowed for the whole process,
// for good.
void librariesComeFromTheSystem()
{
    const std::wstring beside = programFolder();
    const std::wstring current = tempFolder() + L"-current";
    CreateDirectoryW(current.c_str(), nullptr);
    // The rows that plant a DLL in the current folder need this; without it that folder would not
    // be one the search could reach.
    CHECK(SetCurrentDirectoryW(current.c_str()));
    {
        // Wine looks beside the program as Windows does, and the planted
        // DLL leaves its marker: what the rows below see is no accident.
        tonewick::testing::Row row("before: a DLL beside the program is loaded by its name");
        // Each planted name is used in one row only: a DLL already loaded is found again by its
        // name without any search, so a reused name would prove nothing.
        const std::wstring planted = plant(beside, L"tonewick-planted-1.dll");
        const HMODULE loaded = LoadLibraryW(L"tonewick-planted-1.dll");
        CHECK(loaded != nullptr);
        CHECK(ran(planted));
    }
    {
        tonewick::testing::Row row("winmm, with a winmm.dll beside the program");
        // Were winmm loaded already, the call below could get that module and the planted file
        // would never be put to the test.
        CHECK(GetModuleHandleW(L"winmm.dll") == nullptr);
        const std::wstring planted = plant(beside, L"winmm.dll");
        std::string why;
        const HMODULE winmm = tonewick::loadSystemLibrary(L"winmm.dll", &why);
        CHECK(winmm != nullptr);
        CHECK(sameFolder(modulePath(winmm), systemFolder()));
        CHECK(GetProcAddress(winmm, "sndPlaySoundW") != nullptr);
        // The path above shows which module was returned; the missing marker shows that the
        // planted one did not run along the way either.
        CHECK(!ran(planted));
    }
    {
        tonewick::testing::Row row("a DLL only beside the program");
        const std::wstring planted = plant(beside, L"tonewick-planted-2.dll");
        std::string why;
        // The system folder has no such file, so this has to fail rather than fall back to the
        // copy beside the program.
        CHECK(tonewick::loadSystemLibrary(L"tonewick-planted-2.dll", &why) == nullptr);
        CHECK(!ran(planted));
        CHECK_EQ(why,
                 "cannot load tonewick-planted-2.dll from the system folder ("
                     + tonewick::systemErrorText(ERROR_MOD_NOT_FOUND) + ")");
    }

    // From here on the rows call plain LoadLibraryW, to test the search order of the process and
    // not loadSystemLibrary.
    tonewick::restrictDllSearch();
    struct Case {
        const char* name;
        std::wstring folder, dll;
        bool system; // a DLL of that name is in System32
    };
    const std::vector<Case> cases{
        {"after: a DLL beside the program", beside, L"tonewick-planted-3.dll", false},
        {"after: a DLL in the current folder", current, L"tonewick-planted-4.dll", false},
        {"after: a system DLL's name beside the program", beside, L"dwmapi.dll", true},
        {"after: a system DLL's name in the current folder", current, L"dwmapi.dll", true},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        CHECK(GetModuleHandleW(c.dll.c_str()) == nullptr);
        const std::wstring planted = plant(c.folder, c.dll);
        // Freed at the end of the row: dwmapi.dll comes up twice, and the second row again needs
        // it not to be loaded.
        const owners::Library loaded(LoadLibraryW(c.dll.c_str()));
        // A made-up name must fail to load; a system DLL's name must load, and from the system
        // folder.
        CHECK((loaded != nullptr) == c.system);
        if (loaded)
            CHECK(sameFolder(modulePath(loaded.get()), systemFolder()));
        CHECK(!ran(planted));
    }
}

// What the process writes on stderr meanwhile.
template <typename F> std::string stderrOf(F f)
{
    const std::wstring path = tempFolder() + L"-stderr.txt";
    // Text still buffered from before goes to the real stderr, not into the capture.
    std::fflush(stderr);
    // The swap is made on the descriptor, so code that writes to stderr needs no change to be
    // captured. The duplicate keeps the real one to put back.
    const int saved = _dup(_fileno(stderr));
    FILE* file = _wfopen(path.c_str(), L"w+b");
    _dup2(_fileno(file), _fileno(stderr));
    f();
    // Flushed before the descriptor is put back, or what f wrote could end up on the real stderr.
    std::fflush(stderr);
    _dup2(saved, _fileno(stderr));
    _close(saved);
    // Closed before reading: readAll shares the file for reading only, so it cannot open it while
    // a writer still has it.
    std::fclose(file);
    return readAll(path);
}

// Covers both ways of having no sound call: the library does not load, or it loads and lacks the
// export. Each row has its own player, since the message is given once per player.
void soundWithoutItsLibrary()
{
    struct Case {
        const char* name;
        const wchar_t* library;
        std::string said;
    };
    const std::vector<Case> cases{
        {"no such library", L"tonewick-missing.dll",
         "tonewick: no sound: cannot load tonewick-missing.dll from the system folder ("
             + tonewick::systemErrorText(ERROR_MOD_NOT_FOUND) + ")\n"},
        {"a library without the call", L"kernel32.dll",
         "tonewick: no sound: sndPlaySoundW is missing from kernel32.dll\n"},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        tonewick::SystemSoundPlayer player(c.library);
        // Said once, at the first play; every play returns.
        CHECK_EQ(stderrOf([&] {
                     // Both plays fall within one capture and the text is compared whole, so a
                     // second message would fail the row.
                     player.play("C:\\nowhere\\a.wav");
                     player.play("C:\\nowhere\\e.wav");
                 }),
                 c.said);
    }
}

} // namespace

// Wide arguments keep a DLL path with characters outside the ANSI code page intact.
int wmain(int argc, wchar_t* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: test_windows_platform.exe <planted.dll>\n");
        return 2;
    }
    // Set before the tests run, because plant copies from this path.
    g_planted = argv[1];
    return tonewick::testing::run({
        {"utf16", utf16},
        {"soundCallPathOpensTheFile", soundCallPathOpensTheFile},
        {"librariesComeFromTheSystem", librariesComeFromTheSystem},
        {"soundWithoutItsLibrary", soundWithoutItsLibrary},
    });
}
