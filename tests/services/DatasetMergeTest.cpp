// The merge of reply payloads into a dataset, section lookups and listener replays, without a
// server.

#include "services/Dataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/TimeHelper.h"
#include "services/DatasetTestUtil.h"
#include "support/FreshWorld.h"

namespace
{
using Kv4::Dataset;
using Kv4::SectionChange;
using TestSupport::Payload;

// Feeds JSON texts straight into SyncReply, so each test sees the result of a merge without a
// connection. The fixture's listener writes every section event down as text, which lets a test
// compare both the events and their order.
class DatasetMergeTest : public TestSupport::FreshWorld
{
protected:
    DatasetMergeTest()
    {
        // The server clock is shared state, so it is reset before use, set to a fixed time that
        // lastChange and lastSync can be compared with, and reset again in the destructor for the
        // tests that follow.
        Kv4::TimeHelper::ResetState();
        Kv4::TimeHelper::SetServerTime(1760000000000, 0);
        Listen(data, events);
    }
    ~DatasetMergeTest() override { Kv4::TimeHelper::ResetState(); }

    static void Listen(Dataset& d, std::vector<std::string>& out)
    {
        d.AddOnSectionChange(
            [&out](SectionChange c, Kv4::DataSection* s)
            {
                // Indexed by the enum's number, so the order must match SectionChange. Finish
                // comes with a null section and is written as "Finish:" with nothing after the
                // colon.
                static const char* names[] = {"Added", "Deleted", "Modified", "Finish"};
                out.push_back(std::string(names[static_cast<int>(c)]) + ":" + (s ? s->name : ""));
            });
    }
    void Merge(const std::string& json, std::vector<Dataset::DataChange>* changes = nullptr)
    {
        data.SyncReply(Payload(json).List(), nullptr, changes);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        // Without a type the enumeration covers sections of every type; the tests also rely on the
        // order in which they are visited.
        data.EnumSections(std::nullopt, [&](Kv4::DataSection& s) { out.push_back(s.name); });
        return out;
    }

    Dataset data;
    std::vector<std::string> events;
};

TEST_F(DatasetMergeTest, DeleteMarkRemovesTheSectionWithoutModified)
{
    Merge(R"({"chapter_1":{"stars":3}})");
    // Kept as a bare pointer to compare addresses later, after the dataset has dropped the
    // section.
    Kv4::DataSection* before = data.GetSection("chapter_1");
    events.clear();
    std::vector<Dataset::DataChange> changes;
    // Cells are handled in the order of the reply. best comes before the mark, so it is stored and
    // recorded; the mark ends the work on this section, so after is neither stored nor recorded.
    Merge(R"({"chapter_1":{"best":9,"$delete":"1","after":4}})", &changes);
    EXPECT_EQ(data.GetSection("chapter_1"), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"Deleted:chapter_1", "Finish:"}));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].key(), "best");
    std::int64_t best = 0;
    EXPECT_TRUE(changes[0].ds->Get("best", best)) << "cells before the mark stay in the section";
    EXPECT_EQ(best, 9);
    EXPECT_TRUE(changes[0].ds->IsEmpty("after"));
    // The change record shares ownership of the section, so the object outlives its removal. Its
    // link back to the dataset is cleared, which tells a holder that the section no longer belongs
    // to one.
    EXPECT_EQ(changes[0].ds.get(), before);
    EXPECT_EQ(changes[0].ds->dataset, nullptr);
}

TEST_F(DatasetMergeTest, FullSyncRemovesEverySectionItDoesNotName)
{
    Merge(R"({"a":{"x":1},"b":{"x":2},"c_1":{"x":3}})");
    events.clear();
    const std::int64_t changed = data.lastChange;
    // With fullSync the reply stands for the complete set of sections. Those it names are merged
    // first, the others are deleted afterwards, and a single Finish closes the whole merge.
    Merge(R"({"fullSync":true,"b":{"x":5}})");
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(events,
              (std::vector<std::string>{"Modified:b", "Deleted:a", "Deleted:c_1", "Finish:"}));
    EXPECT_EQ(data.lastChange, changed);  // the server clock did not move
}

