/*
 * Checks how rows of the gadgets table become typed gadget definitions and how their description
 * texts are filled in. The class column chooses the type to create through a factory, and the
 * records are grouped by product ID into series with one gadget per level. Most tests load a table
 * straight into a dictionary of their own and cast the result to the expected type, while the
 * lookup test goes through the shared Constants::Sniper data. The second fixture adds an area
 * effect table, from which the tokens in a description take their numbers.
 */
#include "data/GadgetData.h"

#include <gtest/gtest.h>

#include "TableFixture.h"
#include "data/Constants.h"
#include "data/GameGlobals.h"
#include "data/AreaEffectDef.h"
#include "data/Sniper.h"

namespace
{
class GadgetDataTest : public TestSupport::TableFixture
{
protected:
    Constants::DefDict<GadgetSeries> Load(const std::string& text)
    {
        WriteTable("gadgets", text);
        return GadgetSeries::LoadGadgets("gadgets");
    }
    static GadgetDataPtr Get(const Constants::DefDict<GadgetSeries>& series, const std::string& pid,
                             int level)
    {
        GadgetDataPtr g;
        const auto s = series.Find(pid);
        // An unknown product and a level that the series lacks both come back as null.
        return s && s->TryGetGadget(level, g) ? g : nullptr;
    }
};

TEST_F(GadgetDataTest, ColumnOrderAndExtraColumnsDoNotChangeDefinitions)
{
    const auto a = Load(
        "class,pid,level,mode,cooldown,duration,custom 1,custom 2,custom 3,custom 4,custom 5\n"
        "TurretGadgetData,t,1,Timeboxed,30,20,14,8,180,3,30\n");
    // The same cells in reverse order plus an unknown "note" column. The loop below applies one
    // set of expectations to both tables, so columns must be found by name and not by position.
    const auto b = Load(
        "note,custom 5,custom 4,custom 3,custom 2,custom 1,duration,cooldown,mode,level,pid,"
        "class\n"
        "x,30,3,180,8,14,20,30,Timeboxed,1,t,TurretGadgetData\n");
    for (const auto* series : {&a, &b})
    {
        const auto g = std::dynamic_pointer_cast<TurretGadgetData>(Get(*series, "t", 1));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->level(), 1);
        EXPECT_EQ(g->mode, GadgetMode::Timeboxed);
        EXPECT_FLOAT_EQ(g->coolDown(), 30);
        EXPECT_FLOAT_EQ(g->duration(), 20);
        // For a turret the custom columns 1 to 5 mean range, damage, rotation speed, fire rate and
        // ammunition. Their meaning depends on the class in the row.
        EXPECT_FLOAT_EQ(g->range(), 14);
        EXPECT_EQ(g->damage(), 8);
        EXPECT_FLOAT_EQ(g->rotationSpeed(), 180);
        EXPECT_FLOAT_EQ(g->fireRate(), 3);
        EXPECT_EQ(g->turretAmmo(), 30);
        EXPECT_EQ(g->FiringBehaviour(), GadgetData::LaunchBehaviour::PlaceObject);
    }
}

