/*
 * Runs the start menu's logo splash and the level loading splash from their real scenes and reads
 * what is on screen by object name. The fixture registers the component types before a scene is
 * loaded and resets SplashScreen::played, the static flag that decides whether the logos run. Time
 * moves only by stepping frames, so the checks fall at chosen moments of the fades.
 */
#include <string>

#include <gtest/gtest.h>

#include "data/MapInfo.h"
#include "game/GameFlowComponents.h"
#include "game/GameSceneLoader.h"
#include "game/LoadSplash.h"
#include "game/SplashScreen.h"
#include "hud/HudComponents.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::World;

class SplashTest : public TestSupport::FreshWorld
{
protected:
    SplashTest()
    {
        GameFlow::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        // Static, so an earlier test's value would suppress the logos here; the destructor resets
        // it for the next test.
        SplashScreen::played = false;
    }
    ~SplashTest() override { SplashScreen::played = false; }

    static void Load(std::string_view scene)
    {
        const auto op = Engine::SceneManager::LoadSceneAsync(scene);
        // ASSERT_TRUE returns from the enclosing function, which therefore has to be void.
        ASSERT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
    }
    static float Alpha(const char* name)
    {
        return Engine::GameObject::Find(name)->GetComponent<UI::CanvasGroup>()->alpha;
    }
    // At 30 frames a second, rounded to the nearest frame: 0.4 s gives 12 frames.
    static void Seconds(float s) { World::RunFrames(static_cast<int>(s * 30.0f + 0.5f)); }
};

TEST_F(SplashTest, LogosPlayOncePerRun)
{
    Load("start");
    World::Step();  // the splash starts
    EXPECT_EQ(Alpha("Background"), 1.0f);
    EXPECT_EQ(Alpha("LogoTwo"), 0.0f);
    Seconds(0.4f);
    EXPECT_EQ(Alpha("LogoOne"), 1.0f);
    Seconds(2.3f);  // logo one has faded out, logo two is fading in
    EXPECT_EQ(Alpha("LogoOne"), 0.0f);
    EXPECT_GT(Alpha("LogoTwo"), 0.0f);
    EXPECT_FALSE(SplashScreen::played);
    Seconds(2.5f);
    // About 5.2 s in, the flag is set and the splash object is gone. At 2.7 s it was still unset,
    // so it marks the end of the logos, not their start.
    EXPECT_TRUE(SplashScreen::played);
    EXPECT_EQ(Engine::GameObject::Find("Splash"), nullptr);

    // Back in the menu after a run: no logos.
    Load("start");
    World::Step();
    EXPECT_EQ(Engine::GameObject::Find("Splash"), nullptr);
}

TEST_F(SplashTest, LeavingTheMenuDuringTheLogosEndsTheirFades)
{
    Load("start");
    Seconds(1.0f);
    // Without a running fade here, the zero count below would prove nothing.
    ASSERT_GT(Tween::Tweens::activeCount(), 0);
    Load("load_splash");
    Seconds(1.0f);
    EXPECT_EQ(Tween::Tweens::activeCount(), 0);
    // Logos cut short do not count as played.
    EXPECT_FALSE(SplashScreen::played);
}

TEST_F(SplashTest, LevelSplashShowsTheMapBeingLoadedOrMarksAnUnknownOne)
{
    Constants::LoadMaps();
    Engine::SceneManager::Register("Nowhere", [](Engine::Scene) {});
    struct Case
    {
        const char* map;
        std::string title;
    };
    const Case cases[] = {{"Docks", Constants::GetMapInfo("Docks", false)->DisplayName()},
                          {"Nowhere", "???"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.map);
        GameSceneLoader* loader = GameSceneLoader::Instance();
        std::string titleSeen;
        bool titleShown = false;
        // The callback writes to locals of this pass through references, so it is removed by id
        // before they go out of scope.
        const int id = Engine::SceneManager::AddSceneLoaded(
            [&](Engine::Scene s, Engine::LoadSceneMode)
            {
                // Read while the map is still loading, as the player sees it.
                Engine::GameObject* title = Engine::GameObject::Find("Title");
                if (s.name() == "gameUI" && title != nullptr)
                {
                    titleSeen = title->GetComponent<UI::Text>()->text();
                    titleShown = title->activeSelf();
                }
            });
        const Engine::RoutineHandle load =
            loader->LoadAdditiveScenes(GameSceneLoader::LevelScenes(c.map));
        ASSERT_TRUE(World::RunUntil([&] { return !load.running(); }, 30));
        Engine::SceneManager::RemoveSceneLoaded(id);
        EXPECT_EQ(titleSeen, c.title);
        EXPECT_TRUE(titleShown);
        // Holds when there is no picture at all as well as when there is a hidden one.
        EXPECT_FALSE(Engine::GameObject::Find("Picture") != nullptr &&
                     Engine::GameObject::Find("Picture")->activeSelf());
        EXPECT_NE(Engine::GameObject::Find("Hint"), nullptr);
    }
}

}  // namespace