TEST_F(DatasetMergeTest, FullSyncKeepsASectionMergedUnderItsIdOrType)
{
    Merge(R"({"chapter_12":{"stars":1},"perk_speed":{"lvl":1}})");
    events.clear();
    std::vector<Dataset::DataChange> changes;
    // Neither 12 nor perk is a full name: the first finds chapter_12 by its id, the second
    // perk_speed by its type. Full sync must count both as named, or it would delete the sections
    // it has just merged.
    Merge(R"({"fullSync":1,"12":{"season_pass_bonus_unlocked_at":3,"stars":2},"perk":{"lvl":4}})",
          &changes);
    EXPECT_EQ(Names(), (std::vector<std::string>{"chapter_12", "perk_speed"}));
    // The change records name the sections as the reply did, beside keys of any length.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].key(), "season_pass_bonus_unlocked_at");
    EXPECT_EQ(changes[0].sect(), "12");
    EXPECT_EQ(changes[1].key(), "stars");
    EXPECT_EQ(changes[1].sect(), "12");
    // sect() repeats the name used in the reply, while the section behind the record keeps its
    // full name.
    EXPECT_EQ(changes[1].ds->name, "chapter_12");
    EXPECT_EQ(changes[2].sect(), "perk");
    // The search compares with the name from the reply, so perk finds the record and perk_speed
    // does not.
    EXPECT_EQ(Dataset::FindChange("perk", "lvl", changes), &changes[2]);
    EXPECT_EQ(Dataset::FindChange("perk_speed", "lvl", changes), nullptr);
    std::int64_t stars = 0;
    EXPECT_TRUE(data.GetSection("chapter_12")->Get("stars", stars));
    EXPECT_EQ(stars, 2);
    EXPECT_EQ(events,
              (std::vector<std::string>{"Modified:chapter_12", "Modified:perk_speed", "Finish:"}));
}

// A change record keeps its key and the section name as the reply gave it through copies,
// assignments and moves, for keys on both sides of the length held in place.
TEST(DatasetChange, KeyAndSectionSurviveCopiesOfEveryKeyLength)
{
    struct Case
    {
        std::string key;
        std::optional<std::string> sectAsGiven;
    };
    // The lengths 16 and 17 are neighbours, and 29 is well beyond both. The empty key is paired
    // with a section name to show that the two parts are told apart even when one has no
    // characters.
    const std::vector<Case> cases = {
        {"stars", std::nullopt},
        {"", "12"},
        {"stars", "12"},
        {"exactly_16_chars", std::nullopt},
        {"exactly_16_chars", "chapter"},
        {"seventeen_chars_k", std::nullopt},
        {"season_pass_bonus_unlocked_at", "12"},
    };
    const auto owner = std::make_shared<Kv4::DataSection>("chapter_12", nullptr);
    for (const Case& c : cases)
    {
        // A record made without a section name answers with the name of its section, here
        // chapter_12.
        const std::string expectSect = c.sectAsGiven.value_or("chapter_12");
        Dataset::DataChange copied;
        // Starts out with a long key and a section name of its own, so the assignment below has to
        // replace both, also when the new key is shorter or brings no section name.
        Dataset::DataChange assigned("an_earlier_and_much_longer_key", nullptr, {}, "x");
        Dataset::DataChange moved;
        {
            // key and sect live only inside this block and are overwritten with # before it ends.
            // A record that merely pointed at them would show the wrong characters here or in the
            // checks after the block.
            std::string key = c.key;
            std::string sect = c.sectAsGiven.value_or("");
            // An absent name and an empty one are different arguments, so the view is made only
            // when the case gives a name.
            const std::optional<std::string_view> given =
                c.sectAsGiven ? std::optional<std::string_view>(sect) : std::nullopt;
            Dataset::DataChange made(key, owner, std::string("old"), given);
            key.assign(key.size(), '#');  // the record holds its own copies
            sect.assign(sect.size(), '#');
            EXPECT_EQ(made.key(), c.key);
            EXPECT_EQ(made.sect(), expectSect) << c.key;
            Dataset::DataChange copy = made;
            copied = copy;
            assigned = made;
            moved = std::move(copy);
        }
        // Checked outside the block, when the source strings and the records made and copy are
        // gone.
        for (const Dataset::DataChange* r : {&copied, &assigned, &moved})
        {
            EXPECT_EQ(r->key(), c.key);
            EXPECT_EQ(r->sect(), expectSect) << c.key;
            EXPECT_EQ(std::get<std::string>(r->oldv), "old");
            EXPECT_EQ(r->ds, owner);
        }
    }
}

