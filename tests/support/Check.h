#pragma once

// A small test harness in standard C++, for tests that must build for every
// target (an emulated one included) where no test toolkit is at hand.
//
//   int main() { return tonewick::testing::run({{"name", function}, ...}); }
//
// Inside a test, CHECK(condition) and CHECK_EQ(actual, expected) report a
// failure with its place and go on; a Row names the table row being checked.

#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tonewick::testing {

struct State {
    int failures = 0;
    std::vector<std::string> rows;
};

inline State& state()
{
    static State s;
    return s;
}

// Names the row of a table of cases for the failures inside its scope.
class Row {
public:
    explicit Row(std::string name) { state().rows.push_back(std::move(name)); }
    ~Row() { state().rows.pop_back(); }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
};

template <typename T> std::string show(const T& value)
{
    if constexpr (requires(std::ostream& os) { os << value; }) {
        std::ostringstream os;
        os << value;
        return os.str();
    } else {
        return "(not printable)";
    }
}

inline void fail(const std::string& what, const char* file, int line)
{
    ++state().failures;
    std::cout << "  FAIL " << file << ':' << line;
    for (const std::string& row : state().rows)
        std::cout << " [" << row << ']';
    std::cout << ": " << what << '\n';
}

inline bool check(bool ok, const char* expression, const char* file, int line)
{
    if (!ok)
        fail(expression, file, line);
    return ok;
}

template <typename A, typename E>
bool checkEqual(const A& actual, const E& expected, const char* actualText, const char* expectedText, const char* file,
                int line)
{
    const bool ok = actual == expected;
    if (!ok)
        fail(std::string(actualText) + " is " + show(actual) + ", expected " + expectedText + " = " + show(expected),
             file, line);
    return ok;
}

struct Test {
    const char* name;
    void (*function)();
};

// Runs every test and returns the process's exit status: 0 when all passed.
inline int run(std::initializer_list<Test> tests)
{
    int failedTests = 0;
    for (const Test& t : tests) {
        const int before = state().failures;
        t.function();
        const bool passed = state().failures == before;
        failedTests += passed ? 0 : 1;
        std::cout << (passed ? "PASS " : "FAIL ") << t.name << '\n';
    }
    std::cout << tests.size() - failedTests << " passed, " << failedTests << " failed\n";
    return failedTests == 0 ? 0 : 1;
}

} // namespace tonewick::testing

#define CHECK(condition) ::tonewick::testing::check(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected)                                                                                     \
    ::tonewick::testing::checkEqual((actual), (expected), #actual, #expected, __FILE__, __LINE__)
