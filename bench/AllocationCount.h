#pragma once
// Counts heap allocations so a benchmark can show its steady state makes none. Include it
// from exactly one file of a benchmark program: it replaces the global operator new.

#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

namespace BenchAllocations
{
inline std::atomic<long> count{0};

// Reports the allocations since `before` per iteration, as "allocs_per_frame" unless named.
inline void Report(benchmark::State& state, long before, const char* name = "allocs_per_frame")
{
    state.counters[name] =
        static_cast<double>(count.load() - before) / static_cast<double>(state.iterations());
}
}  // namespace BenchAllocations

// GCC cannot see that the replaced operator new and delete below pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace BenchAllocations
{
inline void* CountedAlloc(std::size_t size)
{
    count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace BenchAllocations
void* operator new(std::size_t size)
{
    return BenchAllocations::CountedAlloc(size);
}
void* operator new[](std::size_t size)
{
    return BenchAllocations::CountedAlloc(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
