/*
 * Checks how a section of a dataset holds typed cells, converts them when they are read and writes
 * changed ones out as JSON. Most tests push a JSON text through the dataset's SyncReply, so the
 * cells stand as a server reply would leave them, and then call Set, Get or Save on the section. A
 * change mark spreads from the cell to its section and on to the dataset, and Save clears it on
 * the cell and the section. Two tests build a section with no dataset behind it.
 */
#include "services/DataSection.h"

#include <gtest/gtest.h>

#include "foundation/Json.h"
#include "services/Dataset.h"
#include "services/DatasetTestUtil.h"
#include "support/FreshWorld.h"

namespace
{
using Kv4::DataSection;
using Kv4::DataType;
using TestSupport::Payload;

class DataSectionTest : public TestSupport::FreshWorld
{
protected:
    // A section holding what a server reply put there.
    DataSection& FromServer(const std::string& sectionJson)
    {
        // The text becomes the single entry of a reply, so {"n":7} arrives as {"s_1":{"n":7}}. The
        // reference returned belongs to the fixture's dataset.
        dataset.SyncReply(Payload("{\"s_1\":" + sectionJson + "}").List(), nullptr, nullptr);
        return *dataset.GetSection("s_1");
    }
    Kv4::Dataset dataset;
};

TEST_F(DataSectionTest, NameSplitsAtTheFirstUnderscore)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> type;
        const char* id;
    } cases[] = {{"chapter_12_b", "chapter", "12_b"},
                 {"s_5_a", "s", "5_a"},
                 {"profile", std::nullopt, "profile"},
                 {"_x", "", "x"}};
    // A name without an underscore has no type, while a leading underscore gives a type that is
    // present but empty.
    for (const Case& c : cases)
    {
        DataSection s(c.name, nullptr);
        EXPECT_EQ(s.type, c.type) << c.name;
        EXPECT_EQ(s.id, c.id) << c.name;
    }
}

TEST_F(DataSectionTest, EqualNumbersAndTextsAreNotMarked)
{
    DataSection& s = FromServer(R"({"d":5.0,"i":5,"t":"x"})");
    // 5 equals the stored 5.0, so the cell keeps its Float kind; 5 + 1e-11 is near enough to 5 to
    // count as equal too.
    s.Set("d", std::int64_t{5});
    s.Set("i", 5 + 1e-11);
    s.Set("t", "x");
    EXPECT_FALSE(s.modified);
    EXPECT_FALSE(dataset.modified);
    EXPECT_EQ(s.Get("d")->type, DataType::Float);

    // A real difference replaces the kind as well as the value: the Int cell becomes Float.
    s.Set("i", 6.5);
    EXPECT_TRUE(s.Get("i")->modified);
    EXPECT_TRUE(s.modified);
    EXPECT_TRUE(dataset.modified);
    EXPECT_EQ(s.Get("i")->type, DataType::Float);
}

TEST_F(DataSectionTest, TextReadOfANumberDependsOnTheDefault)
{
    DataSection& s = FromServer(R"({"n":7,"l":[1],"t":"hi"})");
    std::optional<std::string> out;
    // The read succeeds because the cell exists, yet without a default the number is not turned
    // into text.
    EXPECT_TRUE(s.Get("n", out, std::nullopt));
    EXPECT_FALSE(out.has_value());
    EXPECT_TRUE(s.Get("n", out, std::string("0")));
    EXPECT_EQ(out, "7");
    EXPECT_FALSE(s.Get("l", out, std::string("d")));
    EXPECT_EQ(out, "d");
    EXPECT_FALSE(s.Get("missing", out, std::string("d")));
    EXPECT_TRUE(s.Get("t", out, std::nullopt));
    EXPECT_EQ(out, "hi");
    EXPECT_TRUE(s.values.find("missing") == s.values.end()) << "a read never creates a cell";
}

TEST_F(DataSectionTest, NumericReadsConvertAndCut)
{
    DataSection& s = FromServer(R"({"f":-2.7,"big":4294967296,"two":2,"txt":"5"})");
    std::int64_t l = 0;
    EXPECT_TRUE(s.Get("f", l, 9));
    // -2.7 is cut toward zero, not rounded down to -3.
    EXPECT_EQ(l, -2);
    std::int32_t i = 0;
    EXPECT_TRUE(s.Get("big", i, 9));
    EXPECT_EQ(i, 0);
    bool flag = true;
    EXPECT_TRUE(s.Get("big", flag, true));
    EXPECT_FALSE(flag) << "2^32 cut to 32 bits is 0";
    EXPECT_TRUE(s.Get("two", flag, false));
    EXPECT_TRUE(flag);
    double d = 0;
    EXPECT_TRUE(s.Get("two", d, 0.0));
    EXPECT_EQ(d, 2.0);
    // A single text cell is not parsed as a number, so the default 9 replaces the -2 left in l.
    EXPECT_FALSE(s.Get("txt", l, 9));
    EXPECT_EQ(l, 9);
}

