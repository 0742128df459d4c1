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

// None of these inlined: GCC 12, inlining one into a caller that holds the
// other as a call, pairs malloc() with operator delete, or operator new with
// free(), and warns of a mismatch (-Wmismatched-new-delete) that is none.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++tonewick::testing::allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
