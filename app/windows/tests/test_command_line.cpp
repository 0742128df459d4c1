// The options as a user at a Windows console gives them, /? included, which
// is how Windows' own programs are asked for their help.
#include "Check.h"
#include "CommandLine.h"
#include "Product.h"

#include <string>
#include <vector>

using tonewick::CommandLine;

namespace {

const char kUsage[] = "Usage: tonewick [--listen] [--help] [--version]\n";

void options()
{
    using Action = CommandLine::Action;
    // Names are written out because the arguments are wide strings. A Wrong row gives its message
    // in full, a Help row only the opening lines.
    struct Row {
        const char* name;
        std::vector<std::wstring> arguments;
        Action action;
        bool listen;
        std::string text; // the start of it
    };
    const std::string help = "Usage: tonewick [options]\n" TONEWICK_PRODUCT_NAME ": ";
    const std::string version = "tonewick " TONEWICK_VERSION "\n";
    const std::vector<Row> rows{
        {"nothing", {}, Action::Run, false, ""},
        {"--listen", {L"--listen"}, Action::Run, true, ""},
        {"/?", {L"/?"}, Action::Help, false, help},
        {"-?", {L"-?"}, Action::Help, false, help},
        {"-h", {L"-h"}, Action::Help, false, help},
        {"--help", {L"--help"}, Action::Help, false, help},
        {"-v", {L"-v"}, Action::Version, false, version},
        {"--version", {L"--version"}, Action::Version, false, version},
        {"--bogus", {L"--bogus"}, Action::Wrong, false, std::string("tonewick: Unknown option 'bogus'. ") + kUsage},
        {"--listen --nope",
         {L"--listen", L"--nope"},
         Action::Wrong,
         true,
         std::string("tonewick: Unknown option 'nope'. ") + kUsage},
        {"not an option", {L"tuning.txt"}, Action::Run, false, ""},
        {"after --", {L"--", L"--bogus", L"/?"}, Action::Run, false, ""},
    };
    // Rows hold no program name, since parseCommandLine takes the arguments after it.
    for (const Row& row : rows) {
        tonewick::testing::Row named(row.name);
        const CommandLine line = tonewick::parseCommandLine(row.arguments);
        CHECK(line.action == row.action);
        // Compared for each action: the parser sets listen as it goes, so --listen --nope is Wrong
        // with listen true, while -h alone leaves it false.
        CHECK_EQ(line.listen, row.listen);
        // For a Run row this compares two empty strings and would pass whatever the text was; the
        // check after it requires the text to be empty there.
        CHECK_EQ(line.text.substr(0, row.text.size()), row.text);
        // Whole lines, as they are printed.
        CHECK(line.text.empty() == (row.action == Action::Run));
        // The empty case comes first because back() on an empty string is undefined.
        CHECK(line.text.empty() || line.text.back() == '\n');
    }
}

} // namespace

int main()
{
    return tonewick::testing::run({{"options", options}});
}
