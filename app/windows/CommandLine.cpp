#include "CommandLine.h"

#include "Product.h"
#include "Utf16.h"

namespace tonewick {

namespace {

const char* const kUsage = "Usage: tonewick [--listen] [--help] [--version]\n";

// As an option is named in the Linux program's messages: without its dashes.
std::string bare(const std::wstring& option)
{
    return narrow(option.substr(option.find_first_not_of(L'-') == std::wstring::npos ? option.size()
                                                                                     : option.find_first_not_of(L'-')));
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::wstring>& arguments)
{
    CommandLine line;
    for (const std::wstring& argument : arguments) {
        if (argument == L"--listen") {
            line.listen = true;
        } else if (argument == L"-h" || argument == L"--help" || argument == L"-?" || argument == L"/?") {
            // The Linux program's help, as its option parser words it.
            line.action = CommandLine::Action::Help;
            line.text = "Usage: tonewick [options]\n" TONEWICK_PRODUCT_NAME
                        ": plays each string's reference tone, and listens to the string in a second window.\n"
                        "\n"
                        "Options:\n"
                        "  --listen       Open the Listen window beside the tuning window.\n"
                        "  -h, --help     Displays help on commandline options.\n"
                        "  -v, --version  Displays version information.\n";
            return line;
        } else if (argument == L"-v" || argument == L"--version") {
            line.action = CommandLine::Action::Version;
            line.text = std::string("tonewick ") + TONEWICK_VERSION + "\n";
            return line;
        } else if (argument == L"--") {
            break;
        } else if (argument.starts_with(L"-")) {
            // One line, as a user's fault is told.
            line.action = CommandLine::Action::Wrong;
            line.text = "tonewick: Unknown option '" + bare(argument) + "'. " + kUsage;
            return line;
        }
        // Anything else is not ours, and left alone, as on Linux.
    }
    return line;
}

} // namespace tonewick
