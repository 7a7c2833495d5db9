#pragma once
// The built-in Mall level made ready for a horde the way the benchmarks that step zombies use
// it, and a 50-zombie stage shaped like the built-in horde tables. Header-only: each benchmark
// program includes it from its one file.

#include "HoldoutPaths.h"
#include <iterator>
#include <memory>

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
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"

namespace BenchHorde
{
inline constexpr int kZombies = 50;
inline constexpr float kFrame = 1.0f / 30.0f;

// 50 rows over 20 s in the built-in tables' style: kinds in turn, groups of one to six.
inline std::shared_ptr<Constants::StageDef> FiftyZombieStage()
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
inline void LoadLevel()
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

// The oldest living zombie is shot dead.
inline void ShootOldest()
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
}  // namespace BenchHorde
