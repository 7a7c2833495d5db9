/*
 * Checks how missions, mission ranks and prize missions are read from CSV, including the defaults
 * used for empty or unknown cells and the messages logged for them. A test writes one table, runs
 * its loader and then inspects the loaded list or looks rows up by id. The three tables treat
 * their cells differently, for example in what counts as active, so a rule seen in one test does
 * not carry over to another.
 */
#include "data/Missions.h"

#include <gtest/gtest.h>

#include "TableFixture.h"

namespace
{
using M = Constants::MissionDef;

class MissionsTest : public TestSupport::TableFixture
{
};

// Shared by the tests that use the full set of columns. The adjacent literals join into a single
// header line, so rows must supply their 13 cells in this order.
const char* kHeader =
    "id,active,type,challenge stat,comparator,target value,target product,"
    "reward,points,skip cost,reset mode,reset time,disabled\n";

TEST_F(MissionsTest, RowsReadIntoTheirTypesComparatorsAndResetModes)
{
    // Row 3 leaves its target and points empty and both read as 1, while the empty reset time in
    // row 2 reads as 0. The active column accepts "true" as well as "1". Rows that are inactive or
    // marked disabled are still loaded, hence four missions.
    WriteTable("missions", std::string(kHeader) +
                               "1,1,sniper,Headshot,greater than,10,,250,2,5,MATCH,0,0\n"
                               "2,0,thief,ThiefKill,less than,3,gadget_turret,1,1,1,ACTIVATE,,1\n"
                               "3,1,both,ItemBroken,equals,,,,,,SECONDS,3600,0\n"
                               "4,true,both,ShotFired,equals,5,,0,1,0,ALL_TIME,0,0\n");
    Constants::LoadMissionDefs();
    ASSERT_EQ(Constants::MissionDefs.size(), 4u);
    struct Case
    {
        int id;
        bool active;
        M::Type type;
        M::Comparator comparator;
        M::Reset reset;
        int target;
        int points;
        int resetTime;
        const char* product;
    };
    const Case cases[] = {
        {1, true, M::Type::Sniper, M::Comparator::Greater, M::Reset::Match, 10, 2, 0, ""},
        {2, false, M::Type::Thief, M::Comparator::Less, M::Reset::Activate, 3, 1, 0,
         "gadget_turret"},
        {3, true, M::Type::Both, M::Comparator::Equal, M::Reset::Seconds, 1, 1, 3600, ""},
        {4, true, M::Type::Both, M::Comparator::Equal, M::Reset::AllTime, 5, 1, 0, ""},
    };
    for (const Case& c : cases)
    {
        const auto m = Constants::GetMissionDef(c.id);
        // Stops at an absent mission, since the checks below dereference it.
        ASSERT_TRUE(m) << c.id;
        EXPECT_EQ(m->active, c.active) << c.id;
        EXPECT_EQ(m->type, c.type) << c.id;
        EXPECT_EQ(m->comparator, c.comparator) << c.id;
        EXPECT_EQ(m->ResetMode, c.reset) << c.id;
        EXPECT_EQ(m->Target, c.target) << c.id;
        EXPECT_EQ(m->Points(), c.points) << c.id;
        EXPECT_EQ(m->ResetTime, c.resetTime) << c.id;
        EXPECT_EQ(m->TrackedItem(), c.product) << c.id;
    }
    EXPECT_EQ(Constants::GetMissionDef(1)->ChallengeStat(), "Headshot");
    EXPECT_EQ(Constants::GetMissionDef(1)->Reward(), 250);
    EXPECT_EQ(Constants::GetMissionDef(1)->SkipCost(), 5);
    EXPECT_EQ(ErrorCount(), 0u);
    Constants::MissionDefPtr found;
    EXPECT_TRUE(Constants::FindMissionDef(3, found));
    EXPECT_EQ(found->MissionID, 3);
    // A failed search also clears the output: found still held mission 3 before this call and must
    // be null afterwards.
    EXPECT_FALSE(Constants::FindMissionDef(99, found));
    EXPECT_EQ(found, nullptr);
}

TEST_F(MissionsTest, UnrecognisedWordsAreLoggedAndGiveTheirDefaults)
{
    // Three cells are faulty: "Sniper" differs in case from the accepted word, "more than" is
    // unknown and the reset mode is empty. An empty reset mode is an error, not a silent default.
    // The mission is kept all the same, with defaults in those fields.
    WriteTable("missions", std::string(kHeader) + "7,1,Sniper,kills,more than,5,,0,1,0,,0,0\n");
    Constants::LoadMissionDefs();
    const auto m = Constants::GetMissionDef(7);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, M::Type::Both);  // letter case counts
    EXPECT_EQ(m->comparator, M::Comparator::Equal);
    EXPECT_EQ(m->ResetMode, M::Reset::Activate);
    EXPECT_TRUE(console_.ContainsError("Unable to parse type in mission"));
    EXPECT_TRUE(console_.ContainsError("Unable to parse comparator in mission"));
    EXPECT_TRUE(console_.ContainsError("Unable to parse reset mode in mission"));
    // The rejected word itself is logged separately, at the plain log level rather than as an
    // error.
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "Sniper"));
    // A faulty reset mode logs the whole mission.
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log,
                                  "7T: get 'Equal' '5' of 'kills' () reset Activate"));
}

