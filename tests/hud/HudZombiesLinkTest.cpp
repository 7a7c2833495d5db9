// The HUD's thermal view reaches the level's zombies through its zombie link: only the live
// ones switch to their heat look. The sniper's shots reach the run's missions through the HUD's
// sniper link. In the chase, the prey link feeds the prey arrows and the race bar.

#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "enemies/GetawayVan.h"
#include "enemies/ScavengerManager.h"
#include "enemies/Thief.h"
#include "enemies/ChaseLevel.h"
#include "hud/HUDRaceBar.h"
#include "hud/HudComponents.h"
#include "hud/HudLinks.h"
#include "hud/SniperHUD.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "support/CountedMissions.h"

namespace
{
class HudZombiesLinkTest : public TestSupport::ZombieLevel
{
protected:
    HudZombiesLinkTest() { assets = LoadAssets(); }
    GameAssets* assets = nullptr;
};

TEST_F(HudZombiesLinkTest, TheHeatLookReachesEveryLiveZombieAndNoDeadOne)
{
    ASSERT_NE(assets, nullptr);
    std::vector<Thief*> zombies;
    for (float x : {-3.0f, 3.0f})
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {x, 0, 87}, 0);
        ASSERT_NE(z, nullptr);
        zombies.push_back(z);
    }
    Engine::World::Step();
    Thief* dead = zombies[1];
    dead->health = 0;

    FE::ZombiesHudLink link;
    link.ShowHeat(true);
    EXPECT_TRUE(zombies[0]->useHeatShader);
    EXPECT_FALSE(dead->useHeatShader);
    link.ShowHeat(false);
    EXPECT_FALSE(zombies[0]->useHeatShader);
}

TEST(HudSniperServicesTest, EveryShotFiredIsToldToTheMissions)
{
    FE::HudSniperServices services;
    services.TrackShotFired();  // nothing installed: nothing told, no fault
    TestSupport::CountedMissions missions;
    services.TrackShotFired();
    services.TrackShotFired();
    EXPECT_EQ(missions.shotsFired, 2);
}

// "Suburbs" in the given chapter with the HUD scene over it, linked as the program links it.
class HudChaseTest : public TestSupport::ChaseLevel
{
protected:
    explicit HudChaseTest(int chapter = 4) : ChaseLevel(chapter)
    {
        FE::RegisterHudComponentTypes();
        FE::HudLinks::Install();
        const auto op =
            Engine::SceneManager::LoadSceneAsync("hud_sniper", Engine::LoadSceneMode::Additive);
        Engine::World::RunUntil([&] { return op->isDone(); }, 5);
        hud = FE::SniperHUD::instance();
    }
    ~HudChaseTest() override
    {
        FE::HudSniper::SetSource(nullptr);
        FE::HudZombies::SetSource(nullptr);
        FE::HudPrey::SetSource(nullptr);
        FE::HudRacers::SetSource(nullptr);
        SniperServices::SetSource(nullptr);
    }
    // The van drives in and lets its occupants out; then the wave is played.
    void DriveInAndPlay()
    {
        hud->SetupStart();
        van->ReadyIntro();
        van->StartRoutine(van->DoIntro());
        Engine::World::RunUntil([this] { return !crew->scavengers.empty(); }, 30 * 10);
        Play();
        hud->PlayStart();
    }

    FE::SniperHUD* hud = nullptr;
};

// While the prey run their routes each has a face on the bar at its share of the route, up to
// the bar's end; each one back in the van leaves the bar. The prey arrows read the same prey.
TEST_F(HudChaseTest, TheRaceBarFollowsEachPreyAlongItsRouteUntilItIsBackInTheVan)
{
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(crew, nullptr);
    ASSERT_NE(van, nullptr);
    FE::HUDRaceBar* bar = hud->raceBar.get();
    ASSERT_NE(bar, nullptr) << "the HUD scene places a race bar";
    DriveInAndPlay();
    const std::vector<Hunted*> prey = Prey();
    ASSERT_EQ(prey.size(), 3u);
    EXPECT_TRUE(bar->gameObject()->activeInHierarchy()) << "shown in the chase";

    const FE::HudPrey* arrows = FE::HudPrey::Source();
    ASSERT_NE(arrows, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        const auto one = arrows->GetScavenger(i);
        ASSERT_TRUE(one.has_value()) << i;
        EXPECT_EQ(one->position, prey[static_cast<std::size_t>(i)]->position());
        EXPECT_EQ(one->health, 100);
        EXPECT_EQ(one->closestZombieDistance,
                  prey[static_cast<std::size_t>(i)]->ClosestZombieDistance());
    }
    EXPECT_FALSE(arrows->GetScavenger(3).has_value());

    UI::Canvas::ForceUpdateCanvases();
    const float width = bar->faceContainer->GetComponent<UI::RectTransform>()->rect().size.x;
    ASSERT_GT(width, 0.0f);
    std::map<const void*, float> furthest;
    std::map<const void*, float> lastShare;
    bool onRoute = true;
    Engine::World::RunUntil(
        [&]
        {
            for (Hunted* p : Prey())
            {
                const auto found = bar->racers().find(p);
                if (found == bar->racers().end() || !found->second)
                {
                    continue;
                }
                // The HUD steps within the frame in which the prey runs on: at a share between the
                // two.
                const float x = found->second->transform()->localPosition().x;
                const float now = p->RouteProgress() * width;
                const float before = lastShare.contains(p) ? lastShare[p] : now;
                onRoute =
                    onRoute && x > std::min(now, before) - 1.0f && x < std::max(now, before) + 1.0f;
                lastShare[p] = now;
                furthest[p] = std::max(furthest[p], x);
            }
            return crew->scavengers.empty();
        },
        30 * 240);
    ASSERT_TRUE(crew->scavengers.empty()) << "all prey back in the van";
    EXPECT_TRUE(onRoute);
    ASSERT_EQ(furthest.size(), 3u) << "each prey had a face on the bar";
    for (const auto& [racer, x] : furthest)
    {
        EXPECT_GT(x, 0.9f * width);
    }
    Engine::World::RunFrames(2);
    EXPECT_TRUE(bar->racers().empty()) << "a prey back in the van leaves the bar";
}

// Outside the chase the bar stays hidden.
class HudRegularTest : public HudChaseTest
{
protected:
    HudRegularTest() : HudChaseTest(1) {}
};

TEST_F(HudRegularTest, TheRaceBarIsHiddenOutsideTheChase)
{
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->raceBar.get(), nullptr);
    DriveInAndPlay();
    Engine::World::RunFrames(30);
    EXPECT_FALSE(hud->raceBar->gameObject()->activeInHierarchy());
    EXPECT_TRUE(hud->raceBar->racers().empty());
}

}  // namespace
