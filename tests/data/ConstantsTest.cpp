/*
 * Checks how CSV tables become records: as lists, as keyed dictionaries and as commodities, with
 * tuning data applied on top, and then the random draws and the driver that runs the load steps.
 * Small record types defined here feed the loaders with tables written by the tests. LoadDefs
 * fills its container with new records, so a pointer held from before keeps the old values,
 * whereas UpdateCommodities writes into the records it already has. Much of the state is global,
 * namely the commodity index, the load steps and the random generator, so tests set or clear it
 * themselves.
 */
#include "data/Constants.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>

#include "TableFixture.h"
#include "data/GameGlobals.h"
#include "data/Sniper.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "services/Dataset.h"
#include "services/DatasetTestUtil.h"
#include "services/Meta.h"

namespace
{
using Constants::DefDict;
using Constants::DefList;

// A list record: id, a number.
struct Row : Constants::ConstantsDef
{
    std::string id;
    int value = 0;
    void Load(Kv4::ParseCsv& csv) override
    {
        // The callback gets one column name at a time, and each branch consumes one cell, by a
        // read or by Skip. A branch that consumed nothing would leave the reader out of step with
        // the column names.
        csv.ReadAll(
            [&](const std::string& column)
            {
                if (column == "id")
                {
                    id = Constants::ReadString(csv);
                }
                else if (column == "value")
                {
                    value = Constants::ReadInt(csv);
                }
                else
                {
                    csv.Skip();
                }
            });
    }
};

// A keyed record.
struct Keyed : Constants::ConstantsDictDef
{
    std::string id;
    float weight = 0;
    std::string Load(Kv4::ParseCsv& csv) override
    {
        csv.ReadAll(
            [&](const std::string& column)
            {
                if (column == "id")
                {
                    id = Constants::ReadString(csv);
                }
                else if (column == "weight")
                {
                    weight = Constants::ReadFloat(csv);
                }
                else
                {
                    csv.Skip();
                }
            });
        // The returned text is the key under which LoadDefs files the record in the dictionary.
        return id;
    }
};

// A commodity record whose empty cells keep the field's current value, as the commodity
// tables read.
struct Item : Constants::Commodity
{
    std::string id;
    std::string title;
    int amount = 0;
    void Load(Kv4::ParseCsv& csv)
    {
        csv.ReadAll(
            [&](const std::string& column)
            {
                if (column == "pid")
                {
                    // Read takes the field by reference and leaves it alone when the cell is
                    // empty, which lets a reload change part of a record. The row "b,Bravo,"
                    // changes the title and keeps the amount of 2.
                    csv.Read(id);
                }
                else if (column == "title")
                {
                    csv.Read(title);
                }
                else if (column == "amount")
                {
                    csv.Read(amount);
                }
                else
                {
                    csv.Skip();
                }
            });
    }
    std::string productID() const override { return id; }
    bool available() const override { return true; }
    std::string name() const override { return title; }
    Constants::ProductType productType() const override { return Constants::ProductType::Misc; }
    std::string icon() const override { return {}; }
    std::string description() const override { return {}; }
};

class ConstantsTest : public TestSupport::TableFixture
{
protected:
    ConstantsTest() { Engine::World::Reset(); }
    // This body runs before the members are destroyed, so the world is reset while the dataset in
    // tuning_, to which the hub holds a raw pointer, still exists.
    ~ConstantsTest() override { Engine::World::Reset(); }

    // A services hub with a tuning record holding `sections` (a JSON object text).
    void Tune(const std::string& sections)
    {
        // The hub is created once per test and reused by later calls. It belongs to its game
        // object, so hub_ is a plain pointer that is not deleted here.
        if (hub_ == nullptr)
        {
            hub_ = Engine::GameObject::Create("Kv4Services")->AddComponent<Kv4::Meta>();
        }
        tuning_ = std::make_unique<Kv4::Dataset>();
        tuning_->SyncReply(TestSupport::Payload(sections).List(), nullptr, nullptr);
        // The hub does not own the dataset. The pointer has to be set again after each call,
        // because the Dataset it referred to before has been replaced.
        hub_->tuningData = tuning_.get();
    }

