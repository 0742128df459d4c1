#pragma once

#include <windows.h>

#include <string>

namespace tonewick {

// From here on, a DLL loaded by name, by this program or by a system DLL on
// its behalf, comes from System32 alone: never from the program's folder (a
// Downloads folder, as often as not) nor from the current one. Called first
// thing at start.
void restrictDllSearch();

// A DLL of the system's own folder, never one of the same name beside the
// program; null when there is none, with the reason in *why.
HMODULE loadSystemLibrary(const wchar_t* name, std::string* why);

// The system's words for an error number, with the number.
std::string systemErrorText(DWORD error);

} // namespace tonewick
