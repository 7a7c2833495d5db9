/*
 * Checks how the advert tables are read, by writing small CSV tables, loading them and asking the
 * lookups for single values. A table has to be written before the load that reads it. The loaded
 * values are static and outlive a test, so the fixture resets the constants afterwards. Bad names
 * in a table show up as console errors, which the tests find by text or count.
 */
#include "data/AdSettings.h"

#include <gtest/gtest.h>

#include "TableFixture.h"

namespace
{
using Constants::BannerDef;
using Constants::InterstitialDef;
using Constants::Placement;
using Constants::RewardedVideoDef;

class AdSettingsTest : public TestSupport::TableFixture
{
protected:
    void TearDown() override
    {
        // A load leaves constants it has no line for as they were, so without this reset a value
        // set in one test would still be there in the next.
        Constants::AdsConstants::Reset();
        TableFixture::TearDown();
    }
};

TEST_F(AdSettingsTest, PlacementsPerSegmentForEachAdvertKind)
{
    // The segment number picks the column: 0, 1 and 2 are newplayer, midplayer and advplayer here,
    // and nospend, lowspend and highspend in the rewarded video table.
    WriteTable("adsinterstitials",
               "id,active,newplayer,midplayer,advplayer,disabled\n"
               "IS_A,1,,is_mid,is_adv,0\nIS_Off,0,x,y,z,0\n");
    WriteTable("adsoptinvideos", "id,nospend,lowspend,highspend\nRV_A,rv_no,rv_low,rv_high\n");
    WriteTable("adsbanners", "id,active,newplayer,advplayer\nBA_A,1,ba_new,ba_adv\n");
    Constants::LoadVideoAds();
    // Tells two kinds of nothing apart. An empty string means the row and column exist but the
    // cell is blank; nullopt means an unknown or inactive row, an absent column or a segment
    // outside 0 to 2.
    struct Case
    {
        Placement got;
        Placement want;
    };
    const Case cases[] = {
        {InterstitialDef::FindPlacement("IS_A", 0), std::string()},  // empty cell
        {InterstitialDef::FindPlacement("IS_A", 1), std::string("is_mid")},
        {InterstitialDef::FindPlacement("IS_A", 2), std::string("is_adv")},
        {InterstitialDef::FindPlacement("IS_A", 3), std::nullopt},
        {InterstitialDef::FindPlacement("IS_A", -1), std::nullopt},
        {InterstitialDef::FindPlacement("IS_Off", 1), std::nullopt},  // inactive
        {InterstitialDef::FindPlacement("IS_None", 1), std::nullopt},
        // No "active" column: active.
        {RewardedVideoDef::FindPlacement("RV_A", 0), std::string("rv_no")},
        {RewardedVideoDef::FindPlacement("RV_A", 1), std::string("rv_low")},
        {RewardedVideoDef::FindPlacement("RV_A", 2), std::string("rv_high")},
        {BannerDef::FindPlacement("BA_A", 0), std::string("ba_new")},
        {BannerDef::FindPlacement("BA_A", 1), std::nullopt},  // column absent
        {BannerDef::FindPlacement("BA_A", 2), std::string("ba_adv")},
        // Each kind reads its own table.
        {BannerDef::FindPlacement("IS_A", 1), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].got, cases[i].want) << i;
    }
    // The extra "disabled" column and the missing columns are accepted silently; only column names
    // the loader does not know count as errors.
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(AdSettingsTest, UnknownPlacementColumnIsLogged)
{
    WriteTable("adsbanners", "id,colour,newplayer\nBA_A,red,ba\n");
    Constants::LoadVideoAds();
    // An unknown column is reported but does not spoil its row: the newplayer cell after it is
    // still read.
    EXPECT_TRUE(console_.ContainsError("Unknown csv: colour"));
    EXPECT_EQ(BannerDef::FindPlacement("BA_A", 0), std::string("ba"));
}

TEST_F(AdSettingsTest, ConstantsReadKnownNamesExactlyAndKeepOthersAtZero)
{
    // The second line differs from the first only in case. It must be reported as unknown and must
    // not set the first one's 1 back to 0.
    WriteTable("adsconstants",
               "name,value\nInterstitialsEnabled,1\ninterstitialsenabled,0\n"
               "OfferCooldown,300\nMinGamesPlayed,4\n");
    Constants::AdsConstants::Load();
    EXPECT_TRUE(Constants::AdsConstants::intersitialsEnabled());
    EXPECT_FALSE(Constants::AdsConstants::offerwallEnabled());
    EXPECT_FALSE(Constants::AdsConstants::disableInterstitialsForSpenders());
    EXPECT_EQ(Constants::AdsConstants::highSpendThreshold(), 0);
    EXPECT_EQ(Constants::AdsConstants::offerCooldown(), 300);
    EXPECT_EQ(Constants::AdsConstants::minGamesPlayed(), 4);
    EXPECT_TRUE(console_.ContainsError("Unknown csv: 'interstitialsenabled'"));
    // Exactly one error: constants with no line in the table stay at zero or false without a
    // message.
    EXPECT_EQ(ErrorCount(), 1u);
}

TEST_F(AdSettingsTest, ConstantsKeepTheirValueWhenALaterLoadLacksTheLine)
{
    WriteTable("adsconstants", "name,value\nOfferwallEnabled,1\n");
    Constants::AdsConstants::Load();
    // Replaces the table, so the second load sees no OfferwallEnabled line. The value from the
    // first load must survive it.
    WriteTable("adsconstants", "name,value\nInterstitialsEnabled,1\n");
    Constants::AdsConstants::Load();
    EXPECT_TRUE(Constants::AdsConstants::offerwallEnabled());
    EXPECT_TRUE(Constants::AdsConstants::intersitialsEnabled());
}

TEST_F(AdSettingsTest, BoostsPerLevelTakeTheFirstLineOfALevel)
{
    // Level 2 appears twice: the line with 150 wins and the one with 999 is ignored. Its blank "ad
    // reward" cell reads as 0.
    WriteTable("ad_boosts",
               "level,reward,ad reward,max ads,refill time,notes\n"
               "1,100,300,3,1800,a\n2,150,,4,0,b\n2,999,999,9,9,c\n");
    Constants::LoadAdBoostDefs();
    const auto l2 = Constants::GetAdBoostDefByLevel(2);
    ASSERT_TRUE(l2);
    EXPECT_EQ(l2->reward, 150);
    EXPECT_EQ(l2->adReward, 0);
    EXPECT_EQ(l2->maxAds, 4);
    EXPECT_EQ(Constants::GetAdBoostDefByLevel(1)->refillTime, 1800);
    // A level without a line gives null, so callers have to check before using the result.
    EXPECT_EQ(Constants::GetAdBoostDefByLevel(3), nullptr);
}

TEST_F(AdSettingsTest, MissingTablesLeaveNothingToFind)
{
    // No table is written here, and loading without one is neither an error nor a source of
    // entries. The constants are not loaded at all, so the false below is their reset state.
    Constants::LoadVideoAds();
    Constants::LoadAdBoostDefs();
    EXPECT_EQ(InterstitialDef::FindPlacement("IS_A", 0), std::nullopt);
    EXPECT_FALSE(Constants::AdsConstants::intersitialsEnabled());
    EXPECT_EQ(Constants::GetAdBoostDefByLevel(1), nullptr);
    EXPECT_EQ(ErrorCount(), 0u);
}

}  // namespace
