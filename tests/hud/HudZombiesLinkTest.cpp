// The HUD's thermal view reaches the level's zombies through its zombie link: only the live
// ones switch to their heat look. The sniper's shots reach the run's missions through the HUD's
// sniper link.

#include <vector>

#include <gtest/gtest.h>

#include "enemies/Thief.h"
#include "enemies/ZombieLevel.h"
#include "hud/HudLinks.h"
#include "platform/engine/World.h"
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

}  // namespace
