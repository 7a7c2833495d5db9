// What a zombie on a built-in level tells the sniper's statistics and the missions when an area
// effect takes hold of it: one count per freeze, dance and big head, nothing for fire and
// electricity, and nothing again when the flags are re-applied.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/AreaEffectDef.h"
#include "data/GameGlobals.h"
#include "data/StatHelper.h"
#include "enemies/ThiefController.h"
#include "enemies/ZombieLevel.h"
#include "game/GamePlayer.h"
#include "game/SniperPlayer.h"
#include "game/SniperStatTally.h"

namespace
{
using WnX::MissionThiefStatus;
const glm::vec3 kSpawnPoint(-4, 0, 87);

struct RecordingMissions final : StatHelper::Missions
{
    void TrackStatusAfflicted(const WnX::MissionThiefStatusInfo& info) override
    {
        tracked.push_back(info);
    }
    std::vector<WnX::MissionThiefStatusInfo> tracked;
};

class ThiefEffectStats : public TestSupport::ZombieLevel
{
protected:
    ThiefEffectStats()
    {
        Constants::GameGlobals::minTimeBetweenZombieTaunts = 1e6f;
        Constants::GameGlobals::maxTimeBetweenZombieTaunts = 1e6f;
        SniperStatTally::Install();
        StatHelper::Missions::SetSource(&missions);
        sniper = SniperPlayer::instance();
        if (sniper == nullptr)
        {
            sniper = Engine::GameObject::Create("Sniper")->AddComponent<SniperPlayer>();
        }
        sniper->gamePlayer = GamePlayer::FindLocalPlayer();
    }
    ~ThiefEffectStats() override
    {
        StatHelper::Sniper::SetSource(nullptr);
        StatHelper::Missions::SetSource(nullptr);
    }

    Thief* Walker()
    {
        Play();
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, kSpawnPoint, 180.0f);
        Engine::World::RunFrames(60);  // ready and walking
        return z;
    }
    static std::shared_ptr<Constants::AreaEffectDef> Effect(AreaEffectType type, float duration)
    {
        auto def = std::make_shared<Constants::AreaEffectDef>();
        def->type = type;
        def->duration = duration;
        return def;
    }
    // What the disco does to a zombie in its area.
    static void Dance(Thief& z, float duration)
    {
        z.StartBoogie(90.0f);
        AreaEffectInstance dance;
        dance.type = AreaEffectType::Boogie;
        dance.remainingTime = duration;
        z.effects.push_back(dance);
    }
    const std::map<std::string, int>& Tally() const
    {
        return sniper->gamePlayer->statusesAfflicted;
    }

    SniperPlayer* sniper = nullptr;
    RecordingMissions missions;
};

TEST_F(ThiefEffectStats, FreezeAndDanceCountOnceEachAndTheForcedPassAddsNothing)
{
    Thief* z = Walker();
    ASSERT_NE(z, nullptr);
    ASSERT_NE(sniper->gamePlayer, nullptr);
    ASSERT_TRUE(Tally().empty());

    Dance(*z, 10.0f);
    Engine::World::Step();
    ASSERT_TRUE(z->isBoogieing());
    EXPECT_EQ(Tally(), (std::map<std::string, int>{{"boogie", 1}}));

    // A one-second freeze on the dancing zombie.
    ASSERT_TRUE(
        z->thiefController->OnAreaEffectEnter(Effect(AreaEffectType::Freeze, 1.0f), z->position()));
    // The controller queues the freeze after this frame's flag pass: it shows the frame after.
    Engine::World::RunFrames(2);
    ASSERT_TRUE(z->isFrozen());
    Note("frozen while dancing");
    EXPECT_EQ(Tally(), (std::map<std::string, int>{{"boogie", 1}, {"frozen", 1}}));
    ASSERT_EQ(missions.tracked.size(), 2u);
    EXPECT_EQ(missions.tracked[0].inflictedType, MissionThiefStatus::Boogie);
    EXPECT_EQ(missions.tracked[1].inflictedType, MissionThiefStatus::Freeze);
    // The zombie's own statuses go with the report: it was already dancing.
    EXPECT_EQ(missions.tracked[1].existingStatuses,
              std::vector<MissionThiefStatus>{MissionThiefStatus::Boogie});

    // Thawing forces the next pass, which applies the dance again without counting it again.
    bool thawed = false;
    for (int frame = 0; frame < 60; ++frame)
    {
        Engine::World::Step();
        if (!thawed && !z->isFrozen())
        {
            thawed = true;
            Note("thawed");
        }
    }
    ASSERT_TRUE(thawed);
    ASSERT_TRUE(z->isBoogieing());
    EXPECT_FALSE(z->state().flushFlags);
    EXPECT_EQ(Tally(), (std::map<std::string, int>{{"boogie", 1}, {"frozen", 1}}));
    EXPECT_EQ(missions.tracked.size(), 2u);

    // A second freeze is a second entry.
    ASSERT_TRUE(
        z->thiefController->OnAreaEffectEnter(Effect(AreaEffectType::Freeze, 1.0f), z->position()));
    Engine::World::RunFrames(2);
    ASSERT_TRUE(z->isFrozen());
    EXPECT_EQ(Tally().at("frozen"), 2);
    EXPECT_EQ(missions.tracked.size(), 3u);
}

TEST_F(ThiefEffectStats, BigHeadCountsWithTheHeadItGaveAndFireAndElectricityCountNothing)
{
    Thief* z = Walker();
    ASSERT_NE(z, nullptr);

    // What the big-head gadget does to each zombie.
    z->SetBigHead(2.0f, true);
    z->Signal(ThiefAffliction::Affliction::BigHeaded);
    EXPECT_EQ(Tally(), (std::map<std::string, int>{{"bigHead", 1}}));
    ASSERT_EQ(missions.tracked.size(), 1u);
    EXPECT_EQ(missions.tracked[0].inflictedType, MissionThiefStatus::BigHead);
    EXPECT_EQ(missions.tracked[0].existingStatuses,
              std::vector<MissionThiefStatus>{MissionThiefStatus::BigHead});

    ASSERT_TRUE(
        z->thiefController->OnAreaEffectEnter(Effect(AreaEffectType::Fire, 5.0f), z->position()));
    ASSERT_TRUE(z->thiefController->OnAreaEffectEnter(Effect(AreaEffectType::Electric, 5.0f),
                                                      z->position()));
    Engine::World::RunFrames(3);
    ASSERT_TRUE(z->state().Burned());
    ASSERT_TRUE(z->state().Zapped());
    EXPECT_EQ(Tally(), (std::map<std::string, int>{{"bigHead", 1}}));
    EXPECT_EQ(missions.tracked.size(), 1u);
}

}  // namespace
