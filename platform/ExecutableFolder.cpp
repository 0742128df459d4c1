#include "ExecutableFolder.h"

#include <filesystem>
#include <system_error>

namespace tonewick {

std::string executableFolder()
{
    // The kernel's link names the executable itself, links resolved, however
    // the program was started.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return ".";
    const std::string folder = exe.parent_path().string();
    return folder.empty() ? std::string("/") : folder;
}

} // namespace tonewick