TEST_F(GadgetDataTest, CellsFollowTheColumnReadingRules)
{
    const auto s = Load(
        "class,pid,level,mode,cooldown,tag,available\n"
        "GadgetData,a,2.5,Transient|Timeboxed,,,1\n"
        "GadgetData,b,3.5,,5,x,TRUE\n"
        "GadgetData,c,0,Deferred,-2,7,0\n");
    // A half rounds to the even neighbour, so 2.5 gives level 2 while 3.5 in the next row gives
    // level 4.
    const auto a = Get(s, "a", 2);
    ASSERT_TRUE(a);  // 2.5 rounds half to even
    // Names joined by "|" in the cell are combined as bit flags, and 3 has both bits set.
    EXPECT_EQ(static_cast<int>(a->mode), 3);
    EXPECT_FLOAT_EQ(a->coolDown(), 0);
    EXPECT_EQ(a->tag, "");
    EXPECT_TRUE(a->available());

    const auto b = Get(s, "b", 4);
    ASSERT_TRUE(b);
    // An empty mode cell means Latent. Both "1" and "TRUE" count as true in the available column.
    EXPECT_EQ(b->mode, GadgetMode::Latent);
    EXPECT_TRUE(b->available());

    const auto c = Get(s, "c", 0);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->coolDown(), -2);  // a negative number is text, parsed
    EXPECT_EQ(c->tag, "7");              // a number cell in a text column gives its text
    EXPECT_FALSE(c->available());
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(GadgetDataTest, KindDefaultsApplyWhenColumnsAreMissingOrEmpty)
{
    // The offset in the row of r2 is quoted because it contains commas. Without the quotes it
    // would be split over three cells.
    const auto s = Load(
        "class,pid,custom 1,custom 2,custom 3,custom 4\n"
        "RPGGadgetData,r,,,,\n"
        "RPGGadgetData,r2,2,3,4,\"1,-2,0.5\"\n"
        "DiscoGadgetData,d,,,,\n"
        "BrainGadgetData,b,,,,\n"
        "MachineGunGadgetData,m,,,,\n"
        "AirStrikeGadgetData,a,,,,\n"
        "DroneGadgetData,dr,9,,,\n"
        "DroneGadgetData,dr3,,,7,\n");
    const auto r = std::dynamic_pointer_cast<RPGGadgetData>(Get(s, "r", 0));
    ASSERT_TRUE(r);
    // An empty custom cell keeps the default of the class, which need not be zero: 1 for this
    // speed, 10 and 45 for the dance rotation, 100 for the machine gun's damage.
    EXPECT_FLOAT_EQ(r->startSpeed(), 1);
    EXPECT_EQ(r->launchOffset(), glm::vec3(0.0f));
    const auto r2 = std::dynamic_pointer_cast<RPGGadgetData>(Get(s, "r2", 0));
    ASSERT_TRUE(r2);
    EXPECT_FLOAT_EQ(r2->finalSpeed(), 3);
    EXPECT_EQ(r2->launchOffset(), glm::vec3(1, -2, 0.5f));
    // The speed token shows the final speed of 3, not the start speed of 2. The cooldown reads 0
    // because the table has no such column.
    EXPECT_EQ(r2->FormatDescription("at [rpg:speed] after [cooldown]s"), "at 3 after 0s");

    const auto d = std::dynamic_pointer_cast<DiscoGadgetData>(Get(s, "d", 0));
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(d->minDanceRotation(), 10);
    EXPECT_FLOAT_EQ(d->maxDanceRotation(), 45);
    EXPECT_FLOAT_EQ(std::dynamic_pointer_cast<BrainGadgetData>(Get(s, "b", 0))->Range(), 10);
    const auto m = std::dynamic_pointer_cast<MachineGunGadgetData>(Get(s, "m", 0));
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->damage, 100);
    EXPECT_FLOAT_EQ(m->fireRate, 6);
    EXPECT_FLOAT_EQ(m->scatter, 0.01f);
    EXPECT_FLOAT_EQ(m->recoil, 1);
    EXPECT_EQ(std::dynamic_pointer_cast<AirStrikeGadgetData>(Get(s, "a", 0))->damage, 5);
    // The drone reads only "custom 3".
    EXPECT_EQ(std::dynamic_pointer_cast<DroneGadgetData>(Get(s, "dr", 0))->Hits(), 0);
    const auto dr3 = std::dynamic_pointer_cast<DroneGadgetData>(Get(s, "dr3", 0));
    ASSERT_TRUE(dr3);
    EXPECT_EQ(dr3->Hits(), 7);
    EXPECT_EQ(dr3->FormatDescription("hits [drone:hits] zombies"), "hits 7 zombies");
}