TEST_F(MissionsTest, TextFormAndUnknownColumns)
{
    // This table has no type column, and that must not log a type error: the complaint arises from
    // a cell that is read, not from a column left out. The unknown colour column is reported,
    // while the rest of the row still loads.
    WriteTable("missions",
               "id,active,comparator,target value,challenge stat,reset mode,colour\n"
               "12,1,greater than,5,kills,ACTIVATE,red\n");
    Constants::LoadMissionDefs();
    EXPECT_EQ(Constants::GetMissionDef(12)->ToString(),
              "12T: get 'Greater' '5' of 'kills' () reset Activate");
    EXPECT_TRUE(console_.ContainsError("Unknown csv: colour"));
    EXPECT_FALSE(console_.ContainsError("Unable to parse type in mission"));
}

TEST_F(MissionsTest, RanksCountOnlyActiveOnesWhereActiveMeansExactlyOne)
{
    // Blanks around the 1 in row 2 are ignored, so ranks 1 and 2 are active and the count is 2.
    // All four rows stay in the list. The extra column logs no error, unlike an unknown column in
    // the missions table.
    WriteTable("mission_ranks",
               "id,active,required_points,title_reward,extra\n"
               "1,1,0,,a\n2, 1 ,5,title_b,b\n3,true,9,title_c,c\n4,0,12,,d\n");
    Constants::LoadMissionRankDefs();
    ASSERT_EQ(Constants::missionRankDefs.size(), 4u);
    EXPECT_EQ(Constants::CountActiveMissionRankDefs(), 2);
    Constants::MissionRankDefPtr rank;
    EXPECT_TRUE(Constants::FindMissionRankDef(2, rank));
    EXPECT_EQ(rank->requiredPoints, 5);
    EXPECT_EQ(rank->titleReward, "title_b");
    // The search passes over inactive ranks, so row 3 is not found although it was loaded.
    EXPECT_FALSE(Constants::FindMissionRankDef(3, rank));  // "true" is not "1"
    EXPECT_FALSE(Constants::FindMissionRankDef(9, rank));
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(MissionsTest, PrizeMissionsReadTheirStyleInAnyCase)
{
    // SHORT and check match whatever their case, and the empty style of z3 gives Long. The
    // inactive z3 is kept, and the list follows row order, which the index checks rely on.
    WriteTable("zindle",
               "active,id,stat,count,style,iscash\n"
               "1,z1,Headshot,5,SHORT,1\n1,z2,ThiefKill,9,check,0\n0,z3,ShotFired,2,,\n");
    Constants::LoadZindleMissionDefs();
    ASSERT_EQ(Constants::zindleMissionDefs.size(), 3u);
    EXPECT_EQ(Constants::zindleMissionDefs[0]->style, Constants::ZindleMissionDef::Style::Short);
    EXPECT_TRUE(Constants::zindleMissionDefs[0]->isCash);
    EXPECT_EQ(Constants::zindleMissionDefs[1]->style, Constants::ZindleMissionDef::Style::Check);
    EXPECT_EQ(Constants::zindleMissionDefs[2]->style, Constants::ZindleMissionDef::Style::Long);
    EXPECT_EQ(Constants::zindleMissionDefs[2]->count, 2);
}

}  // namespace
