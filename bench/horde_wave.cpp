// A wave of 50 zombies in the built-in Mall level, from the first spawn to the last death,
// stepped on the virtual 30 fps clock: the horde spawner releases the entries of a horde
// table shaped like the built-in ones (walkers, runners and brutes, one to six at a time)
// through the zombie factory and the pooled spawner, the zombies start, idle and are shot
// one after another, and the wave ends when the spawner reports every zombie dead.
// Target: at least 500x real time (counter "x_real_time"). The same level stepped for the
// same number of frames with the same zombies already standing and no spawner, in the same
// run, shows what the spawner and the factory add to the frame loop.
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
// A zombie is shot every this many frames, the oldest living one first.
constexpr int kFramesPerKill = 12;
constexpr int kMaxFrames = 30 * 120;

void ShootOldest()
{
    for (Thief* t : Thief::thieves())
    {
        if (t->IsAlive())
        {
            DamageDescriptor shot;
            shot.type = DamageType::Bullet;
            shot.amount = t->health;
            t->OnTakeDamage(shot);
            // As a death does: the body is gone five seconds later.
            PrefabSpawner::DestroyPooled(t->gameObject(), 5.0f);
            return;
        }
    }
}

// Runs one wave; answers the frames it took.
int RunWave()
{
    ZombieHordeSpawner spawner(FiftyZombieStage());
    spawner.SpawnInitialZombies();
    int frame = 0;
    while (frame < kMaxFrames)
    {
        ++frame;
        spawner.Update(kFrame);
        Engine::World::Step();
        if (frame % kFramesPerKill == 0)
        {
            ShootOldest();
        }
        if (spawner.AreAllZombiesDead())
        {
            break;
        }
    }
    if (spawner.CurrentKillCount != kZombies)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "bench: the wave did not end with 50 kills");
    }
    return frame;
}

// Each iteration: a fresh level, `prepare` outside the timing, then `run`, which answers the
// frames it stepped; "x_real_time" is the virtual time stepped over the wall time taken.
template <class Prepare, class Run>
void TimeOnTheVirtualClock(benchmark::State& state, Prepare prepare, Run run)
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
        prepare();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int frames = run();
        wallSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        virtualSeconds += frames * kFrame;
        state.counters["frames"] = frames;
    }
    state.counters["x_real_time"] = virtualSeconds / wallSeconds;
    Engine::World::Reset();
}

void BM_FiftyZombieWaveToTheLastDeath(benchmark::State& state)
{
    TimeOnTheVirtualClock(
        state, [] {}, &RunWave);
}
BENCHMARK(BM_FiftyZombieWaveToTheLastDeath)->Unit(benchmark::kMillisecond)->Iterations(5);

// The anchor: the same level with all 50 zombies standing from the start, stepped by the
// frame loop alone for as many frames as the wave takes, with no spawner, factory, kills or
// body removal; what the zombies themselves cost per frame.
void BM_LevelWithFiftyStandingZombies(benchmark::State& state)
{
    TimeOnTheVirtualClock(
        state,
        []
        {
            ZombieHordeSpawner spawner(FiftyZombieStage());
            spawner.Update(60.0f);  // every zombie at once, outside the timing
            Engine::World::Step();
        },
        []
        {
            constexpr int kFrames = 828;
            for (int frame = 0; frame < kFrames; ++frame)
            {
                Engine::World::Step();
            }
            return kFrames;
        });
}
BENCHMARK(BM_LevelWithFiftyStandingZombies)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