TEST_F(GadgetDataTest, RepeatedProductAndLevelKeepsTheFirstClassWithTheLaterValues)
{
    // The second row meets an existing gadget for g at level 0 and is read into that object. It
    // therefore stays a trap, takes the cooldown of 20, and reads the 3 from "custom 1" as its
    // trigger delay.
    const auto s = Load(
        "class,pid,level,cooldown,custom 1\n"
        "TrapGadgetData,g,0,10,0.5\n"
        "BrainGadgetData,g,0,20,3\n"
        "TrapGadgetData,g,1,30,0.25\n");
    const auto series = s.Find("g");
    ASSERT_TRUE(series);
    EXPECT_EQ(series->NumLevels(), 2);
    const auto g = std::dynamic_pointer_cast<TrapGadgetData>(Get(s, "g", 0));
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->coolDown(), 20);
    EXPECT_FLOAT_EQ(g->triggerDelay(), 3);
}

TEST_F(GadgetDataTest, UnknownClassIsLoggedAndTheRowSkipped)
{
    // The bad row comes first, to show that the rows after it are still read. No empty series is
    // left behind for x.
    const auto s = Load("class,pid\nLaserGadgetData,x\nGadgetData,y\n");
    EXPECT_TRUE(console_.ContainsError("Missing gadget data class: LaserGadgetData for gadget: x"));
    EXPECT_FALSE(s.Contains("x"));
    EXPECT_TRUE(s.Contains("y"));
}

TEST_F(GadgetDataTest, BadCellsAreLoggedAndKeepTheDefault)
{
    // Level, mode and cooldown each hold text that cannot be read, which makes the three errors
    // counted below. The level falls back to 0, so the gadget is found there.
    const auto s = Load("class,pid,level,mode,cooldown\nGadgetData,x,abc,Sometimes,fast\n");
    const auto g = Get(s, "x", 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->mode, GadgetMode::Latent);
    EXPECT_FLOAT_EQ(g->coolDown(), 0);
    EXPECT_EQ(ErrorCount(), 3u);
}

TEST_F(GadgetDataTest, WarmUpCountsFollowTheGlobalCaps)
{
    Constants::GameGlobals::maxActiveExplosiveMines = 3;
    Constants::GameGlobals::maxActiveTurrets = 2;
    // The count is one more than the cap on active objects: 3 + 1 = 4 mines and 2 + 1 = 3 turrets.
    // The brain gadget gives 1 here, whatever these two caps are.
    EXPECT_EQ(TrapGadgetData().WarmUpCount(), 4);
    EXPECT_EQ(TurretGadgetData().WarmUpCount(), 3);
    EXPECT_EQ(BrainGadgetData().WarmUpCount(), 1);
}

