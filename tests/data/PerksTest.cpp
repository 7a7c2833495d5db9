/*
 * Checks how perks and perk tables are read from CSV, how table lines are tied to their perks, and
 * how many draws remain for a player. The fixture loads three perks before each test, and the
 * tests that need perk tables load them afterwards, because a table line finds its perk by id
 * among the perks already loaded.
 */
#include "data/Perks.h"

#include <gtest/gtest.h>

#include "MetaFixture.h"

namespace
{
class PerksTest : public TestSupport::MetaFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it prepares the temporary folder that WriteTable
        // fills.
        MetaFixture::SetUp();
        // pd and pd2 share a class, so a search by class has to choose between them; the first row
        // wins. The value of pc stays one text, comma included. The empty available cell of pd2
        // reads as false.
        WriteTable("perks",
                   "id,class,value,icon,totalkey,descriptionkey,namekey,available,extra\n"
                   "pd,perk_rifle_dmg_increase,0.05,i_d,T_D,D_D,N_D,1,x\n"
                   "pc,perk_rifle_crit_increase,\"0.01,0.05\",i_c,T_C,D_C,N_C,true,y\n"
                   "pd2,perk_rifle_dmg_increase,0.1,i_d2,T_D,D_D2,N_D2,,z\n");
        Constants::LoadPerkDefs();
    }
};

TEST_F(PerksTest, PerksAreKeyedByIdAndFoundByClassInTableOrder)
{
    ASSERT_EQ(Constants::PerkDefs.size(), 3u);
    const auto pc = Constants::PerkDefs.Find("pc");
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->value, "0.01,0.05");
    EXPECT_TRUE(pc->available);
    EXPECT_FALSE(Constants::PerkDefs.Find("pd2")->available);
    EXPECT_EQ(pc->name(), "endless_text/N_C");
    EXPECT_EQ(pc->description(), "endless_text/D_C");
    EXPECT_EQ(Constants::PerkDef::FindFirstByPerkClass("perk_rifle_dmg_increase")->id, "pd");
    EXPECT_EQ(Constants::PerkDef::FindFirstByPerkClass("perk_van_hp_increase"), nullptr);
    EXPECT_EQ(Constants::PerkDef::FindFirstByPerkClass("PERK_RIFLE_DMG_INCREASE"), nullptr);
}

TEST_F(PerksTest, TableLinesGroupByIdInFirstSeenOrderAndResolveTheirPerks)
{
    // The t2 line stands between lines of t1, so grouping must go by id and not by neighbouring
    // rows.
    WriteTable("perk_tables",
               "id,perk,count,cashprice,goldprice,rifle,available\n"
               "t1,pd,3,100,5,r_hunter,1\n"
               "t2,pc,2,200,,,1\n"
               "t1,pd2,1,300,15,,0\n"
               "t1,nosuch,4,0,0,,1\n");
    Constants::LoadPerkTables();
    EXPECT_EQ(Constants::PerkTableIDs, (std::vector<std::string>{"t1", "t2"}));
    const auto* t1 = Constants::FindPerkTable("t1");
    ASSERT_TRUE(t1);
    ASSERT_EQ(t1->size(), 3u);
    EXPECT_EQ((*t1)[0]->perk, Constants::PerkDefs.Find("pd"));
    EXPECT_EQ((*t1)[0]->rifleID, "r_hunter");
    EXPECT_EQ((*t1)[1]->perk->id, "pd2");
    EXPECT_EQ((*t1)[1]->rifleID, "r_start");  // empty cell
    EXPECT_EQ((*t1)[1]->goldPrice, 15);
    EXPECT_EQ((*t1)[2]->perk, nullptr);  // kept, without a perk
    EXPECT_TRUE(console_.ContainsError("Cannot find perk nosuch for perk def t1"));
    EXPECT_EQ(ErrorCount(), 1u);
    EXPECT_EQ(Constants::FindPerkTable("t2")->front()->goldPrice, 0);

    EXPECT_EQ(Constants::GetTableIndex("t2"), 1);
    EXPECT_EQ(Constants::GetTableIndex("t9"), -1);
    // 3 + 1 + 4: the line whose perk was not found still counts.
    EXPECT_EQ(Constants::GetTotalCountForTable("t1"), 8);
    EXPECT_EQ(Constants::GetTotalCountForTable("t9"), 0);
}

TEST_F(PerksTest, PerkCellBeforeTheIdColumnNamesAnEmptyTable)
{
    // Cells are handled from left to right, so the perk is looked up before the id is known and
    // the message ends without a table name. The line still lands in t1.
    WriteTable("perk_tables", "perk,id\nnosuch,t1\n");
    Constants::LoadPerkTables();
    EXPECT_TRUE(console_.ContainsError("Cannot find perk nosuch for perk def "));
    EXPECT_EQ(Constants::FindPerkTable("t1")->size(), 1u);
}

TEST_F(PerksTest, DrawsLeftDependOnTheTablesPlaceAgainstThePlayersCurrentTable)
{
    WriteTable("perk_tables",
               "id,perk,count\n"
               "t1,pd,3\nt1,pc,2\n"
               "t2,pd,3\nt2,pc,0\nt2,pd2,2\n"
               "t3,pd,4\n");
    Constants::LoadPerkTables();
    // The player is on t2, and the figures match its lines by position: 1 for pd, 5 for pc, 7 for
    // pd2. A table before the current one has nothing left, and a later one still has its full
    // count.
    const Constants::PerkDraws player{"t2", {1, 5, 7}};
    EXPECT_EQ(Constants::GetTotalDrawsLeftForTable("t1", player), 0);
    EXPECT_EQ(Constants::GetTotalDrawsLeftForTable("t3", player), 4);
    // min(3, 1) + (count 0 passed over) + min(2, 7)
    EXPECT_EQ(Constants::GetTotalDrawsLeftForTable("t2", player), 3);
    // Fewer draw figures than lines: only the lines with a figure count.
    EXPECT_EQ(Constants::GetTotalDrawsLeftForTable("t2", {"t2", {2}}), 2);
}

}  // namespace
