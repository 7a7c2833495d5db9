/*
 * Checks which reported area effects end up in a participant's tally. The fixture installs the
 * tally as the source behind StatHelper::Sniper, and the test sends its reports through
 * StatHelper. A report counts only once a SniperPlayer exists and its gamePlayer is bound. The
 * source gives null when there is no sniper, both before one is made and after it is destroyed.
 */
#include "game/SniperStatTally.h"

#include <gtest/gtest.h>

#include "game/GamePlayer.h"
#include "game/SniperPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
// True for frozen alone, so the test can tell a Freeze report, which finds its status on the
// zombie, from a Fire report, which does not.
struct Frozen final : StatHelper::Zombie
{
    bool isFrozen() const override { return true; }
    bool isTaunting() const override { return false; }
    bool isBurned() const override { return false; }
    bool isPoisoned() const override { return false; }
    bool isBoogieing() const override { return false; }
    bool isBigheaded() const override { return false; }
    bool isMiniMe() const override { return false; }
    bool isCaltropped() const override { return false; }
};

class SniperStatTallyTest : public TestSupport::FreshWorld
{
protected:
    SniperStatTallyTest() { SniperStatTally::Install(); }
    // The source is static and would outlast this test.
    ~SniperStatTallyTest() override { StatHelper::Sniper::SetSource(nullptr); }
};

TEST_F(SniperStatTallyTest, InflictedStatusesAreCountedOnTheLocalSnipersRecord)
{
    const Frozen zombie;
    // No sniper yet: nothing to count on.
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::BigHead, zombie);
    EXPECT_EQ(StatHelper::Sniper::Source()->StatusesAfflicted(), nullptr);

    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    SniperPlayer* sniper = Engine::GameObject::Create("Sniper")->AddComponent<SniperPlayer>();
    // A sniper whose participant is not bound yet counts nothing either.
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::BigHead, zombie);
    sniper->gamePlayer = GamePlayer::FindLocalPlayer();
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::BigHead, zombie);
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::Freeze, zombie);
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::Fire, zombie);
    const auto& tally = GamePlayer::FindLocalPlayer()->statusesAfflicted;
    // Compares the whole map: one bigHead shows that the two earlier reports were not kept for
    // later, and Fire leaves no entry.
    EXPECT_EQ(tally, (std::map<std::string, int>{{"bigHead", 1}, {"frozen", 1}}));

    Engine::Destroy(sniper->gameObject());
    Engine::World::Step();
    EXPECT_EQ(StatHelper::Sniper::Source()->StatusesAfflicted(), nullptr);
}

}  // namespace