TEST_F(DatasetMergeTest, RepeatedSectionsAndEmptyReplies)
{
    // A section named twice in one reply is merged twice: Added comes once, Modified for both, and
    // Finish once at the end.
    Merge(R"({"p":{"a":1},"p":{"a":2}})");
    EXPECT_EQ(events, (std::vector<std::string>{"Added:p", "Modified:p", "Modified:p", "Finish:"}));
    events.clear();
    const std::int64_t changed = data.lastChange;
    Kv4::TimeHelper::SetServerTime(1760000005000, 0);
    // These entries are plain values of the dataset and not sections. No event is raised, not even
    // Finish, and lastChange stays; lastSync still moves to the new server time.
    Merge(R"({"created":17,"reset":18,"dev":1,"x":5})");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(data.lastChange, changed);
    EXPECT_EQ(data.lastSync, Kv4::TimeHelper::now());
    EXPECT_EQ(data.createOrResetTime(), 18);
    EXPECT_TRUE(data.dev);

    // A key named twice in one section keeps its last value, whatever the kinds.
    struct Twice
    {
        const char* cells;
        const char* text;  // the cell read as a list of texts, or as a text
    };
    // The last case differs from the others: true is a bare word, which leaves the cell alone, so
    // the earlier [4] is what remains.
    const Twice twice[] = {
        {R"("k":[1],"k":[2])", "2"},
        {R"("k":[1],"k":"s")", "s"},
        {R"("k":"s","k":[3])", "3"},
        {R"("k":[4],"k":true)", "4"},
    };
    for (const Twice& t : twice)
    {
        Dataset d;
        d.SyncReply(Payload(std::string(R"({"q":{)") + t.cells + "}}").List(), nullptr, nullptr);
        const Kv4::DataSection& q = *d.GetSection("q");
        std::vector<std::string> list;
        std::string text;
        // A cell that cannot be read as a list is read as text instead, which lets one table cover
        // both kinds.
        if (q.Get("k", list))
        {
            ASSERT_EQ(list.size(), 1u) << t.cells;
            text = list[0];
        }
        else
        {
            q.Get("k", text);
        }
        EXPECT_EQ(text, t.text) << t.cells;
    }
}

TEST_F(DatasetMergeTest, ValueKindsFollowTheReplyAndBareWordsLeaveTheCell)
{
    std::vector<Dataset::DataChange> changes;
    Merge(R"({"p":{"i":1,"f":1.5,"s":"t","l":[1],"m":{"a":1},"w":true}})", &changes);
    // The reference is used again after the second merge, which updates the existing section in
    // place.
    const Kv4::DataSection& p = *data.GetSection("p");
    EXPECT_EQ(p.Get("i")->type, Kv4::DataType::Int);
    EXPECT_EQ(p.Get("f")->type, Kv4::DataType::Float);
    EXPECT_EQ(p.Get("s")->type, Kv4::DataType::Str);
    EXPECT_EQ(p.Get("l")->type, Kv4::DataType::List);
    EXPECT_EQ(p.Get("m")->type, Kv4::DataType::Dictionary);
    // The bare word true creates no cell, although it accounts for the sixth change record.
    EXPECT_TRUE(p.IsEmpty("w"));
    EXPECT_EQ(changes.size(), 6u) << "a bare word still yields a change record";
    EXPECT_NE(Dataset::FindChange("p", "w", changes), nullptr);
    EXPECT_EQ(Dataset::FindChange("p", "zz", changes), nullptr);

    // A local change not yet sent is overwritten but still goes out.
    data.GetSection("p")->Set("i", std::int64_t{7});
    Merge(R"({"p":{"i":2}})");
    EXPECT_EQ(p.Get("i")->l(), 2);
    EXPECT_TRUE(p.Get("i")->modified);
}

