#pragma once
// A built-in level loaded as a chapter loads it (splash, HUD, in-run screens, map) and brought
// into play by the game states, with a held wave so that play runs until the caller ends it;
// zombies are spawned by hand from their template as the factory does it. Shared by the
// scripted player's tests and the play benchmarks.

#include <limits>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "gadgets/GadgetComponents.h"
#include "data/ZombieDefs.h"
#include "effects/ScreenFader.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/EnemyComponents.h"
#include "enemies/Thief.h"
#include "enemies/ThiefTemplates.h"
#include "game/EnemyServices.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/GameSceneLoader.h"
#include "game/GameStateManager.h"
#include "game/Pawn.h"
#include "game/PrefabSpawner.h"
#include "game/SniperPlayer.h"
#include "hud/HudComponents.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "tests/support/HeldWave.h"

namespace TestSupport
{
class LevelInPlay
{
public:
    // Registers what the level's scenes name and holds the wave; the world is the caller's.
    LevelInPlay()
    {
        Prepare();
        installed_ = GameFlow::EnemyServices::hordeSpawnerFactory;
        GameFlow::EnemyServices::hordeSpawnerFactory = [this](auto)
        { return std::make_unique<HeldWaveSpawner>(horde_); };
        // The van stands through anything the zombies do.
        auto& chapter = GameDataManager::instance()->chapterData();
        chapter.vanHealth = chapter.vanMaxHealth = std::numeric_limits<int>::max() / 2;
    }
    ~LevelInPlay()
    {
        GameFlow::EnemyServices::hordeSpawnerFactory = std::move(installed_);
        Pawn::InitializeSet();
        GamePlayer::players.clear();
        Input::System::Reset();
    }
    LevelInPlay(const LevelInPlay&) = delete;
    // Lets the held wave be won once no zombie is alive.
    void ReleaseWave() { horde_.allDead = true; }
    LevelInPlay& operator=(const LevelInPlay&) = delete;

    // Loads `map` and runs the states into play; false when play was not reached.
    static bool Enter(const std::string& map)
    {
        const Engine::RoutineHandle load =
            GameSceneLoader::Instance()->LoadAdditiveScenes(GameSceneLoader::LevelScenes(map));
        if (!Engine::World::RunUntil([&] { return !load.running(); }, 20))
        {
            return false;
        }
        GamePlayer::AssemblePlayerList();
        GameStateManager::instance()->Initialize();
        return Engine::World::RunUntil([] { return GameStateManager::instance()->isPlaying(); },
                                       120) &&
               SniperPlayer::instance() != nullptr && Render::Camera::main() != nullptr;
    }

    // A fresh world for another run.
    static void Restart()
    {
        Engine::World::Reset();
        GamePlayer::players.clear();
        Prepare();
    }

    // A standing walker from its template at `at`, facing the sniper; with its kind's health
    // unless `health` is given.
    static Thief* SpawnWalker(glm::vec3 at, int health = 0)
    {
        const auto player = GamePlayer::AddZombiePlayer();
        const auto def = Constants::FindZombieDef("walker");
        const std::string templ = "ThiefChar_maleZombie";
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, player->playerID);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef,
                                              std::string("walker"));
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PrefabName, templ);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health,
                                              health > 0 ? health : def->health);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Damage, def->damage);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieInitialBehaviour, 0);
        Engine::GameObject* go = PrefabSpawner::Spawn(ThiefTemplates::Find(templ), at,
                                                      Engine::Euler(0.0f, 180.0f, 0.0f));
        return go != nullptr ? go->GetComponent<Thief>() : nullptr;
    }

    // A point on the ground ahead of the main camera, `distance` metres out and turned `yaw`
    // degrees aside.
    static glm::vec3 Ahead(float distance, float yaw)
    {
        const Engine::Transform* eye = Render::Camera::main()->transform();
        glm::vec3 forward = eye->forward();
        forward.y = 0;
        forward = Engine::Euler(0.0f, yaw, 0.0f) * glm::normalize(forward);
        glm::vec3 at = eye->position() + distance * forward;
        at.y = 0;
        return at;
    }

private:
    static void Prepare()
    {
        Input::System::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        RegisterAnimStateBehaviours();
        // The fader carries the sniper's zoom to the main camera.
        ScreenFader::Connect();
        ThiefTemplates::RegisterThiefTypes();
        Gadgets::RegisterComponentTypes();
        Constants::Load();
        Pawn::InitializeSet();
        Gadgets::Install();
    }

    HeldHorde horde_;
    GameFlow::HordeSpawnerFactory installed_;
};
}  // namespace TestSupport
