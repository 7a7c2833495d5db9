/*
 * Checks how the level and passive-income tables are read from CSV and how the lookups answer
 * afterwards. The table tests write a small table where they need one, run the matching loader and
 * only then query, because the lookups answer from what that loader stored. The reward-text test
 * needs no table: it passes texts straight to the parser and compares the resulting amounts.
 */
#include "data/Levels.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "TableFixture.h"

namespace
{
class LevelsTest : public TestSupport::TableFixture
{
};

TEST_F(LevelsTest, ExperienceGivesTheHighestLevelItReaches)
{
    // The thresholds are 0, 100 and 250, so 249 still gives level 2 and 250 is the first value to
    // give level 3. The unused notes column must load without an error, which the ErrorCount check
    // at the end confirms.
    WriteTable("levels", "level,xp,rewards,notes\n1,0,,x\n2,100,\"cash:500\",y\n3,250,,z\n");
    Constants::LoadLevels();
    struct Case
    {
        int xp;
        int level;
    };
    const Case cases[] = {{-5, 1},  {0, 1},   {99, 1},  {100, 2},
                          {101, 2}, {249, 2}, {250, 3}, {10000, 3}};
    for (const Case& c : cases)
    {
        // The result is a pointer that is null when there are no levels, so it is asserted before
        // being read.
        const auto def = Constants::GetLevelDefByXP(c.xp);
        ASSERT_TRUE(def) << c.xp;
        EXPECT_EQ(def->level, c.level) << c.xp;
    }
    EXPECT_EQ(Constants::GetMaxLevel(), 3);
    EXPECT_EQ(Constants::GetLevelDefByLevel(2)->rewardString, "cash:500");
    EXPECT_EQ(Constants::GetLevelDefByLevel(1)->rewardString, "");
    EXPECT_EQ(Constants::GetLevelDefByLevel(7), nullptr);
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST(LevelRewards, ARewardTextAddsItsPairsAndGrantsNothingForAPairInAnotherForm)
{
    struct Case
    {
        const char* text;
        bool wellFormed;
        std::map<std::string, std::int32_t> amounts;
    };
    // Amounts are added to what the map already holds: 10 + 500 + 1 gives 511. One bad pair makes
    // the result false, yet good pairs in the same text still count, so gold:5 stays beside
    // cash:lots.
    const Case cases[] = {
        {"", true, {{"cash", 10}}},
        {"cash:500", true, {{"cash", 510}}},
        {"cash:500,gold:5,cash:1", true, {{"cash", 511}, {"gold", 5}}},
        {"500 cash", false, {{"cash", 10}}},
        {"gold:5,cash:lots,:3", false, {{"cash", 10}, {"gold", 5}}},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case so that sums do not carry over.
        std::map<std::string, std::int32_t> amounts{{"cash", 10}};
        EXPECT_EQ(Constants::AddLevelRewards(c.text, amounts), c.wellFormed) << c.text;
        EXPECT_EQ(amounts, c.amounts) << c.text;
    }
}

TEST_F(LevelsTest, ExperienceBelowTheFirstThresholdStillGivesTheFirstRow)
{
    // 10 is below the first threshold of 50, yet level 1 comes back rather than null.
    WriteTable("levels", "level,xp\n1,50\n2,120\n");
    Constants::LoadLevels();
    EXPECT_EQ(Constants::GetLevelDefByXP(10)->level, 1);
}

TEST_F(LevelsTest, NoLevelsGiveNothingAndTheSmallestMaximum)
{
    Constants::LoadLevels();  // no table
    EXPECT_EQ(Constants::GetLevelDefByXP(100), nullptr);
    EXPECT_EQ(Constants::GetMaxLevel(), std::numeric_limits<std::int32_t>::min());
}

TEST_F(LevelsTest, PassiveIncomeRatesAndCapsByLevel)
{
    // A currency is enabled only with both a rate and a cap: gold at level 2 has 0.5 and 4, while
    // gold at level 3 has 1.5 but a cap of 0.
    WriteTable("passive_income",
               "level,gold_per_hour,cash_per_hour,max_gold,max_cash\n1,0,50,0,400\n"
               "2,0.5,,4,600\n3,1.5,100,0,800\n");
    Constants::LoadPassiveIncomeDefs();
    const auto l1 = Constants::GetPassiveIncomeDefByLevel(1);
    const auto l2 = Constants::GetPassiveIncomeDefByLevel(2);
    const auto l3 = Constants::GetPassiveIncomeDefByLevel(3);
    ASSERT_TRUE(l1 && l2 && l3);
    EXPECT_FLOAT_EQ(l1->cashPerhour, 50);
    EXPECT_EQ(l1->maxCash, 400);
    EXPECT_FALSE(l1->GoldEnabled());
    EXPECT_TRUE(l1->CashEnabled());
    EXPECT_FLOAT_EQ(l2->goldPerHour, 0.5f);
    EXPECT_FLOAT_EQ(l2->cashPerhour, 0);  // empty
    EXPECT_TRUE(l2->GoldEnabled());
    EXPECT_FALSE(l2->CashEnabled());  // a cap without a rate
    EXPECT_FALSE(l3->GoldEnabled());  // a rate without a cap
    EXPECT_EQ(Constants::GetPassiveIncomeDefByLevel(4), nullptr);
}

}  // namespace
