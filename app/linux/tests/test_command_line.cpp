// The options as a user gives them, with no display: ours answer on their
// own, Qt's are left for Qt, and anything else with "--" is refused.
#include "Check.h"
#include "CommandLine.h"
#include "Product.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the program prints on one of its streams while this lives.
class Printed {
public:
    // Flushing first sends text already buffered to the real stream rather than into the capture.
    // The duplicate in saved_ keeps the real target reachable once the stream's descriptor points
    // at the temporary file.
    Printed(std::FILE* stream) : stream_(stream), file_(std::tmpfile())
    {
        std::fflush(stream_);
        saved_ = ::dup(::fileno(stream_));
        ::dup2(::fileno(file_), ::fileno(stream_));
    }
    ~Printed()
    {
        restore();
        std::fclose(file_);
    }
    // A copy would restore and close the same descriptor and file a second time.
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;

    // Ends the capture as well as reading it: what is printed afterwards goes to the real stream
    // again.
    std::string text()
    {
        restore();
        std::string all;
        // The writes left the file's shared offset at the end, so reading has to start over from
        // the top.
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            all += static_cast<char>(c);
        return all;
    }

private:
    // Called by text() and again by the destructor; saved_ at -1 makes the second call do nothing.
    void restore()
    {
        if (saved_ < 0)
            return;
        // Text still buffered belongs to the capture, so it must be flushed before the descriptor
        // is switched back.
        std::fflush(stream_);
        ::dup2(saved_, ::fileno(stream_));
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE* stream_;
    std::FILE* file_;
    int saved_ = -1;
};

const char kUsage[] = "Usage: tonewick [--listen] [--help] [--version]\n";

void options()
{
    // No exitStatus means that the program goes on to open its window.
    struct Row {
        std::vector<std::string> arguments;
        std::optional<int> exitStatus;
        bool listen;
        std::string out; // the start of stdout
        std::string err; // the whole of stderr
    };
    const std::string help = "Usage: tonewick [options]\n" TONEWICK_PRODUCT_NAME ": ";
    const std::string version = "tonewick " TONEWICK_VERSION "\n";
    const std::vector<Row> rows{
        {{}, std::nullopt, false, "", ""},
        {{"--listen"}, std::nullopt, true, "", ""},
        {{"-h"}, 0, false, help, ""},
        {{"--help"}, 0, false, help, ""},
        // As on Windows.
        {{"-?"}, 0, false, help, ""},
        {{"-v"}, 0, false, version, ""},
        {{"--version"}, 0, false, version, ""},
        {{"--bogus"}, 2, false, "", std::string("tonewick: Unknown option 'bogus'. ") + kUsage},
        {{"--listen", "--nope"}, 2, false, "", std::string("tonewick: Unknown option 'nope'. ") + kUsage},
        // Qt's own, and what follows --, are not ours.
        {{"-style", "fusion", "--listen"}, std::nullopt, true, "", ""},
        {{"--", "--bogus"}, std::nullopt, false, "", ""},
    };
    for (const Row& row : rows) {
        std::string name;
        for (const std::string& argument : row.arguments)
            name += (name.empty() ? "" : " ") + argument;
        tonewick::testing::Row named(name.empty() ? "nothing" : name);
        // Owns the characters argv points into, so it must not change once the pointers are taken.
        std::vector<std::string> words{"tonewick"};
        words.insert(words.end(), row.arguments.begin(), row.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        // Ends the array as main's argv ends, and is not counted in the argc passed below.
        argv.push_back(nullptr);

        Printed out(stdout), err(stderr);
        const tonewick::CommandLine line = tonewick::readCommandLine(static_cast<int>(words.size()), argv.data());
        // Both streams are restored before the first check, so that a failure's message is not
        // captured.
        const std::string said = out.text(), complained = err.text();
        // -1 stands for no status; the rows expect only 0, 2 or none, so it cannot be mistaken for
        // one.
        CHECK_EQ(line.exitStatus.value_or(-1), row.exitStatus.value_or(-1));
        // After a refusal listen keeps its default: --listen --nope returns before the option is
        // looked up.
        if (!line.exitStatus)
            CHECK_EQ(line.listen, row.listen);
        // An empty expectation matches any text here, so the next check is what catches output
        // where none is due.
        CHECK_EQ(said.substr(0, row.out.size()), row.out);
        CHECK(said.empty() == row.out.empty());
        CHECK_EQ(complained, row.err);
    }
}

} // namespace

int main()
{
    return tonewick::testing::run({{"options", options}});
}
