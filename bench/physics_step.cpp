// The physics step of the 50-zombie wave in the built-in Mall level (the wave of
// bench_horde_wave: spawned by the horde spawner, shot one after another, bodies falling as
// ragdolls), against its anchor in the same frames: Bullet's own step of the same world, the
// same bodies, joints and contacts, timed inside ours through Bullet's profile zones. What the
// physics layer adds around Bullet's step is bringing poses in and out and the contact events.
// Targets: our physics step at most 1.25x Bullet's ("physics_over_bullet"); the game's own work
// outside the physics step (everything else in the frame, the spawner included) at most half
// the physics step ("game_over_physics").
#include <benchmark/benchmark.h>

#include <chrono>

#include <LinearMath/btQuickprof.h>

#include "bench/HordeLevel.h"
#include "data/GameGlobals.h"
#include "enemies/Thief.h"
#include "enemies/ZombieHordeSpawner.h"
#include "game/DamageDescriptor.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/World.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kFramesPerKill = 12;
constexpr int kMaxFrames = 30 * 120;

struct Timers
{
    double bullet = 0;   // Bullet's stepSimulation
    double physics = 0;  // the physics layer's step, Bullet's included
    Clock::time_point bulletStart, physicsStart;
    int zoneDepth = 0;
    int bulletDepth = -1;
    bool inPhysics = false;
};
Timers timers;

// Bullet's step is its outermost zones during the physics step ("internalSingleStepSimulation",
// "synchronizeMotionStates"); stepSimulation's few loops outside them count as ours.
void EnterZone(const char*)
{
    if (timers.bulletDepth < 0 && timers.inPhysics)
    {
        timers.bulletDepth = timers.zoneDepth;
        timers.bulletStart = Clock::now();
    }
    ++timers.zoneDepth;
}

void LeaveZone()
{
    --timers.zoneDepth;
    if (timers.zoneDepth == timers.bulletDepth)
    {
        timers.bullet += std::chrono::duration<double>(Clock::now() - timers.bulletStart).count();
        timers.bulletDepth = -1;
    }
}

// The physics layer steps at order 0 of the physics phase, the navigation agents at 10.
void InstallTimers()
{
    static const bool installed = []
    {
        btSetCustomEnterProfileZoneFunc(EnterZone);
        btSetCustomLeaveProfileZoneFunc(LeaveZone);
        Engine::FrameSystems::Add(Engine::FramePhase::Physics, -1000,
                                  []
                                  {
                                      timers.inPhysics = true;
                                      timers.physicsStart = Clock::now();
                                  });
        Engine::FrameSystems::Add(
            Engine::FramePhase::Physics, 5,
            []
            {
                timers.inPhysics = false;
                timers.physics +=
                    std::chrono::duration<double>(Clock::now() - timers.physicsStart).count();
            });
        return true;
    }();
    (void)installed;
}

// Each iteration: a fresh level outside the timing, then the wave to its last death. The
// iteration's time is the physics step's; the frame counts the spawner and the engine frame,
// not the bench's own shots.
void BM_FiftyZombieWavePhysicsStep(benchmark::State& state)
{
    Engine::Console::SetQuiet(true);
    InstallTimers();
    double bullet = 0, physics = 0, frame = 0;
    int frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        BenchHorde::LoadLevel();
        Constants::GameGlobals::Load();
        state.ResumeTiming();
        timers.bullet = timers.physics = 0;
        double wave = 0;
        ZombieHordeSpawner spawner(BenchHorde::FiftyZombieStage());
        spawner.SpawnInitialZombies();
        for (int f = 1; f <= kMaxFrames && !spawner.AreAllZombiesDead(); ++f)
        {
            const auto start = Clock::now();
            spawner.Update(BenchHorde::kFrame);
            Engine::World::Step();
            wave += std::chrono::duration<double>(Clock::now() - start).count();
            ++frames;
            if (f % kFramesPerKill == 0)
            {
                BenchHorde::ShootOldest();
            }
        }
        if (spawner.CurrentKillCount != BenchHorde::kZombies)
        {
            state.SkipWithError("the wave did not end with 50 kills");
            return;
        }
        state.SetIterationTime(timers.physics);
        bullet += timers.bullet;
        physics += timers.physics;
        frame += wave;
    }
    const double perFrame = 1e6 / frames;
    state.counters["bullet_us"] = bullet * perFrame;
    state.counters["physics_us"] = physics * perFrame;
    state.counters["frame_us"] = frame * perFrame;
    state.counters["physics_over_bullet"] = physics / bullet;
    state.counters["game_over_physics"] = (frame - physics) / physics;
    Engine::World::Reset();
}
BENCHMARK(BM_FiftyZombieWavePhysicsStep)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
}  // namespace