// A re-sync that brings a list cell's very value keeps the block the cell holds; any
// difference, however deep or small, replaces it with the new value.
TEST_F(DatasetMergeTest, ResyncKeepsAnEqualListAndReplacesADifferentOne)
{
    struct Case
    {
        const char* before;
        const char* after;
        bool kept;
    };
    // The comparison is strict. [1] and [1.0] differ in kind, 0.0 and -0.0 in sign, and the bare
    // word a is not the text "a"; in each of these the new value must win.
    const Case cases[] = {
        {"[1,2]", "[1,2]", true},        {R"({"k":[1,"a"]})", R"({"k":[1,"a"]})", true},
        {"[1,2]", "[1,3]", false},       {"[1,2]", "[1,2,3]", false},
        {"[1]", "[1.0]", false},         {"[0.0]", "[-0.0]", false},
        {R"(["a"])", R"(["b"])", false}, {R"(["a"])", R"(["ab"])", false},
        {"[[1]]", "[[2]]", false},       {R"({"k":1})", R"({"j":1})", false},
        {"[a]", R"(["a"])", false},
    };
    for (const Case& c : cases)
    {
        Dataset d;
        d.SyncReply(Payload(std::string(R"({"p":{"l":)") + c.before + "}}").List(), nullptr,
                    nullptr);
        // Looks the cell up afresh on each call, because the second sync may have put another list
        // into it.
        const auto held = [&]
        {
            return std::get<std::shared_ptr<Kv4::DataValue::NodeList>>(
                       d.GetSection("p")->Get("l")->value)
                ->List();
        };
        // The address of the first node stands for the block: if it is the same after the second
        // sync, the list was kept.
        const Kv4::ParseNode* first = held().data();
        const std::string after = std::string(R"({"p":{"l":)") + c.after + "}}";
        d.SyncReply(Payload(after).List(), nullptr, nullptr);
        const Kv4::ParseTree expected = Payload(after);
        // Keys and values alternate in a node list, so index 1 is the value of p and index 1
        // inside that is the value of l. The contents must match the new reply whether or not the
        // block was kept.
        EXPECT_TRUE(Kv4::ParseNode::Same(held(), expected[1].Children()[1].Children()))
            << c.before << " -> " << c.after;
        EXPECT_EQ(held().data() == first, c.kept) << c.before << " -> " << c.after;
    }
}

