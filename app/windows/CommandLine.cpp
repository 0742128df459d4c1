#include "CommandLine.h"

#include "Product.h"
#include "Utf16.h"

namespace tonewick {

namespace {

const char* const kUsage = "Usage: tonewick [--listen] [--help] [--version]\n";

} // namespace

CommandLine parseCommandLine(const std::vector<std::wstring>& arguments)
{
    CommandLine line;
    for (const std::wstring& argument : arguments) {
        if (argument == L"--listen") {
            line.listen = true;
        } else if (argument == L"-h" || argument == L"--help" || argument == L"/?") {
            line.action = CommandLine::Action::Help;
            line.text = std::string(kUsage) + TONEWICK_PRODUCT_NAME
                + "\n\nOptions:\n"
                  "  -h, --help     Displays help on commandline options.\n"
                  "  -v, --version  Displays version information.\n"
                  "  --listen       Opens the Listen window beside the tuning window.\n";
            return line;
        } else if (argument == L"-v" || argument == L"--version") {
            line.action = CommandLine::Action::Version;
            line.text = std::string("tonewick ") + TONEWICK_VERSION + "\n";
            return line;
        } else {
            // One line, as a user's fault is told.
            line.action = CommandLine::Action::Wrong;
            line.text = "tonewick: unknown option '" + narrow(argument) + "'. " + kUsage;
            return line;
        }
    }
    return line;
}

} // namespace tonewick
