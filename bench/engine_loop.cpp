// One frame of the engine loop over many components with an empty Update, and one routine
// step over many live routines. Reported per item; steady state allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/World.h"

// Counts heap allocations so the steady state can be shown to make none. (GCC cannot see
// that the replaced operator new and delete below pair malloc with free.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace
{
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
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

namespace
{
void ReportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}

class Empty : public Engine::Component
{
protected:
    void Update() override {}
};

class Looper : public Engine::Component
{
public:
    Engine::Routine Loop()
    {
        for (;;)
        {
            co_await Engine::NextFrame{};
        }
    }
};

void BM_FrameOverEmptyUpdates(benchmark::State& state)
{
    Engine::World::Reset();
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        Engine::GameObject::Create("c")->AddComponent<Empty>();
    }
    Engine::World::RunFrames(2);  // Start, and every list at its steady size
    const long before = allocations.load();
    for (auto _ : state)
    {
        Engine::World::Step();
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Engine::World::Reset();
}
BENCHMARK(BM_FrameOverEmptyUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoutineSteps(benchmark::State& state)
{
    Engine::World::Reset();
    const auto count = static_cast<int>(state.range(0));
    auto* owner = Engine::GameObject::Create("routines")->AddComponent<Looper>();
    for (int i = 0; i < count; ++i)
    {
        owner->StartRoutine(owner->Loop());
    }
    Engine::World::RunFrames(2);
    const long before = allocations.load();
    for (auto _ : state)
    {
        Engine::World::Step();
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_routine"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Engine::World::Reset();
}
BENCHMARK(BM_RoutineSteps)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace
