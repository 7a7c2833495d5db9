// The scripted player on a built-in level loaded as a chapter loads it (splash, HUD, in-run
// screens, map) and brought into play by the game states with a held wave: it finds a zombie
// in view, drags until the reticle rests on it and fires by each control scheme, never touches
// while it sees no zombie, and gives the same touches for the same seed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ScriptedPlayer.h"
#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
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
#include "game/SniperServices.h"
#include "hud/HudComponents.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "support/FreshWorld.h"
#include "support/HeldWave.h"

namespace
{
using Engine::World;

class ScriptedPlayerTest : public TestSupport::FreshWorld
{
protected:
    ScriptedPlayerTest()
    {
        Input::System::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        RegisterAnimStateBehaviours();
        ThiefTemplates::RegisterThiefTypes();
        Constants::Load();
        Pawn::InitializeSet();
        installed_ = GameFlow::EnemyServices::hordeSpawnerFactory;
        GameFlow::EnemyServices::hordeSpawnerFactory = [this](auto)
        { return std::make_unique<TestSupport::HeldWaveSpawner>(horde_); };
        auto& chapter = GameDataManager::instance()->chapterData();
        chapter.vanHealth = chapter.vanMaxHealth = 100000;
    }
    ~ScriptedPlayerTest() override
    {
        GameFlow::EnemyServices::hordeSpawnerFactory = std::move(installed_);
        Constants::GameGlobals::controlScheme = ControlScheme::Casual;
        Pawn::InitializeSet();
        GamePlayer::players.clear();
        Input::System::Reset();
    }

    // A fresh world for another run in the same case.
    void Restart()
    {
        World::Reset();
        Pawn::InitializeSet();
        GamePlayer::players.clear();
        Input::System::Reset();
        touches.clear();
    }

    // The level as a chapter loads it, then the states from the set-up into play.
    bool EnterPlay()
    {
        const Engine::RoutineHandle load = GameSceneLoader::Instance()->LoadAdditiveScenes(
            GameSceneLoader::LevelScenes("Suburbs"));
        if (!World::RunUntil([&] { return !load.running(); }, 20))
        {
            return false;
        }
        GamePlayer::AssemblePlayerList();
        GameStateManager::instance()->Initialize();
        return World::RunUntil([] { return GameStateManager::instance()->isPlaying(); }, 120) &&
               SniperPlayer::instance() != nullptr;
    }

    // A walker from its template where the sniper sees it, as the factory spawns one.
    Thief* SpawnWalker(glm::vec3 at)
    {
        const auto player = GamePlayer::AddZombiePlayer();
        const auto def = Constants::FindZombieDef("walker");
        const std::string templ = "ThiefChar_maleZombie";
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, player->playerID);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef, "walker");
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::PrefabName, templ);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, def->health);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Damage, def->damage);
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieInitialBehaviour, 0);
        Engine::GameObject* go = PrefabSpawner::Spawn(ThiefTemplates::Find(templ), at,
                                                      Engine::Euler(0.0f, 180.0f, 0.0f));
        return go != nullptr ? go->GetComponent<Thief>() : nullptr;
    }

    // A point on the ground ahead of the sniper's view, turned `yaw` degrees aside.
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

    // Steps the player and the world, writing what the input layer saw each frame.
    int PlayUntil(ScriptedPlayer& player, const std::function<bool()>& done, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (done())
            {
                return i;
            }
            player.Step();
            World::Step();
            for (const Input::Touch& t : Input::System::touches())
            {
                std::ostringstream line;
                line << Engine::Time::frameCount() << " " << t.fingerId << " "
                     << static_cast<int>(t.phase) << " " << t.position.x << " " << t.position.y;
                touches.push_back(line.str());
            }
        }
        return done() ? frames : -1;
    }

    std::vector<std::string> touches;

private:
    TestSupport::HeldHorde horde_;
    GameFlow::HordeSpawnerFactory installed_;
};

TEST_F(ScriptedPlayerTest, TouchesNothingWhileNoZombieIsInView)
{
    ASSERT_TRUE(EnterPlay());
    ScriptedPlayer player(7);
    PlayUntil(
        player, [] { return false; }, 150);
    EXPECT_TRUE(player.seen().empty());
    EXPECT_TRUE(touches.empty()) << touches.front();

    // One behind the sniper is not in view either.
    Thief* behind = SpawnWalker(Ahead(-30.0f, 0.0f));
    ASSERT_NE(behind, nullptr);
    PlayUntil(
        player, [] { return false; }, 60);
    EXPECT_TRUE(player.seen().empty());
    EXPECT_TRUE(touches.empty()) << touches.front();
}

TEST_F(ScriptedPlayerTest, AimsAtAZombieInViewAndKillsItInEachControlScheme)
{
    ASSERT_TRUE(EnterPlay());
    SniperPlayer* sniper = SniperPlayer::instance();
    struct Case
    {
        ControlScheme scheme;
        float yaw;
    };
    const Case cases[] = {
        {ControlScheme::Casual, 8.0f},
        {ControlScheme::TapToShootPinchToZoom, -8.0f},
        {ControlScheme::TapToShootDoubleTapToZoom, 8.0f},
    };
    std::uint64_t seed = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.scheme));
        Constants::GameGlobals::controlScheme = c.scheme;
        ScriptedPlayer player(seed++);
        touches.clear();
        Thief* zombie = SpawnWalker(Ahead(18.0f, c.yaw));
        ASSERT_NE(zombie, nullptr);
        Engine::Handle<Thief> handle(zombie);
        const int shotsBefore = sniper->shotCount();
        // It has to aim: the zombie stands well off the reticle.
        World::Step();
        const glm::vec3 head =
            Render::Camera::main()->WorldToScreenPoint(handle->GetHitRoot()->position());
        EXPECT_GT(
            glm::distance(glm::vec2(head), SniperServices::ReticleCenter() * glm::vec2(1920, 1080)),
            80.0f);
        // Within ten seconds of play.
        const int frames = PlayUntil(
            player, [&] { return !handle || !handle->IsAlive(); }, 30 * 10);
        EXPECT_GE(frames, 0) << "the zombie still stands";
        EXPECT_GT(sniper->shotCount(), shotsBefore);
        EXPECT_FALSE(touches.empty());
    }
}

TEST_F(ScriptedPlayerTest, TheSameSeedGivesTheSameTouches)
{
    // Two zombies to choose between; each run starts from a fresh world.
    const auto run = [this](std::uint64_t seed)
    {
        Restart();
        EXPECT_TRUE(EnterPlay());
        Constants::GameGlobals::controlScheme = ControlScheme::TapToShootPinchToZoom;
        ScriptedPlayer player(seed);
        EXPECT_NE(SpawnWalker(Ahead(20.0f, -7.0f)), nullptr);
        EXPECT_NE(SpawnWalker(Ahead(16.0f, 6.0f)), nullptr);
        PlayUntil(
            player, [] { return false; }, 300);
        return touches;
    };
    const std::vector<std::string> first = run(11);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(run(11), first);
    EXPECT_NE(run(12), first);
}

}  // namespace
