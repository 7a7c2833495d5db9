/*
 * Exercises the node trees built by Parse::Tree: walking them, reading values with defaults,
 * comparing them, and keeping parts after the source is gone. A list's children are stored flat,
 * with commas as nodes of their own but no node for a colon, so direct indexing must step over the
 * commas while the Iterate functions count elements only. The copying cases destroy the tree and
 * overwrite its text before reading, so that a copy still pointing into either would show.
 */
#include "foundation/ParseNode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/Parse.h"
#include "support/ConsoleRecorder.h"

using Kv4::Parse;
using Kv4::ParseNode;
using Kv4::ParseToken;

TEST(ParseNode, IterateNameValuesPairsEachNameWithTheNextNode)
{
    const auto tree = Parse::Tree(R"({"a":1,"b":"x","c":[2],"d":})");
    std::vector<std::pair<std::string, ParseToken>> seen;
    ParseNode::IterateNameValues(tree[0].Children(), [&](std::string_view name, const ParseNode& v)
                                 { seen.emplace_back(std::string(name), v.token); });
    // "d" has no value after it, so it is left out instead of being paired with something else.
    const std::vector<std::pair<std::string, ParseToken>> expected = {
        {"a", ParseToken::Int}, {"b", ParseToken::Str}, {"c", ParseToken::Bracket}};
    EXPECT_EQ(seen, expected);
}

TEST(ParseNode, IterateArrayCountsEveryElement)
{
    const auto tree = Parse::Tree(R"([1,"a",2,b,{"k":3},"c"])");
    const auto& list = tree[0].Children();
    std::vector<std::pair<int, std::int32_t>> ints;
    ParseNode::IterateIntArray(list, [&](int i, std::int32_t v) { ints.emplace_back(i, v); });
    // The index is the position among all elements, including those of other kinds, so the ints 1
    // and 2 are reported at 0 and 2.
    EXPECT_EQ(ints, (std::vector<std::pair<int, std::int32_t>>{{0, 1}, {2, 2}}));
    std::vector<std::pair<int, std::string>> strs;
    ParseNode::IterateStringArray(
        list, [&](int i, std::string_view v) { strs.emplace_back(i, std::string(v)); });
    // The unquoted b at index 3 is not a quoted string and is passed over, though it still counts.
    EXPECT_EQ(strs, (std::vector<std::pair<int, std::string>>{{1, "a"}, {5, "c"}}));
    std::vector<int> objects;
    ParseNode::IterateObjectArray(list,
                                  [&](int i, const ParseNode::List& o)
                                  {
                                      objects.push_back(i);
                                      // The object's list holds just the name "k" and the value 3.
                                      EXPECT_EQ(o.size(), 2u);
                                  });
    EXPECT_EQ(objects, std::vector<int>{4});
}

TEST(ParseNode, IntArrayPassesOverValuesOutsideThirtyTwoBits)
{
    TestSupport::ConsoleRecorder console;
    const auto tree = Parse::Tree("[1,4294967296,-3]");
    std::vector<std::pair<int, std::int32_t>> ints;
    ParseNode::IterateIntArray(tree[0].Children(),
                               [&](int i, std::int32_t v) { ints.emplace_back(i, v); });
    // 4294967296 is 2^32 and does not fit. It is logged and skipped but keeps its index, so -3 is
    // still reported at 2.
    EXPECT_EQ(ints, (std::vector<std::pair<int, std::int32_t>>{{0, 1}, {2, -3}}));
    EXPECT_TRUE(console.ContainsError("out of range: 4294967296"));
}

TEST(ParseNode, AccessorsGiveDefaultsForOtherKinds)
{
    const ParseNode comma(ParseToken::Comma);
    EXPECT_EQ(comma.Text(), "");
    EXPECT_EQ(comma.Int(5), 5);
    EXPECT_EQ(comma.Float(1.5), 1.5);
    EXPECT_TRUE(comma.Children().empty());
    const ParseNode f(ParseToken::Float, 2.9);
    // Reading a float as an int drops the fraction: 2.9 gives 2, not 3.
    EXPECT_EQ(f.Int(), 2);
    const ParseNode i(ParseToken::Int, std::int64_t{7});
    EXPECT_EQ(i.Float(), 7.0);
}

// Values kept after their tree is gone: a copied list or node owns its text and children,
// and a part of a tree keeps the whole tree's storage.
TEST(ParseNode, CopiesAndPartsOutliveTheTreeTheyCameFrom)
{
    // Declared outside the block so that these three are read only after the tree has been
    // destroyed.
    Kv4::ParseTree copy;
    Kv4::ParseNodeCopy node;
    Kv4::ParseTree part;
    {
        std::string text = R"({"name":"caf\u00e9 \"x\"","list":[1,2.5,[true,"deep"]],"n":-7})";
        const Kv4::ParseTree tree = Parse::Tree(text);
        text.assign(text.size(), '#');  // the tree holds its own copy of the text
        copy = Kv4::ParseTree(tree[0].Children());
        node = tree[0];
        // Child 4 is the value of "list": name, text and comma take 0 to 2, and the name "list"
        // takes 3.
        part = tree.Part(tree[0].Children()[4].Children());
        EXPECT_TRUE(ParseNode::Same(copy, tree[0].Children()));
    }
    ASSERT_EQ(copy.size(), 8u);
    EXPECT_EQ(copy[1].Text(), "caf\xC3\xA9 \"x\"");
    EXPECT_EQ(copy[4].Children()[4].Children()[2].Text(), "deep");
    EXPECT_EQ(copy[7].Int(), -7);
    ASSERT_TRUE(node.IsList());
    EXPECT_TRUE(ParseNode::Same(node.Children(), copy));
    ASSERT_EQ(part.size(), 5u);
    EXPECT_EQ(part[2].Float(), 2.5);
    const Kv4::ParseNodeCopy again = node;  // a copy of a copy shares its storage
    // Equal data pointers show that the second copy did not duplicate the nodes.
    EXPECT_EQ(again.Children().data(), node.Children().data());
}