TEST_F(GadgetDataTest, BaseLaunchLogsThatItCannotFire)
{
    // The base class has no launch of its own and just logs an error, so a kind that is fired this
    // way has to override the method.
    GadgetData g;
    g.LaunchObject(1, {}, {}, glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(console_.ContainsError("Gadget is not able to override the firing behaviour"));
}

TEST_F(GadgetDataTest, RegisteredKindReplacesTheClassMadeForItsName)
{
    // Adds nothing to the turret. It is a distinct type that the cast at the end can recognise.
    struct Marked : TurretGadgetData
    {
    };
    GadgetDataFactory::RegisterKind("TurretGadgetData", [] { return std::make_shared<Marked>(); });
    const auto s = Load("class,pid\nTurretGadgetData,t\n");
    // The registration outlives this test, so the usual kind is put back right after the load. The
    // gadget already made keeps its type.
    GadgetDataFactory::RegisterKind("TurretGadgetData",
                                    [] { return std::make_shared<TurretGadgetData>(); });
    EXPECT_TRUE(std::dynamic_pointer_cast<Marked>(Get(s, "t", 0)));
}

TEST_F(GadgetDataTest, FindGadgetClampsTheLevelAndLogsMisses)
{
    // The series h has no level 0. That is logged and keeps it out of gadgetList, but the series
    // itself can still be found.
    WriteTable("gadgets",
               "class,pid,level\nGadgetData,g,0\nGadgetData,g,1\nGadgetData,g,2\n"
               "GadgetData,h,1\n");
    Constants::Sniper::Load();
    EXPECT_TRUE(console_.ContainsError("h could not find basic gadget"));
    // Levels out of range are clamped: 99 gives the top level 2, and -3 gives level 0.
    const auto top = Constants::FindGadget("g", 99);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->level(), 2);
    EXPECT_EQ(Constants::FindGadget("g", -3)->level(), 0);
    EXPECT_EQ(Constants::GetGadgetSeries(top.get())->ProductID, "g");
    // A null gadget gives a null series.
    EXPECT_EQ(Constants::GetGadgetSeries(nullptr), nullptr);

    EXPECT_EQ(Constants::FindGadget("nope", 0), nullptr);
    EXPECT_TRUE(console_.ContainsError("Could not find gadget series nope"));
    EXPECT_EQ(Constants::FindGadget("h", 0), nullptr);  // clamped to 0, which h lacks
    EXPECT_TRUE(console_.ContainsError("Could not find gadget level 0 in series h"));
    ASSERT_EQ(Constants::Sniper::gadgetList.size(), 1u);
    EXPECT_EQ(Constants::Sniper::gadgetList[0]->productID(), "g");
}

}  // namespace

namespace
{
class GadgetDescriptionTest : public TestSupport::TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        WriteTable("area_effects",
                   "index,name,type,trig_r,fx_r,dmg_t,dmg,dist_a,in_r,dur,freq,cust\n"
                   "1,blast,Explosion,1.5,6,Explosion,40,0.3,2,8,0.5,1.25\n");
        // The effects are loaded ahead of the gadgets, whose areafx cells refer to them by name.
        // The gadget n names an effect that is not in the table, for the test of the failing case.
        Constants::LoadAreaEffects();
        WriteTable("gadgets", "class,pid,areafx,cooldown\nTrapGadgetData,m,blast,20\n"
                              "TrapGadgetData,n,missing,20\n");
        const auto series = GadgetSeries::LoadGadgets("gadgets");
        series.Find("m")->TryGetGadget(0, mine);
        series.Find("n")->TryGetGadget(0, lost);
    }
    GadgetDataPtr mine, lost;
};

TEST_F(GadgetDescriptionTest, AreaEffectTokensAreFilledFromTheNamedEffect)
{
    ASSERT_TRUE(mine && mine->AreaEffectDef());
    // The effect has trig_r 1.5 and cust 1.25, so "trig_r*cust" gives 1.5 * 1.25 = 1.875. "cust%"
    // shows the factor as a percentage, 125%, and "cust&" shows what it adds above 1, 25%.
    const struct
    {
        const char* text;
        const char* filled;
    } cases[] = {
        {"[areafx:dmg] in [areafx:fx_r] m", "40 in 6 m"},
        {"[areafx:trig_r] [areafx:trig_r*cust] [areafx:dur] [areafx:freq]", "1.5 1.875 8 0.5"},
        {"[areafx:cust%]", "125%"},
        {"[areafx:cust&]", "25%"},
        // Only the first custom form that occurs is filled in.
        {"[areafx:cust%] [areafx:cust]", "[areafx:cust%] 1.25"},
        {"every [cooldown] s", "every 20 s"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(mine->FormatDescription(c.text), c.filled) << c.text;
    }
}

TEST_F(GadgetDescriptionTest, AnEffectTheGameDataLacksLeavesItsTokensAndIsLogged)
{
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->AreaEffectDef(), nullptr);
    // The token stays in the text unchanged when there is no effect to take the number from, and
    // the error names the gadget.
    EXPECT_EQ(lost->FormatDescription("[areafx:dmg]"), "[areafx:dmg]");
    EXPECT_TRUE(console_.ContainsError("n describes an area effect it does not have"));
}
}  // namespace
