// The Windows platform pieces: UTF-8 and UTF-16, and the path the sound call
// is given for files in folders that are deep or named outside the ANSI code
// page. Runs under Wine through CTest.
#include "Check.h"
#include "SystemSoundPlayer.h"
#include "Utf16.h"

#include <windows.h>

#include <string>
#include <vector>

using tonewick::narrow;
using tonewick::soundCallPath;
using tonewick::widen;

namespace {

void utf16()
{
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    };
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
    CHECK(widen("a\xff"
                "b")
          == L"a\uFFFD"
             L"b");
}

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

std::string readAll(const std::wstring& path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "(cannot open)";
    char buffer[1024];
    DWORD got = 0;
    ReadFile(f, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(f);
    return std::string(buffer, got);
}

bool ascii(const std::wstring& s)
{
    for (wchar_t c : s)
        if (c > 0x7f)
            return false;
    return true;
}

void soundCallPathOpensTheFile()
{
    const std::wstring base = tempFolder();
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
        HANDLE f = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(f);

        // As the controller builds it: the folder, then "/a.wav".
        const std::wstring path = soundCallPath(narrow(folder) + "/a.wav");
        if (c.keptAsIs)
            CHECK(path == file);
        CHECK(path.size() < MAX_PATH);
        CHECK(c.keptAsIs || ascii(path));
        CHECK_EQ(readAll(path), content);
    }
}

} // namespace

int wmain()
{
    return tonewick::testing::run({
        {"utf16", utf16},
        {"soundCallPathOpensTheFile", soundCallPathOpensTheFile},
    });
}