// Copied texts of every length class land whole and in their own bytes: each name and string
// of the copy reads back as written, its neighbours untouched.
TEST(ParseNode, CopiesTextsOfEveryLength)
{
    std::string text = "{";
    std::vector<std::string> words;
    for (std::size_t n = 0; n <= 20; ++n)
    {
        std::string word;
        for (std::size_t k = 0; k < n; ++k)
        {
            // Each word starts one letter later than the word before it, so bytes that spill into
            // a neighbouring text change what is read back.
            word += static_cast<char>('a' + (n + k) % 26);
        }
        words.push_back(word);
        // Every word is written twice, as a member name and as the only string in its list, so
        // both places are checked at each length from 0 to 20.
        text += (n > 0 ? ",\"" : "\"") + word + "\":[\"" + word + "\"]";
    }
    text += "}";
    Kv4::ParseTree copy;
    {
        const Kv4::ParseTree tree = Parse::Tree(text);
        copy = Kv4::ParseTree(tree[0].Children());
    }
    std::size_t at = 0;
    for (const std::string& word : words)
    {
        // Stops the test before indexing past the end if the copy came out short.
        ASSERT_LT(at + 1, copy.size());
        EXPECT_EQ(copy[at].Text(), word);
        ASSERT_EQ(copy[at + 1].Children().size(), 1u);
        EXPECT_EQ(copy[at + 1].Children()[0].Text(), word);
        at += 3;  // name, list and comma
    }
}

// Lists copied in batches through one arena share its blocks: every batch lands in its own
// room (texts of odd lengths leave the next batch's nodes to be aligned) and reads back whole
// once the tree it came from is gone, whichever block it fell into.
TEST(ParseTreeArena, BatchesReadBackWholeAfterTheirSourceIsGone)
{
    std::string text = "{";
    for (int k = 0; k < 60; ++k)
    {
        // String lengths run through 1, 4, 7 and so on up to 19 as k goes through its remainders
        // by 7, which varies where each copied text ends.
        text += (k > 0 ? ",\"k" : "\"k") + std::to_string(k) + "\":[" + std::to_string(k) + ",\"" +
                std::string(static_cast<std::size_t>(k % 7 * 3 + 1), 'a' + k % 26) +
                "\",{\"deep\":[" + std::to_string(-k) + ",2.5]}]";
    }
    text += "}";
    // Outlives the tree and the arena, so each copy must keep the storage it uses alive by itself.
    std::vector<std::shared_ptr<Kv4::ParseTree>> copies;
    {
        const Kv4::ParseTree tree = Parse::Tree(text);
        Kv4::ParseTreeArena arena;
        const Kv4::ParseList members = tree[0].Children();
        std::vector<Kv4::ParseList> batch;
        std::size_t size = 1;
        for (std::size_t at = 0; at < members.size(); ++at)
        {
            // Takes the member values only; names and commas are not lists.
            if (members[at].IsList())
            {
                batch.push_back(members[at].Children());
            }
            // The second condition flushes whatever is pending at the last member, so that no list
            // is left uncopied.
            if (batch.size() == size || at + 1 == members.size())
            {
                arena.CopyAll(batch, copies);
                batch.clear();
                // Batch sizes cycle through 1, 2, 3 and 4, so the 60 lists go through in six
                // rounds of ten.
                size = size % 4 + 1;
            }
        }
        text.assign(text.size(), '#');
    }
    ASSERT_EQ(copies.size(), 60u);
    for (std::size_t k = 0; k < copies.size(); ++k)
    {
        const Kv4::ParseTree& copy = *copies[k];
        // The number, the string and the object, with two commas between them.
        ASSERT_EQ(copy.size(), 5u) << k;
        EXPECT_EQ(copy[0].Int(), static_cast<std::int64_t>(k));
        EXPECT_EQ(copy[2].Text(), std::string(k % 7 * 3 + 1, static_cast<char>('a' + k % 26)));
        // Child 0 of the object is the name "deep" and child 1 is its list.
        const Kv4::ParseList deep = copy[4].Children()[1].Children();
        ASSERT_EQ(deep.size(), 3u) << k;
        EXPECT_EQ(deep[0].Int(), -static_cast<std::int64_t>(k));
        EXPECT_EQ(deep[2].Float(), 2.5);
    }
}

TEST(ParseNode, SameComparesKindsValuesAndDepth)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };
    // Spacing in the source does not matter, but the kind of node does: 1 differs from 1.0, a
    // quoted a from a bare one, and square brackets from round ones. 0.0 and -0.0 must differ as
    // well, although == calls them equal. A list that is only the beginning of a longer one is not
    // the same.
    const Case cases[] = {
        {R"([1,"a",{"k":[x]}])", R"([1, "a", {"k": [x]}])", true},
        {"[1]", "[2]", false},
        {"[1]", "[1.0]", false},
        {"[0.0]", "[-0.0]", false},
        {R"(["a"])", "[a]", false},
        {R"(["ab"])", R"(["ac"])", false},
        {"[[1]]", "[(1)]", false},
        {"[[1,2]]", "[[1]]", false},
        {"[]", "[]", true},
    };
    for (const Case& c : cases)
    {
        const auto a = Parse::Tree(c.a);
        const auto b = Parse::Tree(c.b);
        EXPECT_EQ(ParseNode::Same(a, b), c.same) << c.a << " vs " << c.b;
    }
}
