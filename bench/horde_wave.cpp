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

#include "data/ChapterDef.h"
#include "data/ZombieDefs.h"
#include "effects/AudioController.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Thief.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/ZombieHordeSpawner.h"
#include "game/DamageDescriptor.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Console.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"

namespace
{
constexpr int kZombies = 50;
constexpr float kFrame = 1.0f / 30.0f;
// A zombie is shot every this many frames, the oldest living one first.
constexpr int kFramesPerKill = 12;
constexpr int kMaxFrames = 30 * 120;

// 50 rows over 20 s in the built-in tables' style: kinds in turn, groups of one to six.
std::shared_ptr<Constants::StageDef> FiftyZombieStage()
{
    static const char* const kinds[] = {"walker", "runner", "walker", "brute", "runner"};
    static const int groups[] = {1, 2, 1, 3, 6, 1, 2, 4, 1, 2, 6, 3, 1, 2, 5, 1, 3, 6};
    auto wave = std::make_shared<Constants::ZombieWaveDef>();
    int time = 0;
    for (std::size_t g = 0; wave->waveEntries.size() < kZombies; ++g)
    {
        for (int i = 0; i < groups[g % std::size(groups)] && wave->waveEntries.size() < kZombies;
             ++i)
        {
            auto row = std::make_shared<Constants::ZombieWaveEntryDef>();
            row->active = true;
            row->zombieID = kinds[wave->waveEntries.size() % std::size(kinds)];
            row->spawnTime = time;
            row->spawnPos = ZombieHordeSpawnerTypes::SpawnPos::RANDOM;
            row->spawnBehaviour = ZombieHordeSpawnerTypes::SpawnBehaviour::WALKING;
            wave->waveEntries.push_back(row);
        }
        time += 1 + static_cast<int>(g % 2);
    }
    auto horde = std::make_shared<Constants::ZombieHordeDef>();
    horde->id = "bench50";
    horde->waves.push_back(wave);
    auto stage = std::make_shared<Constants::StageDef>();
    stage->hordeDef = horde;
    return stage;
}

// The built-in level with its walkable ground baked and its asset set loaded.
void LoadLevel()
{
    Engine::World::Reset();
    GamePlayer::players.clear();
    Engine::SetAssetsFolder(HOLDOUT_DEFAULT_ASSETS_DIR);
    GameFlow::RegisterComponentTypes();
    RegisterAnimStateBehaviours();
    ThiefTemplates::RegisterThiefTypes();
    Constants::LoadZombieDefs();
    Constants::Thief::Load();
    const auto load = Engine::SceneManager::LoadSceneAsync("Mall");
    Engine::World::RunUntil([&] { return load->isDone(); }, 5);
    Nav::BuildSettings coarse;
    coarse.cellSize = 0.5f;
    coarse.cellHeight = 0.2f;
    Nav::NavMesh::BakeScene(coarse);
    AudioController::FindOrLoad();
    GameController::instance()->StartRoutine(GameController::PreloadGameAssets());
    Engine::World::RunFrames(2);
}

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
