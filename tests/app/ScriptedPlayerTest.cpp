// The scripted player on a built-in level loaded as a chapter loads it (splash, HUD, in-run
// screens, map) and brought into play by the game states with a held wave: it finds a zombie
// in view, drags until the reticle rests on it and fires by each control scheme, sweeps the
// view while it sees no zombie, and gives the same touches for the same seed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ScriptedPlayer.h"
#include "data/GameGlobals.h"
#include "data/HordeDefs.h"
#include "enemies/TentacleSpawner.h"
#include "enemies/Thief.h"
#include "game/SniperPlayer.h"
#include "game/SniperServices.h"
#include "gadgets/GadgetWheel.h"
#include "hud/GadgetBtnSniper.h"
#include "hud/GameUI.h"
#include "hud/HudLinks.h"
#include "hud/SniperHUD.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectables.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "support/FreshWorld.h"
#include "support/LevelInPlay.h"

namespace
{
using Engine::World;

class ScriptedPlayerTest : public TestSupport::FreshWorld
{
protected:
    ~ScriptedPlayerTest() override
    {
        Constants::GameGlobals::controlScheme = ControlScheme::Casual;
    }

    static bool EnterPlay() { return TestSupport::LevelInPlay::Enter("Suburbs"); }
    static Thief* SpawnWalker(glm::vec3 at) { return TestSupport::LevelInPlay::SpawnWalker(at); }
    static glm::vec3 Ahead(float distance, float yaw)
    {
        return TestSupport::LevelInPlay::Ahead(distance, yaw);
    }
    void Restart()
    {
        TestSupport::LevelInPlay::Restart();
        touches.clear();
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

    // Whether a second finger moved: a pinch (a tap of it never moves).
    bool SecondFingerMoved() const
    {
        for (const std::string& t : touches)
        {
            std::istringstream in(t);
            int frame = 0, finger = 0, phase = 0;
            in >> frame >> finger >> phase;
            if (finger == 1 && phase == static_cast<int>(Input::TouchPhase::Moved))
            {
                return true;
            }
        }
        return false;
    }

    TestSupport::LevelInPlay level;
    std::vector<std::string> touches;
};

// With nothing in view it first waits, then sweeps the view across the field and kills the
// zombie that stood beside the view.
TEST_F(ScriptedPlayerTest, SweepsTheViewWhileNoZombieIsInViewAndKillsOneBesideIt)
{
    ASSERT_TRUE(EnterPlay());
    ScriptedPlayer player(7);
    PlayUntil(
        player, [] { return false; }, 15);
    EXPECT_TRUE(player.seen().empty());
    EXPECT_TRUE(touches.empty()) << touches.front();
    const glm::vec3 before = Render::Camera::main()->transform()->forward();
    PlayUntil(
        player, [] { return false; }, 90);
    EXPECT_FALSE(touches.empty());
    const glm::vec3 after = Render::Camera::main()->transform()->forward();
    EXPECT_LT(glm::dot(before, after), std::cos(glm::radians(10.0f)));

    // Beyond the edge of the view until the view turns.
    Thief* beside = SpawnWalker(Ahead(20.0f, 58.0f));
    ASSERT_NE(beside, nullptr);
    Engine::Handle<Thief> handle(beside);
    World::Step();
    const glm::vec3 at = Render::Camera::main()->WorldToScreenPoint(handle->GetHitRoot()->position());
    EXPECT_TRUE(at.x < 0 || at.x > 1920) << at.x;
    const int frames = PlayUntil(
        player, [&] { return !handle || !handle->IsAlive(); }, 30 * 20);
    EXPECT_GE(frames, 0) << "the zombie beside the view still stands";
    EXPECT_FALSE(touches.empty());
}

// It aims at the head, zooming in on a far one by the scheme's gesture (the game's own
// automatic zoom in the casual scheme), and the kill is a head shot.
TEST_F(ScriptedPlayerTest, AimsAtAZombieInViewAndKillsItWithAHeadShotInEachControlScheme)
{
    struct Case
    {
        ControlScheme scheme;
        float distance;
        float yaw;
        bool pinches;  // the head is small on screen: the pinch scheme zooms in
    };
    const Case cases[] = {
        {ControlScheme::Casual, 18.0f, 8.0f, false},
        {ControlScheme::TapToShootPinchToZoom, 36.0f, -5.0f, true},
        {ControlScheme::TapToShootDoubleTapToZoom, 18.0f, 8.0f, false},
        {ControlScheme::Casual, 90.0f, -3.0f, false},
        {ControlScheme::TapToShootPinchToZoom, 90.0f, 3.0f, true},
        {ControlScheme::TapToShootDoubleTapToZoom, 90.0f, -3.0f, false},
    };
    ASSERT_TRUE(EnterPlay());
    SniperPlayer* sniper = SniperPlayer::instance();
    std::uint64_t seed = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.scheme) << " at " << c.distance);
        // Each from the widest view, looking ahead.
        Constants::GameGlobals::controlScheme = c.scheme;
        sniper->SetZoom(1.0f);
        sniper->ResetCamera();
        World::RunFrames(60);
        touches.clear();
        ScriptedPlayer player(seed++);
        Thief* zombie = SpawnWalker(Ahead(c.distance, c.yaw));
        ASSERT_NE(zombie, nullptr);
        Engine::Handle<Thief> handle(zombie);
        // It has to aim: the zombie stands well off the reticle.
        World::Step();
        const glm::vec3 head =
            Render::Camera::main()->WorldToScreenPoint(handle->GetHitRoot()->position());
        EXPECT_GT(
            glm::distance(glm::vec2(head), SniperServices::ReticleCenter() * glm::vec2(1920, 1080)),
            40.0f);
        // Within ten seconds of play.
        const int frames = PlayUntil(
            player, [&] { return !handle || !handle->IsAlive(); }, 30 * 10);
        ASSERT_GE(frames, 0) << "the zombie still stands";
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->headShotsReceived, 1);
        EXPECT_FALSE(touches.empty());
        EXPECT_EQ(SecondFingerMoved(), c.pinches);
    }
}

