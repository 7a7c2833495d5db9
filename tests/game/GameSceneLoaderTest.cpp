/*
 * Runs the scene loader's coroutines frame by frame: the additive level load, a request without a
 * main scene, the clearing of the splash, and single loads and unloads. Further tests load the
 * scenes of the game flow and the maps and check which exit camera is held. The fixture listens
 * for loaded scenes and notes name, mode, frame and the loader's next level, while the flow
 * recorders collect sound fades and level reports. Loads advance only when the world steps, so a
 * test keeps the handle or operation and runs frames until it is finished or a frame limit is
 * reached.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commerce/AdBoostWidgets.h"
#include "commerce/CommerceComponents.h"
#include "data/MapInfo.h"
#include "enemies/EnemyComponents.h"
#include "frontend/Core.h"
#include "game/FlowRecorders.h"
#include "game/GameFlowComponents.h"
#include "game/GameSceneLoader.h"
#include "hud/HudComponents.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::LoadSceneMode;
using Engine::SceneManager;

class GameSceneLoaderTest : public TestSupport::FreshWorld
{
protected:
    GameSceneLoaderTest()
    {
        // The types are registered before any scene is loaded, so that the components the scenes
        // name can be built.
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        FE::RegisterHudComponentTypes();
        FE::RegisterFrontEndComponentTypes();
        Ads::RegisterAdBoostComponentTypes();
        Commerce::RegisterComponentTypes();
        listener = SceneManager::AddSceneLoaded(
            [this](Engine::Scene s, LoadSceneMode m)
            {
                // An entry reads like "Docks added@7". The frame number after the @ lets a test
                // prove that two loads did not share a frame.
                loads.push_back(s.name() + (m == LoadSceneMode::Single ? " single" : " added") +
                                "@" + std::to_string(Engine::Time::frameCount()));
                // Sampled inside the callback because the loader empties this name once the load
                // has finished; reading it afterwards would show nothing.
                nextDuringLoad.push_back(loader->nextLevel);
            });
    }
    // The listener captures this fixture, so it must be removed before the fixture is gone.
    ~GameSceneLoaderTest() override { SceneManager::RemoveSceneLoaded(listener); }

    GameSceneLoader* loader = GameSceneLoader::Instance();
    TestSupport::FlowRecorders flow;
    std::vector<std::string> loads;
    std::vector<std::string> nextDuringLoad;
    int listener = 0;
};

TEST_F(GameSceneLoaderTest, LevelLoadsTheSplashAloneThenAddsTheRestInOrder)
{
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->gameObject()->name(), "@@ GameSceneLoader");
    // A name is set beforehand so that its clearing can be seen. Both names are checked before any
    // frame is run, which means the start of the routine runs inside the call itself.
    loader->thisLevel = "start";
    const Engine::RoutineHandle load =
        loader->LoadAdditiveScenes(GameSceneLoader::LevelScenes("Docks"));
    EXPECT_EQ(loader->nextLevel, "Docks");
    EXPECT_EQ(loader->thisLevel, "");
    ASSERT_TRUE(Engine::World::RunUntil([&] { return !load.running(); }, 30));

    // One scene a frame, each requested only after the one before had loaded.
    ASSERT_EQ(loads.size(), 4u);
    const std::vector<std::string> names = {"load_splash single", "hud_sniper added",
                                            "gameUI added", "Docks added"};
    int lastFrame = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        const std::string& l = loads[i];
        EXPECT_EQ(l.substr(0, l.find('@')), names[i]);
        // For "hud_sniper added@5" this yields 5. The frames must rise strictly, so two scenes
        // loaded in the same frame would fail here.
        const int frame = std::stoi(l.substr(l.find('@') + 1));
        EXPECT_GT(frame, lastFrame);
        lastFrame = frame;
        EXPECT_EQ(nextDuringLoad[i], "Docks");
    }
    EXPECT_EQ(loader->thisLevel, "Docks");
    EXPECT_EQ(GameSceneLoader::loadedLevelName(), "Docks");
    EXPECT_EQ(loader->nextLevel, "");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Docks");
    EXPECT_TRUE(loader->HasLoadingSplash());
    EXPECT_EQ(flow.fades, (std::vector<std::string>{"sfx 0/0.1", "music 0/0.1"}));
    EXPECT_EQ(flow.barHidden, 1);
    EXPECT_EQ(flow.levelsLoaded, std::vector<std::string>{"Docks"});
    EXPECT_GT(flow.loadSeconds, 0.0f);
    // The loader survived the single load of the splash.
    EXPECT_EQ(GameSceneLoader::Instance(), loader);
}

TEST_F(GameSceneLoaderTest, RequestWithoutMainSceneLoadsNothing)
{
    const Engine::RoutineHandle load = loader->LoadAdditiveScenes(
        {{"load_splash", SceneType::Splash}, {"hud_sniper", SceneType::HUD}});
    // A fixed number of frames is run instead of waiting for the routine, so a scene loaded late
    // would still be noticed.
    Engine::World::RunFrames(5);
    EXPECT_FALSE(load.running());
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(console.ContainsError("Could not locate main scene in load request"));
    // Refusing the request does not hold back the sound fades; they are recorded although no scene
    // is loaded.
    EXPECT_EQ(flow.fades, (std::vector<std::string>{"sfx 0/0.1", "music 0/0.1"}));
    EXPECT_TRUE(flow.levelsLoaded.empty());
}

TEST_F(GameSceneLoaderTest, ClearingTheSplashHidesItAndFadesInOnlyEnabledSounds)
{
    const Engine::RoutineHandle load =
        loader->LoadAdditiveScenes(GameSceneLoader::LevelScenes("Suburbs"));
    ASSERT_TRUE(Engine::World::RunUntil([&] { return !load.running(); }, 30));
    // The scene is copied out first because the loader lets go of its splash on clearing. The copy
    // shows that the scene stays loaded and only its root objects are switched off.
    const Engine::Scene splash = loader->splash;
    flow.fades.clear();
    flow.soundOn = false;

    loader->ClearLoadingSplash();
    EXPECT_FALSE(loader->HasLoadingSplash());
    EXPECT_TRUE(splash.isLoaded());
    std::vector<Engine::GameObject*> roots;
    splash.GetRootGameObjects(roots);
    ASSERT_FALSE(roots.empty());
    for (Engine::GameObject* root : roots)
    {
        EXPECT_FALSE(root->activeSelf()) << root->name();
    }
    EXPECT_EQ(flow.fades, std::vector<std::string>{"music 1/2"});

    flow.soundOn = true;
    // No splash is held any more, yet the call still fades the sounds in: the list grows from one
    // entry to three.
    loader->ClearLoadingSplash();
    EXPECT_EQ(flow.fades, (std::vector<std::string>{"music 1/2", "sfx 1/2", "music 1/2"}));
}

TEST_F(GameSceneLoaderTest, SingleLoadsNameTheLevelAndUnloadsKeepIt)
{
    Engine::RoutineHandle load = loader->LoadSingleLevel("Mall", LoadSceneMode::Single);
    ASSERT_TRUE(Engine::World::RunUntil([&] { return !load.running(); }, 10));
    EXPECT_EQ(loader->thisLevel, "Mall");
    load = loader->LoadSingleLevel("Rooftops", LoadSceneMode::Additive);
    ASSERT_TRUE(Engine::World::RunUntil([&] { return !load.running(); }, 10));
    // The older of the two loaded levels is unloaded, so the level name must stay with the one
    // loaded last.
    load = loader->UnloadSingleLevel("Mall");
    ASSERT_TRUE(Engine::World::RunUntil([&] { return !load.running(); }, 10));
    EXPECT_FALSE(SceneManager::GetSceneByName("Mall").isLoaded());
    EXPECT_EQ(loader->thisLevel, "Rooftops");
}

// Every scene the game flow loads exists and builds without a complaint.
TEST_F(GameSceneLoaderTest, EveryFlowSceneAndEveryMapSceneLoads)
{
    // The map list has to be filled before the loop below reads it, or only the five fixed scenes
    // would be tested.
    Constants::LoadMaps();
    std::vector<std::string> scenes = {"boot", "start", "load_splash", "hud_sniper", "gameUI"};
    for (const auto& map : Constants::Maps)
    {
        scenes.push_back(map->GetResolvedSceneName());
    }
    for (const std::string& name : scenes)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SceneManager::CanLoad(name));
        // Emptied for each scene, so that an error found below belongs to the scene named in the
        // trace.
        console.lines.clear();
        const auto op = SceneManager::LoadSceneAsync(name, LoadSceneMode::Single);
        ASSERT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
        EXPECT_TRUE(op->succeeded());
        // What the scenes' components log of missing game data is not the scene's fault.
        for (const auto& line : console.lines)
        {
            // The search for "cene" matches both "Scene" and "scene".
            const bool sceneFault = line.text.find("component") != std::string::npos ||
                                    line.text.find("cene") != std::string::npos ||
                                    line.text.find("property") != std::string::npos;
            EXPECT_FALSE(line.level == Engine::LogLevel::Error && sceneFault) << line.text;
        }
    }
}

// The level's exit camera is held switched off; a second one warns and leaves the first in
// place, and the holder is cleared only by its own destruction.
TEST_F(GameSceneLoaderTest, TheFirstExitCameraOfALevelIsHeldSwitchedOff)
{
    const auto exitCamera = [](const char* name)
    {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->AddComponent<Render::Camera>();
        return go->AddComponent<ExitRoundCam>();
    };
    ExitRoundCam* first = exitCamera("Exit");
    ExitRoundCam* second = exitCamera("Exit2");
    // The new components get their first frame here. By the end of it the cameras are switched off
    // and one holder has been chosen.
    Engine::World::Step();
    ASSERT_NE(first->ExitCam, nullptr);
    EXPECT_FALSE(first->ExitCam->enabled());
    // Being turned down as the holder does not spare the second one: its camera is switched off as
    // well.
    EXPECT_FALSE(second->ExitCam->enabled());
    EXPECT_EQ(ExitRoundCam::Instance(), first);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "Multiple ExitRoundCams are not supported"));

    // The second is destroyed first, because its end must not clear a holder that is not itself.
    // The step afterwards lets the destruction take effect.
    Engine::Destroy(second->gameObject());
    Engine::World::Step();
    EXPECT_EQ(ExitRoundCam::Instance(), first);
    Engine::Destroy(first->gameObject());
    Engine::World::Step();
    EXPECT_EQ(ExitRoundCam::Instance(), nullptr);

    // Each map scene holds one.
    const auto op = SceneManager::LoadSceneAsync("Docks", LoadSceneMode::Single);
    ASSERT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
    Engine::World::Step();
    ASSERT_NE(ExitRoundCam::Instance(), nullptr);
    EXPECT_FALSE(ExitRoundCam::Instance()->ExitCam->enabled());
}

}  // namespace