TEST_F(DataSectionTest, NodeListMapReads)
{
    DataSection& s =
        FromServer(R"({"bad":{"a":1,"b"},"good":{"a":"12","b":3.9},"m":{"1":"x","2":7}})");
    std::map<std::string, std::int32_t> bad;
    // The key b has no value, which spoils the whole map: the well-formed a is not delivered
    // either.
    EXPECT_FALSE(s.Get("bad", bad));
    EXPECT_TRUE(bad.empty());
    EXPECT_TRUE(console.ContainsError("Invalid MAP: "));

    std::map<std::string, std::int32_t> good;
    // Inside a map the elements are converted, so the text "12" gives 12 and 3.9 is cut to 3.
    EXPECT_TRUE(s.Get("good", good));
    EXPECT_EQ(good, (std::map<std::string, std::int32_t>{{"a", 12}, {"b", 3}}));

    std::map<std::int32_t, std::string> byNumber;
    EXPECT_TRUE(s.Get("m", byNumber));
    EXPECT_EQ(byNumber, (std::map<std::int32_t, std::string>{{1, "x"}, {2, "7"}}));

    std::map<std::string, std::string> texts;
    EXPECT_TRUE(s.Get("m", texts));
    EXPECT_EQ(texts, (std::map<std::string, std::string>{{"1", "x"}, {"2", "7"}}));
    std::map<std::string, std::string> none;
    EXPECT_FALSE(s.Get("missing", none));
}

TEST_F(DataSectionTest, NodeListReadsAsLists)
{
    DataSection& s = FromServer(R"({"l":[1,"2",3.9,"x",[5]],"o":{"a":1}})");
    // Reading appends, so the 100 stays in front. "x" and [5] do not convert but still take a
    // place as 0, which keeps later positions aligned.
    std::vector<std::int32_t> ints{100};
    EXPECT_TRUE(s.Get("l", ints));
    EXPECT_EQ(ints, (std::vector<std::int32_t>{100, 1, 2, 3, 0, 0}));
    std::vector<std::string> texts;
    EXPECT_TRUE(s.Get("l", texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "3.9", "x", ""}));
    std::vector<std::int32_t> none;
    EXPECT_TRUE(s.Get("o", none)) << "an object is a node list too";
    EXPECT_FALSE(s.Get("missing", none));
}

TEST_F(DataSectionTest, SaveWritesOnlyModifiedCellsOnce)
{
    DataSection& s = FromServer(R"({"old":1})");
    s.Set("n", std::int64_t{3});
    Kv4::Json json;
    json.BeginObject();
    s.Save(json);
    json.EndObject();
    EXPECT_EQ(json.ToString(), R"({"n":3})");
    EXPECT_FALSE(s.modified);
    EXPECT_FALSE(s.Get("n")->modified);

    Kv4::Json again;
    again.BeginObject();
    s.Save(again);
    again.EndObject();
    EXPECT_EQ(again.ToString(), "{}");
}

TEST_F(DataSectionTest, ListsAreKeptByReference)
{
    DataSection s("x", nullptr);
    auto list = std::make_shared<Kv4::DataValue::IntList>();
    s.Set("l", list);
    auto names = std::make_shared<Kv4::DataValue::StrMap>();
    s.Set("m", names);
    // Both containers are filled after Set, and Save still sees the contents because the cells
    // share them.
    list->push_back(4);
    (*names)["k"] = "v\"q";
    Kv4::Json json;
    json.BeginObject();
    s.Save(json);
    json.EndObject();
    EXPECT_EQ(json.ToString(), R"({"l":[4],"m":{"k":"v\"q"}})");
    EXPECT_EQ(s.Get("l")->Clone().value, s.Get("l")->value) << "a clone shares the list";
}

TEST_F(DataSectionTest, ServerNodeListsSaveAsTheirScalars)
{
    DataSection& s = FromServer(R"({"l":[1,"a",[2]],"o":{"a":1}})");
    // Cells from a reply are not saved by themselves; setting the same value again with true makes
    // Save write them.
    s.Get("l")->Set(DataType::List, s.Get("l")->value, true);
    s.Get("o")->Set(DataType::Dictionary, s.Get("o")->value, true);
    Kv4::Json json;
    json.BeginObject();
    s.Save(json);
    json.EndObject();
    // The nested list keeps its place as null, and the object comes out empty.
    EXPECT_EQ(json.ToString(), R"({"l":[1,"a",null],"o":{}})");
}

}  // namespace
