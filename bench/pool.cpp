// Pool take-and-return cycle in steady state: target under 200 ns and no heap allocation per
// cycle. Allocations are counted by replacing the global operator new.

#include <benchmark/benchmark.h>

#include "bench/AllocationCount.h"
#include "foundation/ObjectPool.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"

namespace
{
// Holds no data or behaviour of its own; it only gives the template a component for the pooled
// objects to carry.
class Payload : public Engine::Component
{
};

// Shared body of both benchmarks: `placed` picks the overload that takes a position and rotation,
// and the argument is how many objects are out of the pool at once.
void RunCycles(benchmark::State& state, bool placed)
{
    Engine::World::Reset();
    Engine::GameObject* root = Engine::GameObject::Create("pool");
    Kv4::ObjectPool pool;
    pool.sleepersRoot = root->transform();
    Kv4::ObjectPoolAux::StartPool(&pool);
    Engine::GameObject* templ = Engine::GameObject::CreateTemplate("effect");
    templ->AddComponent<Payload>();

    const int batch = static_cast<int>(state.range(0));
    // Sized once here so that the cycle only overwrites slots; growing it inside the loop would
    // count as an allocation.
    std::vector<Engine::GameObject*> taken(static_cast<std::size_t>(batch));
    // Takes the whole batch before returning any of it, so at 500 the pool must supply 500 objects
    // at once instead of handing one back and forth.
    auto cycle = [&]
    {
        for (int i = 0; i < batch; ++i)
        {
            taken[static_cast<std::size_t>(i)] =
                placed ? Kv4::ObjectPoolAux::InstantiatePooled(&pool, templ, glm::vec3(i, 0, 0),
                                                               glm::quat(1, 0, 0, 0))
                       : Kv4::ObjectPoolAux::InstantiatePooled(&pool, templ);
        }
        for (Engine::GameObject* go : taken)
        {
            Kv4::ObjectPoolAux::DestroyPooled(&pool, go);
        }
    };
    // Warm-up: the first round creates the objects and grows every container.
    cycle();
    // This round is the first that can take objects already returned, so whatever that path grows
    // is also grown before counting starts.
    cycle();

    const std::uint64_t before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        cycle();
    }
    // Read before the counters below are filled in, since inserting into that map allocates too.
    const std::uint64_t allocations = BenchAllocations::count.load() - before;
    const double cycles = static_cast<double>(state.iterations()) * batch;
    state.SetItemsProcessed(static_cast<std::int64_t>(cycles));
    // The inverted rate is seconds per cycle: 500,000 cycles in 0.05 s give 1e-7, which is 100 ns.
    state.counters["ns_per_cycle"] =
        benchmark::Counter(cycles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_cycle"] = static_cast<double>(allocations) / cycles;
    if (allocations != 0)
    {
        state.SkipWithError("heap allocation in steady state");
    }
    Engine::World::Reset();
}

void BM_TakeAndReturnPlaced(benchmark::State& state)
{
    RunCycles(state, true);
}
BENCHMARK(BM_TakeAndReturnPlaced)->Arg(1)->Arg(500);

void BM_TakeAndReturn(benchmark::State& state)
{
    RunCycles(state, false);
}
BENCHMARK(BM_TakeAndReturn)->Arg(1)->Arg(500);
}  // namespace
