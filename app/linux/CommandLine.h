#pragma once

#include <optional>

namespace tonewick {

struct CommandLine {
    bool listen = false;
    // Set where the program ends at once: --help and --version (0, their
    // text on stdout), an option it does not know (2, one line on stderr).
    std::optional<int> exitStatus;
};

// The program's own options: --listen, --help, --version. Qt's own (-style,
// -platform, ...) are left for Qt; anything else that starts with "--" is
// refused. Needs no display.
CommandLine readCommandLine(int argc, char** argv);

} // namespace tonewick
