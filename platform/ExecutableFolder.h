#pragma once

#include <string>

namespace tonewick {

// The folder that holds the running executable, from the resolved path the
// system reports for it (never the working directory or argv[0]).
std::string executableFolder();

} // namespace tonewick
