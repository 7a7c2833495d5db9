#pragma once
// Counts heap allocations so a benchmark can show that its steady state makes none. Include it
// in one file of a benchmark program only: it replaces the global operator new and delete.
// (GCC cannot see that the replacements pair malloc with free.)

#include <atomic>
#include <cstdlib>
#include <new>

namespace BenchSupport
{
inline std::atomic<long> allocations{0};
}  // namespace BenchSupport

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    BenchSupport::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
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
#pragma GCC diagnostic pop