// A standing tentacle strikes the van wherever it stands: it is shot before a zombie in view,
// and the zombie once the tentacle has sunk away.
TEST_F(ScriptedPlayerTest, ShootsAStandingTentacleBeforeAZombieInView)
{
    ASSERT_TRUE(EnterPlay());
    auto def = std::make_shared<Constants::TentacleDef>();
    def->positionTag = TentacleSpawn::PositionTag::CloseCentral;
    def->health = 1000;
    def->hpDespawnThreshold = 1;
    def->respawnDelay = 1000;
    def->hitRate = 1000;
    auto wave = std::make_shared<Constants::TentacleWaveDef>();
    wave->tentacles.push_back(def);
    auto horde = std::make_shared<Constants::TentacleHordeDef>();
    horde->waves.push_back(wave);
    TentacleSpawner* spawner = TentacleSpawner::instance();
    spawner->Initialize();
    spawner->Spawn(horde);
    ASSERT_TRUE(World::RunUntil([&] { return !spawner->tentacles.empty(); }, 30));
    const Engine::Handle<Tentacle> tentacle(spawner->tentacles.front());
    Thief* zombie = SpawnWalker(Ahead(18.0f, 8.0f));
    ASSERT_NE(zombie, nullptr);
    const Engine::Handle<Thief> walker(zombie);

    ScriptedPlayer player(3);
    ASSERT_GE(PlayUntil(player, [&] { return tentacle->health < 1000; }, 30 * 10), 0)
        << "the tentacle was not shot";
    ASSERT_TRUE(walker);
    EXPECT_TRUE(walker->IsAlive()) << "the zombie was shot first";
    EXPECT_GE(PlayUntil(player, [&] { return !walker || !walker->IsAlive(); }, 30 * 10), 0)
        << "the zombie still stands";
}

TEST_F(ScriptedPlayerTest, PressesEachReadyGadgetButtonAndTheButtonsShowTheirCooldowns)
{
    ASSERT_TRUE(EnterPlay());
    SniperPlayer* sniper = SniperPlayer::instance();
    const char* gadgets[] = {"gadget_turret", "gadget_mine_explosive", "gadget_rpg_explosive"};
    for (const char* id : gadgets)
    {
        ASSERT_GE(sniper->AddGadget(-1, id, 0), 0) << id;
    }
    FE::SniperHUD* hud = FE::SniperHUD::instance();
    ASSERT_NE(hud, nullptr);
    // The buttons follow the wheel as the level's set-up binds them.
    FE::HudLinks::Install();
    for (int i = 0; i < 3; ++i)
    {
        hud->SetupGadget(i);
    }
    ScriptedPlayer player(3);
    Thief* zombie = SpawnWalker(Ahead(18.0f, 6.0f));
    ASSERT_NE(zombie, nullptr);
    zombie->health = zombie->maxHealth = 100000;
    const auto used = [&]
    {
        for (int i = 0; i < 3; ++i)
        {
            const GadgetSlot* slot = sniper->GetGadget(i);
            if (slot == nullptr || (slot->coolDownTimer <= 0 && !slot->isActive))
            {
                return false;
            }
        }
        return true;
    };
    EXPECT_GE(PlayUntil(player, used, 30 * 30), 0) << "a gadget was never fired";
    World::RunFrames(2);
    for (const auto& button : hud->simpleGadgets)
    {
        ASSERT_TRUE(button);
        EXPECT_GT(button->CoolDownPCT(), 0.0f);
        EXPECT_TRUE(button->cooldown->enabled());
    }
    FE::HudSniper::SetSource(nullptr);
    FE::HudZombies::SetSource(nullptr);
    SniperServices::SetSource(nullptr);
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

// Between waves the player presses what an in-run screen offers, through the touch screen.
TEST_F(ScriptedPlayerTest, PressesTheButtonOfAShowingInRunScreen)
{
    const auto load =
        Engine::SceneManager::LoadSceneAsync("gameUI", Engine::LoadSceneMode::Additive);
    ASSERT_TRUE(World::RunUntil([&] { return load->isDone(); }, 5));
    FE::GameUI* ui = FE::GameUI::instance();
    ASSERT_NE(ui, nullptr);
    ui->SetupStart();

    ScriptedPlayer player(3);
    // Nothing shows: nothing is pressed.
    int touched = 0;
    for (int frame = 0; frame < 30; ++frame)
    {
        player.Step();
        World::Step();
        touched += Input::System::touchCount();
    }
    EXPECT_EQ(touched, 0);

    bool pressed = false;
    // The list's ready button shows 2 s in; the player reads it before pressing.
    ui->ShowEndOfWaveScreen([&] { pressed = true; });
    for (int frame = 0; frame < 150 && !pressed; ++frame)
    {
        player.Step();
        World::Step();
        touched += Input::System::touchCount();
    }
    EXPECT_TRUE(pressed);
    EXPECT_GT(touched, 0);
}

}  // namespace