// A re-sync writes over the cells it already has; a value someone else still holds (a clone,
// an earlier change record) keeps what it held, and cells in any order find their own key.
TEST_F(DatasetMergeTest, ResyncNeverChangesAValueHeldElsewhere)
{
    Merge(R"({"p":{"b":"x","l":[1,2],"m":{"k":1},"z":5}})");
    Kv4::DataSection& p = *data.GetSection("p");
    // A clone shares the list with the cell, so the merges below must give the cell another list
    // and leave [1,2] as it is.
    const Kv4::DataValue heldList = p.Get("l")->Clone();
    std::vector<Dataset::DataChange> changes;
    // The keys come in another order than in the first reply, and a is new between them. A merge
    // that paired cells by position would write values under the wrong keys.
    Merge(R"({"p":{"z":6,"m":{"k":2},"l":[3],"a":1,"b":"y"}})", &changes);
    Merge(R"({"p":{"l":[4,5,6],"b":"w"}})");

    // Collects just the whole numbers of a node list, reading the stored value directly without
    // the conversions of Get.
    const auto ints = [](const Kv4::DataValue::Box& box)
    {
        std::vector<std::int32_t> out;
        for (const Kv4::ParseNode& n : *std::get<std::shared_ptr<Kv4::DataValue::NodeList>>(box))
        {
            if (n.token == Kv4::ParseToken::Int)
            {
                out.push_back(static_cast<std::int32_t>(n.Int()));
            }
        }
        return out;
    };
    EXPECT_EQ(ints(heldList.value), (std::vector<std::int32_t>{1, 2}));
    const Dataset::DataChange* l = Dataset::FindChange("p", "l", changes);
    ASSERT_NE(l, nullptr);
    // The record belongs to the second merge and must still tell of [1,2] becoming [3], although
    // the third has since brought [4,5,6].
    EXPECT_EQ(ints(l->oldv), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(ints(l->newv), (std::vector<std::int32_t>{3}));
    const Dataset::DataChange* b = Dataset::FindChange("p", "b", changes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::get<std::string>(b->oldv), "x");
    EXPECT_EQ(std::get<std::string>(b->newv), "y");

    std::vector<std::int32_t> now;
    EXPECT_TRUE(p.Get("l", now));
    EXPECT_EQ(now, (std::vector<std::int32_t>{4, 5, 6}));
    std::string text;
    EXPECT_TRUE(p.Get("b", text));
    EXPECT_EQ(text, "w");
    std::int64_t z = 0;
    std::int64_t a = 0;
    EXPECT_TRUE(p.Get("z", z));
    EXPECT_TRUE(p.Get("a", a));
    EXPECT_EQ(z, 6);
    EXPECT_EQ(a, 1);
    // The cells are a, b, l, m and z; a larger number would mean that a key was stored twice.
    EXPECT_EQ(p.values.size(), 5u);
    EXPECT_EQ(p.Get("m")->type, Kv4::DataType::Dictionary);
    // The last merge named only the list; the object beside it still reads as before.
    std::map<std::string, std::int64_t> m;
    EXPECT_TRUE(p.Get("m", m));
    EXPECT_EQ(m, (std::map<std::string, std::int64_t>{{"k", 2}}));
}

TEST_F(DatasetMergeTest, LookupsGoByFullNameThenIdThenType)
{
    for (const char* name : {"chapter_12", "chapter_13", "12"})
    {
        ASSERT_NE(data.CreateSection(name), nullptr);
    }
    // The section called 12 wins over chapter_12, whose id is also 12, because full names are
    // tried first.
    EXPECT_EQ(data.GetSection("12")->name, "12");
    EXPECT_EQ(data.GetSection("13")->name, "chapter_13");
    // Several sections share this type, and the one made first answers for it.
    EXPECT_EQ(data.GetSection("chapter")->name, "chapter_12");
    EXPECT_EQ(data.GetSection("nothing"), nullptr);
    // A name already in use yields null and an error in the log, and the existing section stays.
    EXPECT_EQ(data.CreateSection("chapter_12"), nullptr);
    EXPECT_TRUE(console.ContainsError("section already exists: chapter_12"));
    std::vector<std::string> chapters;
    data.EnumSections(std::string("chapter"),
                      [&](Kv4::DataSection& s) { chapters.push_back(s.name); });
    EXPECT_EQ(chapters, (std::vector<std::string>{"chapter_12", "chapter_13"}));

    // Removals hand the id or type to the next section made with it, and a removal from the
    // middle keeps the first.
    ASSERT_NE(data.CreateSection("chapter_14"), nullptr);
    // Shares the id 13 with chapter_13 and gives way to it until that section is removed.
    ASSERT_NE(data.CreateSection("mission_13"), nullptr);
    Merge(R"({"chapter_12":{"$delete":1},"chapter_13":{"x":1}})");
    EXPECT_EQ(data.GetSection("chapter")->name, "chapter_13");
    Merge(R"({"chapter_14":{"$delete":1}})");
    EXPECT_EQ(data.GetSection("chapter")->name, "chapter_13");
    Merge(R"({"chapter_13":{"$delete":1}})");
    EXPECT_EQ(data.GetSection("chapter"), nullptr);
    // With chapter_13 gone, its id leads to mission_13.
    EXPECT_EQ(data.GetSection("13")->name, "mission_13");
    EXPECT_EQ(Names(), (std::vector<std::string>{"12", "mission_13"}));
}

TEST_F(DatasetMergeTest, SubscribeReplaysToTheNewListenerAlone)
{
    Merge(R"({"a":{},"b":{}})");
    events.clear();
    std::vector<std::string> replay;
    // The listener is called before Subscribe returns. It hears Added and Modified for each
    // section present and then one Finish, as if a reply had just brought them, so it needs no
    // separate code for sections that were there earlier.
    data.Subscribe(
        [&](SectionChange c, Kv4::DataSection* s)
        {
            static const char* names[] = {"Added", "Deleted", "Modified", "Finish"};
            replay.push_back(std::string(names[static_cast<int>(c)]) + ":" + (s ? s->name : ""));
        });
    EXPECT_EQ(replay, (std::vector<std::string>{"Added:a", "Modified:a", "Added:b", "Modified:b",
                                                "Finish:"}));
    EXPECT_TRUE(events.empty());
}

TEST_F(DatasetMergeTest, FailingListenerIsLoggedAndTheMergeGoesOn)
{
    // Throws on every call, Finish included. The fixture's listener must still receive the closing
    // event, and both sections must be merged.
    data.AddOnSectionChange([](SectionChange, Kv4::DataSection*)
                            { throw std::runtime_error("listener broke"); });
    Merge(R"({"a":{"x":1},"b":{"x":2}})");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(events.back(), "Finish:");
}

TEST_F(DatasetMergeTest, SyncWithoutAnIdOrPermissionAnswersAtOnce)
{
    data.allowNew = false;
    bool called = false;
    // With creation forbidden and no id there is nothing to ask the server for. The callback runs
    // before Sync returns, with no error and empty results, and no command is queued.
    data.Sync([&](const std::string& error, const Dataset::ResultMap& result,
                  const std::vector<Dataset::DataChange>& changes)
              { called = error.empty() && result.empty() && changes.empty(); });
    EXPECT_TRUE(called);
    EXPECT_EQ(data.queuedCommands(), 0u);
    data.allowNew = true;
    data.Sync();
    EXPECT_EQ(data.queuedCommands(), 1u);
}

TEST_F(DatasetMergeTest, SyncCounterAndAssistId)
{
    data.PauseSyncing();
    data.ResumeSyncing();
    EXPECT_FALSE(console.ContainsError("negative sync counter"));
    // One resume more than there were pauses is logged, and the counter stays at 0 instead of
    // falling to -1.
    data.ResumeSyncing();
    EXPECT_TRUE(console.ContainsError("Dataset: negative sync counter"));
    EXPECT_EQ(data.pauseCounter, 0);

    Dataset::userUniqueId = "u1";
    Dataset::userToken = "abcdef";
    // The assist id shows the user's id and the first three characters of the token. A token of
    // two characters is too short for that, so a fixed text takes its place.
    EXPECT_EQ(Dataset::userAssistId(), "u1:abc");
    Dataset::userToken = "ab";
    EXPECT_EQ(Dataset::userAssistId(), "u1:Unknown token");
    // Both are static and would otherwise carry over into later tests.
    Dataset::userUniqueId.clear();
    Dataset::userToken.clear();
}

}  // namespace
