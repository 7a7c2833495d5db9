#pragma once
// A built-in level ("Suburbs" unless told) with its navigation mesh, a level controller, a spawner, the
// game data the zombies read and a run in its play state; zombies are spawned from their
// template files as the factory does it. The level's own barricades are taken away unless a
// case asks for them, as a chapter without barricades does. Each case keeps an event log
// with the game time.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/EnemyComponents.h"
#include "enemies/Thief.h"
#include "enemies/ThiefTemplates.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"
#include "platform/physics/Physics.h"
#include "support/FreshWorld.h"
#include "support/HeldWave.h"
#include "support/LevelSceneTypes.h"

namespace TestSupport
{
class ZombieLevel : public FreshWorld
{
protected:
    // `beforeTables` registers what the tables look up as they load.
    explicit ZombieLevel(std::string_view scene = "Suburbs", void (*beforeTables)() = nullptr,
                         bool levelBarricades = false)
    {
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        RegisterAnimStateBehaviours();
        ThiefTemplates::RegisterThiefTypes();
        if (beforeTables != nullptr)
        {
            beforeTables();
        }
        Constants::Load();
        Pawn::InitializeSet();
        const auto op = Engine::SceneManager::LoadSceneAsync(std::string(scene));
        Engine::World::RunUntil([&] { return op->isDone(); }, 5);
        Engine::World::Step();
        if (Engine::GameObject* barricades = Engine::GameObject::Find("Barricades"))
        {
            barricades->SetActive(levelBarricades);
        }
        Nav::NavMesh::BakeScene();
        level = Engine::GameObject::Create("Level controller")->AddComponent<GameController>();
        level->floorLayers_ = Physics::Layers::GetMask({"Ground"});  // the level's ground
        level->vehicleLayers = 1u << 12;                             // the van's layer
        Engine::GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
        GamePlayer::AssemblePlayerList();
        // The game states set up this controller, which has no sniper spot: the set-up ends at
        // once (logged) and play can be entered when a test asks for it.
        GameStateManager::instance()->Initialize();
    }
    ~ZombieLevel() override
    {
        std::cout << "---- event log ----\n";
        for (const std::string& line : log)
        {
            std::cout << line << "\n";
        }
        Pawn::InitializeSet();
        GamePlayer::players.clear();
    }

    // A zombie of the kind, from its template, as the factory spawns it.
    Thief* Spawn(const std::string& kind, const std::string& templ, int initialBehaviour,
                 glm::vec3 at, float yaw)
    {
        const auto player = GamePlayer::AddZombiePlayer();
        const auto def = Constants::FindZombieDef(kind);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, player->playerID);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef, kind);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PrefabName, templ);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, def->health);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Damage, def->damage);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieInitialBehaviour,
                                              initialBehaviour);
        Engine::GameObject* go =
            PrefabSpawner::Spawn(ThiefTemplates::Find(templ), at, Engine::Euler(0.0f, yaw, 0.0f));
        return go != nullptr ? go->GetComponent<Thief>() : nullptr;
    }

    // The level's asset set and its surfaces mapped as the level set-up does, so that
    // zombies find their heads.
    GameAssets* LoadAssets()
    {
        level->StartRoutine(GameController::PreloadGameAssets());
        Engine::World::RunFrames(2);
        GameAssets* assets = GameController::assets();
        for (std::size_t i = 1; assets != nullptr && i < assets->physicProperties.size(); ++i)
        {
            level->physicMap[assets->physicProperties[i].material] = static_cast<int>(i);
        }
        return assets;
    }

    // The zombies here are spawned by hand: the stage's wave never ends on its own, so the
    // play state runs until the test changes it.
    void Play()
    {
        // The level's van stands whole, so play is not lost at once.
        auto& chapter = GameDataManager::instance()->chapterData();
        if (chapter.vanHealth <= 0)
        {
            chapter.vanHealth = chapter.vanMaxHealth = 100;
        }
        if (!heldWave_)
        {
            heldWave_ = true;
            auto installed = GameFlow::EnemyServices::hordeSpawnerFactory;
            GameFlow::EnemyServices::hordeSpawnerFactory = [this](auto)
            { return std::make_unique<HeldWaveSpawner>(heldHorde_); };
            level->SetupSpawner();
            GameFlow::EnemyServices::hordeSpawnerFactory = std::move(installed);
        }
        GameStateManager::instance()->machine()->ChangeState(GameStateManager::State::Play);
        // Entering play moves the camera first.
        Engine::World::RunUntil([] { return GameStateManager::instance()->isPlaying(); }, 300);
    }
    // Lets the held wave be won: its spawner reports every zombie dead from now on.
    void EndHeldWave() { heldHorde_.allDead = true; }
    static float Now() { return Engine::Time::time(); }
    // A damage event of the type and amount, pushing along +z.
    static DamageDescriptor Hit(DamageType type, int amount, bool headshot = false)
    {
        DamageDescriptor d;
        d.type = type;
        d.amount = amount;
        d.headshot = headshot;
        d.effectDirection = {0, 0, 1};
        return d;
    }
    void Note(const std::string& what)
    {
        log.push_back(Engine::Format("t={0:F3} {1}", Now(), what));
    }

    GameController* level = nullptr;
    std::vector<std::string> log;

private:
    HeldHorde heldHorde_;
    bool heldWave_ = false;
};
}  // namespace TestSupport
