#pragma once

#include <string>

namespace tonewick {

// The folder that holds the running executable, as the system reports it
// (GetModuleFileNameW), in UTF-8 and without a trailing separator.
std::string executableFolder();

} // namespace tonewick
