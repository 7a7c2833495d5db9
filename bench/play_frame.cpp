// One play frame of the built-in level "Suburbs" with 50 zombies, the level loaded as a chapter
// loads it (splash, HUD, in-run screens, map) and brought into play by the game states: the
// scripted player looks and touches, then the world steps (states, sniper, zombies, van, HUD,
// physics, navigation). Half the zombies stand in the sniper's view, half at the far spawn
// points; none dies, so every frame carries all 50. Target: under 1 ms a frame.
// The anchors in the same run: the same frame without the player, and the player's look alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/ScriptedPlayer.h"
#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "data/ZombieDefs.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/EnemyComponents.h"
#include "enemies/Thief.h"
#include "enemies/ThiefTemplates.h"
#include "game/EnemyServices.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/GameSceneLoader.h"
#include "game/GameStateManager.h"
#include "game/PrefabSpawner.h"
#include "game/SniperPlayer.h"
#include "hud/HudComponents.h"
#include "platform/engine/Console.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Paths.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "tests/support/HeldWave.h"

namespace
{
constexpr int kZombies = 50;
constexpr int kWarmUpFrames = 60;

struct PlayLevel
{
    TestSupport::HeldHorde horde;
    GameFlow::HordeSpawnerFactory installed;

    // The level in play with its 50 zombies; false when it could not be brought there.
    bool Enter()
    {
        Engine::Console::SetQuiet(true);
        Engine::World::Reset();
        Input::System::Reset();
        Pawn::InitializeSet();
        GamePlayer::players.clear();
        Engine::SetAssetsFolder(HOLDOUT_DEFAULT_ASSETS_DIR);
        static const bool registered = []
        {
            GameFlow::RegisterComponentTypes();
            Enemies::RegisterComponentTypes();
            FE::RegisterHudComponentTypes();
            RegisterAnimStateBehaviours();
            ThiefTemplates::RegisterThiefTypes();
            return true;
        }();
        (void)registered;
        Constants::Load();
        installed = GameFlow::EnemyServices::hordeSpawnerFactory;
        GameFlow::EnemyServices::hordeSpawnerFactory = [this](auto)
        { return std::make_unique<TestSupport::HeldWaveSpawner>(horde); };
        auto& chapter = GameDataManager::instance()->chapterData();
        chapter.vanHealth = chapter.vanMaxHealth = 1000000;

        const Engine::RoutineHandle load = GameSceneLoader::Instance()->LoadAdditiveScenes(
            GameSceneLoader::LevelScenes("Suburbs"));
        if (!Engine::World::RunUntil([&] { return !load.running(); }, 20))
        {
            return false;
        }
        GamePlayer::AssemblePlayerList();
        GameStateManager::instance()->Initialize();
        if (!Engine::World::RunUntil([] { return GameStateManager::instance()->isPlaying(); },
                                     120) ||
            Render::Camera::main() == nullptr)
        {
            return false;
        }
        const Engine::Transform* eye = Render::Camera::main()->transform();
        glm::vec3 forward = eye->forward();
        forward.y = 0;
        forward = glm::normalize(forward);
        for (int i = 0; i < kZombies; ++i)
        {
            glm::vec3 at;
            if (i % 2 == 0)
            {
                // In view: a fan 12 to 22 m ahead.
                const float yaw = -12.0f + 24.0f * static_cast<float>(i % 10) / 10.0f;
                const float distance = 12.0f + static_cast<float>(i % 5) * 2.5f;
                at = eye->position() + distance * (Engine::Euler(0.0f, yaw, 0.0f) * forward);
            }
            else
            {
                at = {-40.0f + 3.0f * static_cast<float>(i % 27), 0.0f,
                      80.0f + 2.0f * static_cast<float>(i % 7)};
            }
            at.y = 0;
            if (Spawn(at) == nullptr)
            {
                return false;
            }
        }
        Engine::World::RunFrames(kWarmUpFrames);
        return true;
    }

    static Thief* Spawn(glm::vec3 at)
    {
        const auto player = GamePlayer::AddZombiePlayer();
        const auto def = Constants::FindZombieDef("walker");
        const std::string templ = "ThiefChar_maleZombie";
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, player->playerID);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef, "walker");
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PrefabName, templ);
        // Shots hit them but never kill: every frame carries all of them.
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 1000000000);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Damage,
                                              def != nullptr ? def->damage : 1);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieInitialBehaviour, 0);
        Engine::GameObject* go = PrefabSpawner::Spawn(ThiefTemplates::Find(templ), at,
                                                      Engine::Euler(0.0f, 180.0f, 0.0f));
        return go != nullptr ? go->GetComponent<Thief>() : nullptr;
    }

    ~PlayLevel()
    {
        GameFlow::EnemyServices::hordeSpawnerFactory = std::move(installed);
        Engine::World::Reset();
        Pawn::InitializeSet();
        GamePlayer::players.clear();
        Input::System::Reset();
    }
};

int LivingZombies()
{
    int alive = 0;
    for (const Thief* t : Thief::thieves())
    {
        alive += t->IsAlive() ? 1 : 0;
    }
    return alive;
}

template <class Frame>
void PlayFrames(benchmark::State& state, Frame frame)
{
    PlayLevel level;
    if (!level.Enter())
    {
        state.SkipWithError("the level did not come into play");
        return;
    }
    ScriptedPlayer player(1);
    for (auto _ : state)
    {
        frame(player);
    }
    state.counters["zombies"] = LivingZombies();
    state.counters["shots"] =
        SniperPlayer::instance() != nullptr ? SniperPlayer::instance()->shotCount() : 0;
}

void BM_PlayFrameWithFiftyZombies(benchmark::State& state)
{
    PlayFrames(state,
               [](ScriptedPlayer& player)
               {
                   player.Step();
                   Engine::World::Step();
               });
}
BENCHMARK(BM_PlayFrameWithFiftyZombies)->Unit(benchmark::kMicrosecond)->Iterations(900);

void BM_PlayFrameWithFiftyZombiesWithoutThePlayer(benchmark::State& state)
{
    PlayFrames(state, [](ScriptedPlayer&) { Engine::World::Step(); });
}
BENCHMARK(BM_PlayFrameWithFiftyZombiesWithoutThePlayer)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(900);

// The player's look and touches alone, on a frame that does not move.
void BM_ScriptedPlayerLookAtFiftyZombies(benchmark::State& state)
{
    PlayFrames(state, [](ScriptedPlayer& player) { player.Step(); });
}
BENCHMARK(BM_ScriptedPlayerLookAtFiftyZombies)->Unit(benchmark::kMicrosecond)->Iterations(900);
}  // namespace
