// One play frame of the built-in Mall level with 50 zombies in play: the game's globals loaded
// as the game data start-up loads them (idle and walk times, speeds), every zombie of a
// 50-zombie stage released at once and left to stand, wander and walk, then frames stepped one
// by one on the virtual 30 fps clock. Target: under 1 ms a frame (the benchmark's time), with
// "x_real_time" the virtual time stepped over the wall time and "allocs_per_frame" the heap
// allocations a frame makes. The same level with no zombie, in the same run, is the floor the
// frame loop itself costs.
#include "bench/AllocationCount.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/HordeLevel.h"
#include "data/GameGlobals.h"
#include "enemies/Thief.h"
#include "platform/engine/Console.h"

namespace
{
// Frames stepped before the timing, so that every zombie has left its spawn animation.
constexpr int kWarmUpFrames = 60;
constexpr int kTimedFrames = 900;

void PlayFrames(benchmark::State& state, bool withZombies)
{
    Engine::Console::SetQuiet(true);
    BenchHorde::LoadLevel();
    Constants::GameGlobals::Load();
    if (withZombies)
    {
        ZombieHordeSpawner spawner(BenchHorde::FiftyZombieStage());
        spawner.Update(60.0f);  // every zombie at once
    }
    Engine::World::RunFrames(kWarmUpFrames);
    const long before = BenchAllocations::count.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        Engine::World::Step();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    BenchAllocations::Report(state, before);
    int alive = 0;
    for (const Thief* t : Thief::thieves())
    {
        alive += t->IsAlive() ? 1 : 0;
    }
    state.counters["zombies"] = alive;
    state.counters["x_real_time"] =
        static_cast<double>(state.iterations()) * BenchHorde::kFrame / wall;
    Engine::World::Reset();
}

void BM_PlayFrameWithFiftyZombies(benchmark::State& state)
{
    PlayFrames(state, true);
}
BENCHMARK(BM_PlayFrameWithFiftyZombies)->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

void BM_PlayFrameWithNoZombie(benchmark::State& state)
{
    PlayFrames(state, false);
}
BENCHMARK(BM_PlayFrameWithNoZombie)->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);
}  // namespace
