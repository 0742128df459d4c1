#pragma once

#include <string>
#include <vector>

namespace tonewick {

// The program's options, the same as on Linux: --listen, --help, --version;
// an argument that is not an option is left alone.
struct CommandLine {
    enum class Action { Run, Help, Version, Wrong };
    Action action = Action::Run;
    bool listen = false;
    // For Help, Version and Wrong: what to print, whole lines in UTF-8.
    std::string text;
};

// The arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::wstring>& arguments);

} // namespace tonewick
