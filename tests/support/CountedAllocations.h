#pragma once

// Every allocation of the process, counted, for a test that a part costs
// nothing until it is used. Include it in one file of a test executable
// only: it replaces the global operator new and delete.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tonewick::testing {
inline std::size_t allocations = 0;
} // namespace tonewick::testing

void* operator new(std::size_t size)
{
    ++tonewick::testing::allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