    Kv4::Meta* hub_ = nullptr;
    std::unique_ptr<Kv4::Dataset> tuning_;
};

TEST_F(ConstantsTest, ListFormReadsEveryRowAndMissingTableGivesEmpty)
{
    // The column "extra" is one Row does not know. It must be skipped without shifting the value
    // column.
    WriteTable("rows", "id,extra,value\na,x,1\nb,y,2\n");
    DefList<Row> rows;
    Constants::LoadDefs("rows", rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->id, "b");
    EXPECT_EQ(rows[1]->value, 2);

    // The list still holds two rows here. A missing table has to empty it instead of leaving stale
    // records, and it is not logged as an error.
    Constants::LoadDefs("absent", rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(ErrorCount(), 0u);

    // A table with a header but no rows gives the same empty result.
    WriteTable("header_only", "id,value\n");
    Constants::LoadDefs("header_only", rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(ConstantsTest, TableNamesThatLeaveTheAssetsFolderLoadNothing)
{
    // A real table with one good row lies in root_, so a name that reached it would give a
    // non-empty list and fail the test.
    std::ofstream(root_ / "outside.csv") << "id,value\na,1\n";
    DefList<Row> rows;
    // The names try a parent folder, an absolute path, a path that enters a folder and then climbs
    // out of it, and an empty name.
    for (const char* name : {"../outside", "/etc/passwd", "a/../../outside", ""})
    {
        Constants::LoadDefs(name, rows);
        EXPECT_TRUE(rows.empty()) << name;
    }
    // Just the total is checked, so it is not required that each of the four names logs an error.
    EXPECT_GT(ErrorCount(), 0u);
}

TEST_F(ConstantsTest, DictionaryFormKeysRecordsAndKeepsTheFirstOfARepeatedKey)
{
    WriteTable("keyed", "id,weight\nz,1\na,2\nz,3\n");
    DefDict<Keyed> dict;
    Constants::LoadDefs("keyed", dict);
    ASSERT_EQ(dict.size(), 2u);
    // The third row is dropped with its weight of 3. The first record of a repeated key wins.
    EXPECT_FLOAT_EQ(dict.Find("z")->weight, 1);
    EXPECT_EQ(dict.Values()[1]->id, "a");  // first-added order
    EXPECT_TRUE(console_.ContainsError("keyed: duplicate key 'z'"));
}

TEST_F(ConstantsTest, ReloadReplacesContainersButKeepsHeldRecordsAlive)
{
    WriteTable("rows", "id,value\na,1\n");
    DefList<Row> rows;
    Constants::LoadDefs("rows", rows);
    // Copying the shared pointer makes this test a co-owner, so the record outlives its removal
    // from the list by the reload.
    const std::shared_ptr<Row> held = rows[0];
    WriteTable("rows", "id,value\na,5\n");
    Constants::LoadDefs("rows", rows);
    EXPECT_EQ(held->value, 1);  // still valid, old values
    EXPECT_EQ(rows[0]->value, 5);
    EXPECT_NE(rows[0], held);
}

TEST_F(ConstantsTest, CommodityReloadUpdatesTheSameRecordsInPlace)
{
    DefDict<Item> cache;
    WriteTable("items", "pid,title,amount\na,Alpha,1\nb,Beta,2\n");
    Constants::UpdateCommodities("items", cache);
    ASSERT_EQ(cache.size(), 2u);
    // These pointers are kept to show after the reload that the records are the same objects and
    // not equal copies.
    const auto a = cache.Find("a");
    const auto b = cache.Find("b");

    // An empty cell keeps the value the record already holds.
    WriteTable("items", "pid,title,amount\nb,Bravo,\nc,Gamma,3\na,Alpha2,10\n");
    // The rows now come in the order b, c, a, so records must be matched by product ID. Matching
    // by position would write Bravo into the record of a.
    Constants::UpdateCommodities("items", cache);
    EXPECT_EQ(cache.Find("a"), a);
    EXPECT_EQ(cache.Find("b"), b);
    EXPECT_EQ(a->title, "Alpha2");
    EXPECT_EQ(a->amount, 10);
    EXPECT_EQ(b->title, "Bravo");
    EXPECT_EQ(b->amount, 2);
    ASSERT_TRUE(cache.Find("c"));
    EXPECT_EQ(cache.Find("c")->amount, 3);

    // A product the table no longer holds stays.
    WriteTable("items", "pid,title,amount\nc,Gamma,4\n");
    Constants::UpdateCommodities("items", cache);
    // The last table has a single row, yet a and b remain, so the cache can grow on a reload but
    // does not shrink.
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.Find("c")->amount, 4);
}

TEST_F(ConstantsTest, CommodityReReadAppliesTheTuningOfItsOwnRow)
{
    DefDict<Item> cache;
    WriteTable("items", "pid,title,amount\na,Alpha,1\nb,Beta,2\nc,Gamma,3\n");
    Constants::UpdateCommodities("items", cache);
    const auto b = cache.Find("b");
    // "file" names the table and "index" the column that identifies a row. "rows" then alternates
    // a row's key with a list of column and value pairs, so b gets amount 20 and c gets title G.
    Tune(
        R"({"tun_1":{"file":"items","index":"pid","rows":["b",["amount","20"],"c",["title","G"]]}})");
    Constants::UpdateCommodities("items", cache);
    EXPECT_EQ(cache.Find("b"), b);
    EXPECT_EQ(b->amount, 20);
    // Tuning replaces single cells. The title of b still comes from the table, and a, which has no
    // tuning entry, keeps its amount of 1.
    EXPECT_EQ(b->title, "Beta");
    EXPECT_EQ(cache.Find("a")->amount, 1);
    EXPECT_EQ(cache.Find("c")->title, "G");
}

TEST_F(ConstantsTest, CommodityIndexSkipsMissingAndDuplicateIds)
{
    auto make = [](std::string id, std::string title)
    {
        auto i = std::make_shared<Item>();
        i->id = std::move(id);
        i->title = std::move(title);
        return i;
    };
    // The index is global, so it is emptied before the test to make the count below exact, and
    // again at the end so that these records do not reach later tests.
    Constants::Commodities.clear();
    const std::vector<std::shared_ptr<Item>> items{make("x", "first"), make("", "nameless"),
                                                   make("x", "second")};
    // Of three items one is linked: the second has no ID, and the third repeats x and loses to the
    // first.
    Constants::LinkCommodities(items);
    EXPECT_EQ(Constants::Commodities.size(), 1u);
    EXPECT_TRUE(console_.ContainsError("'' has no product ID"));
    EXPECT_TRUE(console_.ContainsError("x has a duplicated ID (cf x)"));
    EXPECT_EQ(Constants::FetchCommodity("x")->name(), "first");

    // An empty ID and an unknown one both give null, but each has its own message.
    EXPECT_EQ(Constants::FetchCommodity(""), nullptr);
    EXPECT_TRUE(console_.ContainsError("FetchCommodity: product ID should not be null or empty"));
    EXPECT_EQ(Constants::FetchCommodity("y"), nullptr);
    EXPECT_TRUE(console_.ContainsError("FetchCommodity: could not find the product y"));
    Constants::Commodities.clear();
}

TEST_F(ConstantsTest, CommodityEqualityFollowsProductIds)
{
    Item a;
    a.id = "p";
    Item b;
    b.id = "p";
    Item c;
    c.id = "q";
    EXPECT_TRUE(Constants::Commodity::Equal(nullptr, nullptr));
    EXPECT_FALSE(Constants::Commodity::Equal(&a, nullptr));
    EXPECT_TRUE(Constants::Commodity::Equal(&a, &a));
    EXPECT_FALSE(Constants::Commodity::Equal(&a, &c));
    // The comparisons so far must not log anything. This check has to stay ahead of the next
    // comparison, which does log an error.
    EXPECT_EQ(ErrorCount(), 0u);
    // Two separate objects with the same ID compare equal, but this is logged as an error because
    // there should be one record per product.
    EXPECT_TRUE(Constants::Commodity::Equal(&a, &b));
    EXPECT_TRUE(console_.ContainsError("ERROR comparing Commodities: p"));
    EXPECT_TRUE(a.Equals(&b));
    // Objects that compare equal need equal hashes, or hashed containers would treat them as
    // different.
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
}

TEST(ConstantsDraws, WeightedChoiceNeverPicksAZeroWeightAfterAPositiveOne)
{
    auto heavy = std::make_shared<Keyed>();
    heavy->weight = 2;
    auto none = std::make_shared<Keyed>();
    none->weight = 0;
    // The zero weight stands last, where a draw at the top end of the range could fall through to
    // it. The caller passes the total weight, here 2 + 0 = 2.
    const DefList<Keyed> items{heavy, none};
    Engine::Random::InitState(7);
    for (int k = 0; k < 200; ++k)
    {
        EXPECT_EQ(Constants::ChooseWeighted(items, 2.0f, [](const Keyed& i) { return i.weight; }),
                  heavy);
    }
    // An empty list gives null, even with a positive total.
    EXPECT_EQ(
        Constants::ChooseWeighted(DefList<Keyed>{}, 1.0f, [](const Keyed& i) { return i.weight; }),
        nullptr);
}

TEST(ConstantsDraws, WeightedChoiceIsRepeatableAndFollowsTheWeights)
{
    DefList<Keyed> items;
    for (float w : {1.0f, 3.0f})
    {
        items.push_back(std::make_shared<Keyed>());
        items.back()->weight = w;
    }
    auto draw = [&]
    {
        std::vector<std::shared_ptr<Keyed>> out;
        // Seeding inside the lambda starts both runs from the same state. Without it the second
        // run would carry on the sequence and the comparison below would fail.
        Engine::Random::InitState(1234);
        for (int k = 0; k < 400; ++k)
        {
            out.push_back(
                Constants::ChooseWeighted(items, 4.0f, [](const Keyed& i) { return i.weight; }));
        }
        return out;
    };
    const auto first = draw();
    EXPECT_EQ(first, draw());
    // The weights are 1 and 3 of a total of 4, so about 400 * 1/4 = 100 draws should give the
    // light item. The bounds leave 40 on either side, more than four standard deviations of about
    // 8.7.
    const auto light = std::count(first.begin(), first.end(), items[0]);
    EXPECT_GT(light, 60);
    EXPECT_LT(light, 140);
}

TEST(ConstantsDraws, UniformIndexDrawNeverReachesTheLastEntry)
{
    Engine::Random::InitState(99);
    std::set<int> seen;
    for (int k = 0; k < 500; ++k)
    {
        // The argument is the number of entries. With 4 entries the draw gives 0, 1 or 2, and
        // index 3 is left out.
        seen.insert(Constants::DrawIndexBeforeLast(4));
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    // A single entry is drawn although it is also the last one, and -1 reports that there is
    // nothing to draw from. Callers must check for -1 before they index.
    EXPECT_EQ(Constants::DrawIndexBeforeLast(1), 0);
    EXPECT_EQ(Constants::DrawIndexBeforeLast(0), -1);
}

TEST(ConstantsDraws, ShuffledPickReachesEveryCandidate)
{
    DefList<Keyed> items;
    for (int k = 0; k < 3; ++k)
    {
        items.push_back(std::make_shared<Keyed>());
    }
    Engine::Random::InitState(5);
    // The records have equal default contents, so the set tells them apart by pointer.
    std::set<std::shared_ptr<Keyed>> seen;
    for (int k = 0; k < 100; ++k)
    {
        seen.insert(Constants::ShuffledPick(items));
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Constants::ShuffledPick(DefList<Keyed>{}), nullptr);
}

TEST_F(ConstantsTest, DriverRunsStepsInOrderAndPassesOverEmptyOnes)
{
    const auto order = Constants::LoadOrder();
    // The order must have as many entries as there are load steps, so a step added to the enum
    // needs a place in LoadOrder too.
    ASSERT_EQ(order.size(), static_cast<std::size_t>(Constants::LoadStep::Count));
    EXPECT_EQ(order[0].step, Constants::LoadStep::Maps);
    EXPECT_EQ(order[1].step, Constants::LoadStep::GameGlobals);
    EXPECT_EQ(order.back().step, Constants::LoadStep::PassiveIncomeDefs);

    std::vector<Constants::LoadStep> ran;
    // Starts as true so that the check below fails if the step does not run at all.
    bool loadedDuringLoad = true;
    // ZombieDefs is registered before Maps on purpose: the recorded order then shows that the
    // driver follows LoadOrder and not the order of registration.
    Constants::SetLoadStep(Constants::LoadStep::ZombieDefs,
                           [&]
                           {
                               ran.push_back(Constants::LoadStep::ZombieDefs);
                               loadedDuringLoad = Constants::loaded;
                           });
    Constants::SetLoadStep(Constants::LoadStep::Maps,
                           [&] { ran.push_back(Constants::LoadStep::Maps); });
    Constants::Load();
    // Both steps capture locals of this test by reference. They must be removed before it ends, or
    // a later Load() would call into variables that no longer exist.
    Constants::SetLoadStep(Constants::LoadStep::ZombieDefs, nullptr);
    Constants::SetLoadStep(Constants::LoadStep::Maps, nullptr);
    EXPECT_EQ(ran, (std::vector<Constants::LoadStep>{Constants::LoadStep::Maps,
                                                     Constants::LoadStep::ZombieDefs}));
    // The flag is false while steps run and becomes true when Load() has finished, so a step must
    // not wait for it.
    EXPECT_FALSE(loadedDuringLoad);
    EXPECT_TRUE(Constants::loaded);
    EXPECT_FALSE(Constants::HasLoadStep(Constants::LoadStep::Maps));
    EXPECT_TRUE(Constants::HasLoadStep(Constants::LoadStep::GameGlobals));
}

TEST_F(ConstantsTest, FullLoadLinksTheBasicGadgetsAsCommodities)
{
    WriteTable("game_globals", "setting,key,value\nmax_turrets,max_active_turrets,2\n");
    WriteTable("gadgets",
               "class,pid,level,cooldown\nTurretGadgetData,gt,0,30\nTurretGadgetData,gt,1,25\n"
               "AirStrikeGadgetData,ga,0,60\n");
    Constants::Load();
    EXPECT_EQ(ErrorCount(), 0u);
    // Three rows give two commodities because a series is linked through its level 0 gadget. Level
    // 1 of gt is not an entry of its own, which is why the lookup below returns level 0.
    EXPECT_EQ(Constants::Commodities.size(), 2u);
    const auto gt = std::dynamic_pointer_cast<GadgetData>(Constants::FetchCommodity("gt"));
    ASSERT_TRUE(gt);
    EXPECT_EQ(gt->level(), 0);
    EXPECT_EQ(gt->productType(), Constants::ProductType::SniperGadget);
}

TEST_F(ConstantsTest, ReloadAfterATuningChangeGivesNewValuesAndKeepsOldDefinitions)
{
    WriteTable("game_globals", "setting,key,value\nmax_energy,max_energy,30\n");
    WriteTable("gadgets", "class,pid,level,cooldown\nTurretGadgetData,gt,0,30\n");
    Constants::Load();
    EXPECT_EQ(Constants::GameGlobals::maxEnergy, 30);
    const GadgetDataPtr before = Constants::FindGadget("gt", 0);
    const Constants::CommodityPtr beforeCommodity = Constants::FetchCommodity("gt");
    ASSERT_TRUE(before);

    // An index over several columns joins their names with "|", and the row key joins the cells in
    // the same way, so "TurretGadgetData|gt|0" selects the row for level 0.
    Tune(
        R"({"tun_g":{"file":"game_globals","index":"setting","rows":["max_energy",["value","45"]]},)"
        R"("tun_x":{"file":"gadgets","index":"class|pid|level","rows":["TurretGadgetData|gt|0",["cooldown","12"]]}})");
    Constants::Load();
    EXPECT_EQ(Constants::GameGlobals::maxEnergy, 45);
    EXPECT_FLOAT_EQ(Constants::FindGadget("gt", 0)->coolDown(), 12);
    // What was obtained before the reload is still a whole, usable definition.
    EXPECT_FLOAT_EQ(before->coolDown(), 30);
    EXPECT_EQ(before->productID(), "gt");
    EXPECT_EQ(beforeCommodity->productID(), "gt");
    // Unlike UpdateCommodities, a gadget reload builds new objects, so code that holds an old
    // pointer has to look the gadget up again to see new values.
    EXPECT_NE(Constants::FindGadget("gt", 0), before);
}

TEST_F(ConstantsTest, TunedUnknownGlobalKeyIsLogged)
{
    WriteTable("game_globals", "setting,key,value\nrow1,max_energy,30\n");
    // The row is found through its setting cell, and the tuning then replaces its key cell, so the
    // reader meets "xyz" where the table says max_energy.
    Tune(R"({"tun_g":{"file":"game_globals","index":"setting","rows":["row1",["key","xyz"]]}})");
    Constants::GameGlobals::Load();
    EXPECT_TRUE(console_.ContainsError("Unknown csv: 'xyz'"));
}

}  // namespace

namespace
{
TEST(ConstantsBuiltIn, EveryBuiltInTableLoadsWithoutAnError)
{
    // The recorder is created before the load so that it catches what the load logs. No fixture is
    // used here, so no test tables are written.
    TestSupport::ConsoleRecorder console;
    Constants::Load();
    for (const auto& line : console.lines)
    {
        // Warnings are allowed, and the text of an error is printed on failure to name the table
        // at fault.
        EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
    }
    EXPECT_TRUE(Constants::loaded);
    // This is a lower bound, so series can be added to the tables without changing the test.
    EXPECT_GE(Constants::Sniper::gadgetSeries.size(), 12u);
    // Every series has its basic gadget, and each one is in the commodity index.
    EXPECT_EQ(Constants::Sniper::gadgetList.size(), Constants::Sniper::gadgetSeries.size());
    for (const auto& g : Constants::Sniper::gadgetList)
    {
        // Compares pointers: the index must hold the very object from the gadget list, not a copy
        // of it.
        EXPECT_EQ(Constants::FetchCommodity(g->productID()), g) << g->productID();
    }
    const auto rpg =
        std::dynamic_pointer_cast<RPGGadgetData>(Constants::FindGadget("gadget_rpg_explosive", 1));
    ASSERT_TRUE(rpg);
    EXPECT_EQ(rpg->launchOffset(), glm::vec3(0, -0.2f, 0.5f));
    // This mode has two flags combined with a bitwise or, so it is compared with the full
    // combination.
    EXPECT_EQ(Constants::FindGadget("gadget_vanturret", 0)->mode,
              GadgetMode::Timeboxed | GadgetMode::Deferred);
}
}  // namespace
