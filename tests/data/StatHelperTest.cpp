/*
 * Checks which statuses a zombie is said to have and what is reported when an area effect hits it.
 * StatHelper reaches the sniper's tally and the mission trackers through two global sources, and
 * the fixture points both at one recording object. A counted effect raises the tally and passes
 * the missions the new status with those already present. Without a tally nothing is reported, but
 * without missions the tally still counts.
 */
#include "data/StatHelper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using WnX::MissionThiefStatus;

struct FlagZombie final : StatHelper::Zombie
{
    bool frozen = false, taunting = false, burned = false, poisoned = false, boogie = false,
         bigHead = false, miniMe = false, caltrops = false;
    bool isFrozen() const override { return frozen; }
    bool isTaunting() const override { return taunting; }
    bool isBurned() const override { return burned; }
    bool isPoisoned() const override { return poisoned; }
    bool isBoogieing() const override { return boogie; }
    bool isBigheaded() const override { return bigHead; }
    bool isMiniMe() const override { return miniMe; }
    bool isCaltropped() const override { return caltrops; }
};

// One object plays both receivers, so a test can compare what each got from the same call.
struct RecordingReports final : StatHelper::Sniper, StatHelper::Missions
{
    // When false, StatusesAfflicted returns null, which stands for a source that is set while no
    // sniper is there.
    bool sniper = true;
    std::map<std::string, int> tally;
    std::vector<WnX::MissionThiefStatusInfo> tracked;
    std::map<std::string, int>* StatusesAfflicted() override { return sniper ? &tally : nullptr; }
    void TrackStatusAfflicted(const WnX::MissionThiefStatusInfo& info) override
    {
        tracked.push_back(info);
    }
};

class StatHelperTest : public ::testing::Test
{
protected:
    // The reports member is already built when this body runs, so its address is valid to hand
    // out.
    StatHelperTest()
    {
        StatHelper::Sniper::SetSource(&reports);
        StatHelper::Missions::SetSource(&reports);
    }
    // The sources are global and would point at a dead object after the test; this body runs
    // before the member is destroyed.
    ~StatHelperTest() override
    {
        StatHelper::Sniper::SetSource(nullptr);
        StatHelper::Missions::SetSource(nullptr);
    }
    RecordingReports reports;
};

TEST_F(StatHelperTest, ExistingStatusesComeInTheirFixedOrder)
{
    FlagZombie z;
    EXPECT_TRUE(StatHelper::GetAllExistingStatuses(z).empty());
    // Four flags spread over the order; the expected list follows the fixed order and not that of
    // the assignments.
    z.caltrops = z.poisoned = z.frozen = z.miniMe = true;
    EXPECT_EQ(StatHelper::GetAllExistingStatuses(z),
              (std::vector<MissionThiefStatus>{
                  MissionThiefStatus::Freeze, MissionThiefStatus::Poison,
                  MissionThiefStatus::MiniMe, MissionThiefStatus::Caltrops}));
    // A fresh value drops the first four flags. Note that burned is listed as Disease.
    z = FlagZombie{};
    z.bigHead = z.boogie = z.burned = z.taunting = true;
    EXPECT_EQ(
        StatHelper::GetAllExistingStatuses(z),
        (std::vector<MissionThiefStatus>{MissionThiefStatus::Taunt, MissionThiefStatus::Disease,
                                         MissionThiefStatus::Boogie, MissionThiefStatus::BigHead}));
}

TEST_F(StatHelperTest, CountedEffectsRaiseTheTallyAndTrackWithThePresentStatuses)
{
    struct Case
    {
        AreaEffectType type;
        const char* key;
        MissionThiefStatus status;
    };
    const Case cases[] = {
        {AreaEffectType::Freeze, "frozen", MissionThiefStatus::Freeze},
        {AreaEffectType::BigHead, "bigHead", MissionThiefStatus::BigHead},
        {AreaEffectType::Boogie, "boogie", MissionThiefStatus::Boogie},
    };
    FlagZombie z;
    // Poison gives the list of present statuses something to hold. The effect being reported is
    // not added to it, as the flags of z do not change.
    z.poisoned = true;
    for (const Case& c : cases)
    {
        // Only the tracked list is emptied for each case; the tally grows across all three, which
        // the final size relies on.
        reports.tracked.clear();
        StatHelper::ReportEffectStat(nullptr, c.type, z);
        // The repeat shows that the tally adds up, from 1 to 2, and that each call is tracked
        // separately.
        StatHelper::ReportEffectStat(nullptr, c.type, z);
        EXPECT_EQ(reports.tally[c.key], 2) << c.key;
        ASSERT_EQ(reports.tracked.size(), 2u) << c.key;
        EXPECT_EQ(reports.tracked[0].inflictedType, c.status);
        EXPECT_EQ(reports.tracked[0].existingStatuses,
                  std::vector<MissionThiefStatus>{MissionThiefStatus::Poison});
    }
    // One key per counted effect and no extra ones.
    EXPECT_EQ(reports.tally.size(), 3u);
}

TEST_F(StatHelperTest, OtherEffectsAndAMissingSniperReportNothing)
{
    FlagZombie z;
    for (AreaEffectType t :
         {AreaEffectType::Explosion, AreaEffectType::Electric, AreaEffectType::Fire})
    {
        StatHelper::ReportEffectStat(nullptr, t, z);
    }
    // Two ways to have no sniper: a source that returns null, then no source at all. The missions
    // source is still set in both, yet nothing may be tracked.
    reports.sniper = false;
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::Freeze, z);
    StatHelper::Sniper::SetSource(nullptr);
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::Freeze, z);
    EXPECT_TRUE(reports.tally.empty());
    EXPECT_TRUE(reports.tracked.empty());

    // Without mission trackers the sniper's tally still counts.
    StatHelper::Sniper::SetSource(&reports);
    StatHelper::Missions::SetSource(nullptr);
    reports.sniper = true;
    StatHelper::ReportEffectStat(nullptr, AreaEffectType::Boogie, z);
    EXPECT_EQ(reports.tally["boogie"], 1);
    EXPECT_TRUE(reports.tracked.empty());
}

}  // namespace
