// A wave of 50 zombies in the built-in Mall level, from the first spawn to the last death,
// stepped on the virtual 30 fps clock: the horde spawner releases the entries of a horde
// table shaped like the built-in ones (walkers, runners and brutes, one to six at a time)
// through the zombie factory and the pooled spawner, the zombies start, idle and are shot
// one after another, and the wave ends when the spawner reports every zombie dead.
// Counter "x_real_time": game time over wall time. The same wave with only its engine frames
// timed, in the same run, shows what the spawner, the factory and the kills add to the frame
// loop on the same zombies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/HordeLevel.h"
#include "data/GameGlobals.h"
#include "enemies/Thief.h"
#include "enemies/ZombieHordeSpawner.h"
#include "game/DamageDescriptor.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Console.h"
#include "platform/engine/World.h"

namespace
{
using BenchHorde::FiftyZombieStage;
using BenchHorde::kFrame;
using BenchHorde::kZombies;
using BenchHorde::LoadLevel;
using BenchHorde::ShootOldest;
// A zombie is shot every this many frames, the oldest living one first.
constexpr int kFramesPerKill = 12;
constexpr int kMaxFrames = 30 * 120;

struct WaveTiming
{
    int frames = 0;
    double wallSeconds = 0;
};

// Runs one wave. With `framesOnly` the wall time counts only the engine's frames, so the
// spawner's releases, the factory and the shots are left out while every frame carries the
// same zombies as in the whole wave.
WaveTiming RunWave(bool framesOnly)
{
    using Clock = std::chrono::steady_clock;
    WaveTiming timing;
    const auto wholeStart = Clock::now();
    ZombieHordeSpawner spawner(FiftyZombieStage());
    spawner.SpawnInitialZombies();
    while (timing.frames < kMaxFrames)
    {
        ++timing.frames;
        spawner.Update(kFrame);
        const auto frameStart = Clock::now();
        Engine::World::Step();
        if (framesOnly)
        {
            timing.wallSeconds += std::chrono::duration<double>(Clock::now() - frameStart).count();
        }
        if (timing.frames % kFramesPerKill == 0)
        {
            ShootOldest();
        }
        if (spawner.AreAllZombiesDead())
        {
            break;
        }
    }
    if (!framesOnly)
    {
        timing.wallSeconds = std::chrono::duration<double>(Clock::now() - wholeStart).count();
    }
    if (spawner.CurrentKillCount != kZombies)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "bench: the wave did not end with 50 kills");
    }
    return timing;
}

// Each iteration: a fresh level outside the timing, then the wave; "x_real_time" is the
// virtual time stepped over the wall time the wave counted.
void TimeOnTheVirtualClock(benchmark::State& state, bool framesOnly)
{
    Engine::Console::SetQuiet(true);
    double virtualSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        LoadLevel();
        // The game's global tuning (idle stand and walk times, speeds), as a run has it.
        Constants::GameGlobals::Load();
        state.ResumeTiming();
        const WaveTiming timing = RunWave(framesOnly);
        state.SetIterationTime(timing.wallSeconds);
        wallSeconds += timing.wallSeconds;
        virtualSeconds += timing.frames * kFrame;
        state.counters["frames"] = timing.frames;
    }
    state.counters["x_real_time"] = virtualSeconds / wallSeconds;
    Engine::World::Reset();
}

void BM_FiftyZombieWaveToTheLastDeath(benchmark::State& state)
{
    TimeOnTheVirtualClock(state, false);
}
BENCHMARK(BM_FiftyZombieWaveToTheLastDeath)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The anchor: the same wave with only its engine frames timed; every frame carries the zombies
// alive at that moment of the wave, so the difference is what the spawner, the factory and
// the kills add.
void BM_SameWaveFramesOnly(benchmark::State& state)
{
    TimeOnTheVirtualClock(state, true);
}
BENCHMARK(BM_SameWaveFramesOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
