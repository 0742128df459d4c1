#pragma once

// Memory figures of a process, read from /proc/<who>/status.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// The value, in kB, of a "Field: value kB" line; who is a pid or "self".
// -1 when there is no such field.
inline long statusKb(const std::string& who, const char* field)
{
    std::ifstream in("/proc/" + who + "/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

} // namespace bench
