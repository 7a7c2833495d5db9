// One frame of the engine loop over many components with an empty Update, and one routine
// step over many live routines. Reported per item; steady state allocates nothing.
#include <benchmark/benchmark.h>

#include "bench/AllocationCount.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/World.h"

namespace
{
// The body is empty so that the time per component is the engine loop's own cost of reaching it.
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
        // Never returns, so the number of live routines stays at the count started for as long as
        // the timing runs.
        for (;;)
        {
            co_await Engine::NextFrame{};
        }
    }
};

void BM_FrameOverEmptyUpdates(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count, so
    // each call builds its own world.
    Engine::World::Reset();
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        Engine::GameObject::Create("c")->AddComponent<Empty>();
    }
    Engine::World::RunFrames(2);  // Start, and every list at its steady size
    // Read after the warm-up frames, so allocations made by setup stay out of the report.
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        Engine::World::Step();
    }
    BenchAllocations::Report(state, before);
    state.SetItemsProcessed(state.iterations() * count);
    // Rate and invert together give seconds per component: 10000 components in a 200 us frame make
    // 5e7 a second, inverted to 2e-8 s, or 20 ns.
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
    // One component owns every routine, so the step's time goes to resuming routines rather than
    // to visiting many objects.
    auto* owner = Engine::GameObject::Create("routines")->AddComponent<Looper>();
    for (int i = 0; i < count; ++i)
    {
        owner->StartRoutine(owner->Loop());
    }
    Engine::World::RunFrames(2);
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        Engine::World::Step();
    }
    BenchAllocations::Report(state, before);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_routine"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Engine::World::Reset();
}
BENCHMARK(BM_RoutineSteps)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace
