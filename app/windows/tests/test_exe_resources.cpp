// What tonewick.exe carries besides its code, read the way Windows reads it:
// the version record, the manifest, the diagram and the icon.
#include "Check.h"
#include "Product.h"
#include "Resources.h"
#include "Win32Owners.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Set once by wmain before the checks run; both of them open this file.
std::wstring g_exe;

// Gives a copy of the resource's bytes, which stays valid after the module is released. A missing
// resource gives an empty string, so the comparison in the caller fails.
std::string resource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
}

std::string fileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// For a string value the length counts characters including the terminating null, hence the one
// taken off. The test for zero keeps that subtraction from wrapping round.
std::wstring versionString(const std::vector<char>& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0)
        return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

void versionRecord()
{
    DWORD ignored = 0;
    // A file without a version record gives size 0 and so an empty vector, which ends the check
    // before any query is made on it.
    std::vector<char> info(GetFileVersionInfoSizeW(g_exe.c_str(), &ignored));
    CHECK(!info.empty());
    if (info.empty())
        return;
    CHECK(GetFileVersionInfoW(g_exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    CHECK(versionString(info, L"ProductName") == L"" TONEWICK_PRODUCT_NAME);
    CHECK(versionString(info, L"FileVersion") == L"" TONEWICK_VERSION);
    CHECK(versionString(info, L"ProductVersion") == L"" TONEWICK_VERSION);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    if (fixed) {
        // MAKELONG takes the low word first, so this is 0x00010000: major version 1, minor version
        // 0.
        CHECK_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 1)));
        CHECK_EQ(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 1)));
    }
}

void resources()
{
    // Mapped as data, the program's code is not run and its imports are not loaded; only its
    // resources can be read.
    const tonewick::testing::win32::Library loaded(
        LoadLibraryExW(g_exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    const HMODULE exe = loaded.get();
    CHECK(exe != nullptr);
    if (!exe)
        return;
    const std::string manifest = resource(exe, MAKEINTRESOURCEW(1), RT_MANIFEST);
    CHECK(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") != std::string::npos);
    CHECK(manifest.find(">true/pm</dpiAware>") != std::string::npos);
    CHECK(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>") != std::string::npos);

    // The diagram is the BMP file without its 14-byte file header.
    const std::string bmp = fileBytes(TONEWICK_PICTURES "/fingerboard.bmp");
    CHECK(bmp.size() > 14);
    // substr throws when the start lies past the end. Capping it at the size lets a missing or
    // short picture show up as a failed comparison.
    CHECK(resource(exe, MAKEINTRESOURCEW(IDB_FINGERBOARD), RT_BITMAP) == bmp.substr(std::min<size_t>(14, bmp.size())));

    // The icon group names the ICO file's images, the 32 x 32 design and its
    // enlargements, each of them the file's own.
    const std::string ico = fileBytes(TONEWICK_PICTURES "/tonewick.ico");
    const std::string group = resource(exe, MAKEINTRESOURCEW(IDI_TONEWICK), RT_GROUP_ICON);
    // Bytes 4 and 5 hold the image count in both the ICO header and the group resource, low byte
    // first.
    CHECK(group.size() >= 6 && ico.size() >= 6 && group.substr(4, 2) == ico.substr(4, 2));
    const int images = group.size() >= 6 ? static_cast<unsigned char>(group[4]) : 0;
    for (int i = 1; i <= images; ++i) {
        const std::string image = resource(exe, MAKEINTRESOURCEW(i), RT_ICON);
        // The image is looked for anywhere in the ICO file, so its place there does not matter.
        CHECK(!image.empty() && ico.find(image) != std::string::npos);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The one argument is the path of the program to examine.
    if (argc != 2)
        return 2;
    g_exe = argv[1];
    return tonewick::testing::run({
        {"versionRecord", versionRecord},
        {"resources", resources},
    });
}
