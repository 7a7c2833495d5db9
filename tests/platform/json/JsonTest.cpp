/*
 * Checks a JSON parser, its value type and its writer. Parse gives a result that tests false when
 * the text is refused, and can take limits and a string for the error. Objects keep the place of a
 * key's first appearance and the value of its last, whether they are parsed, filled through Set or
 * written from raw members. The writer is compared with nlohmann::ordered_json on fixed tables and
 * on random input with fixed seeds, so a failing run can be repeated.
 */
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

TEST(Json, ParseAndSerializeKeepMemberOrder)
{
    // The keys are not in alphabetical order, so a store that sorted them would fail the
    // comparison with the input text.
    const std::string text = R"({"z":1,"a":[true,null,"x"],"m":{"k":-2.5}})";
    const auto v = Json::Parse(text);
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->IsObject());
    EXPECT_EQ(v->members()[0].key, "z");
    EXPECT_EQ(v->members()[2].key, "m");
    EXPECT_EQ(Json::Serialize(*v), text);
    EXPECT_EQ(*v->Find("m")->Find("k")->GetDouble(), -2.5);
    EXPECT_EQ(v->Find("missing"), nullptr);
}

TEST(Json, SetReplacesAnExistingMember)
{
    Json::Value v;
    v.Set("a", 1);
    v.Set("b", "two");
    // Replacing keeps the member's place: a stays in front of b with its new value.
    v.Set("a", 3);
    EXPECT_EQ(Json::Serialize(v), R"({"a":3,"b":"two"})");
}

TEST(Json, StringsAreEscapedAndUnicodeSurvives)
{
    Json::Value v;
    v.Set("t", "quote\" back\\ nl\n \xc3\xa9");
    const std::string text = Json::Serialize(v);
    const auto back = Json::Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->Find("t")->GetString(), "quote\" back\\ nl\n \xc3\xa9");
}

TEST(Json, RejectsMalformedOversizedAndTooDeepTexts)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Texts containing NUL are given with their length, because a string built from the pointer
    // alone would end at the NUL. "123" would then be valid and the case would test nothing.
    const Case cases[] = {
        {"not json", "hello"},
        {"trailing content", R"({"a":1}x)"},
        {"unclosed", R"({"a":[1,2)"},
        {"invalid utf-8", "{\"a\":\"\xff\xfe\"}"},
        {"too deep", std::string(100, '[') + std::string(100, ']')},
        {"too long", "\"" + std::string(2000, 'a') + "\""},
        {"empty", ""},
        {"number then NUL", std::string("123\0", 4)},
        {"NUL between texts", std::string("[1]\0[2]", 7)},
        {"NUL inside a string", std::string("[\"a\0b\"]", 7)},
    };
    Json::ParseLimits limits;
    // The too-long text has 2002 bytes and exceeds this limit. The too-deep one has only 200, so
    // it is the depth that gets it refused.
    limits.maxBytes = 1000;
    limits.maxDepth = 64;
    for (const Case& c : cases)
    {
        // A new string for each case, so a message from an earlier one cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(Json::Parse(c.text, limits, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Exactly at the depth limit is still accepted.
    EXPECT_TRUE(Json::Parse(std::string(64, '[') + std::string(64, ']'), limits));
}

TEST(Json, NumericReadsAreChecked)
{
    const auto v = Json::Parse(
        R"([1, -7, 2147483648, 3.0, 3.5, 1e300, 18446744073709551615, "4", true, -9223372036854775808])");
    ASSERT_TRUE(v);
    const Json::Array& a = v->items();
    EXPECT_EQ(a[0].GetInt32(), 1);
    EXPECT_EQ(a[1].GetInt32(), -7);
    // One more than the largest int32, so the narrow read gives nothing while the 64-bit read
    // succeeds.
    EXPECT_EQ(a[2].GetInt32(), std::nullopt);
    EXPECT_EQ(a[2].GetInt64(), 2147483648LL);
    // A double with a whole value may be read as an integer; 3.5 may not, as that would lose the
    // fraction.
    EXPECT_EQ(a[3].GetInt32(), 3);
    EXPECT_EQ(a[4].GetInt64(), std::nullopt);
    EXPECT_EQ(a[4].GetDouble(), 3.5);
    EXPECT_EQ(a[5].GetInt64(), std::nullopt);
    // This is 2^64 - 1, too large for a signed 64-bit integer; the read gives nothing instead of
    // wrapping round.
    EXPECT_EQ(a[6].GetInt64(), std::nullopt);
    // Strings and booleans are not converted to numbers.
    EXPECT_EQ(a[7].GetInt64(), std::nullopt);
    EXPECT_EQ(a[8].GetInt64(), std::nullopt);
    EXPECT_EQ(a[8].GetBool(), true);
    // The lowest value has no positive counterpart, so code that read the digits first and negated
    // afterwards would overflow.
    EXPECT_EQ(a[9].GetInt64(), std::numeric_limits<std::int64_t>::min());
}

TEST(Json, NonFiniteDoublesSerializeAsNull)
{
    Json::Value v = Json::Value::MakeArray();
    // JSON has no way to write infinity, so null takes its place and the text stays valid.
    v.Append(std::numeric_limits<double>::infinity());
    v.Append(0.1);
    EXPECT_EQ(Json::Serialize(v), "[null,0.1]");
}

// Plain texts (ASCII strings, short integers, literals) take a quicker road than the rest; at
// the border between the two every text must still read as the general JSON rules say.
TEST(Json, PlainAndGeneralTextsReadAlike)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* serialized;  // null: refused
    };
    // Numbers are the finest border: -0 becomes an integer and loses its sign, -0.0 stays a double
    // and keeps it, and 2e2 is written as 200.0. For a repeated name the later value takes the
    // first one's place, here a before b.
    const Case cases[] = {
        {"request shape", R"({"id":"kv4ip","index":12,"payload":{"ip":"10.1.2.3"}})",
         R"({"id":"kv4ip","index":12,"payload":{"ip":"10.1.2.3"}})"},
        {"spaces everywhere", " { \"a\" :\t[ true , false , null ] ,\r\n\"b\" : { } , \"c\":[] } ",
         R"({"a":[true,false,null],"b":{},"c":[]})"},
        {"a later member of the same name wins in place", R"({"a":1,"b":2,"a":{"x":3}})",
         R"({"a":{"x":3},"b":2})"},
        {"minus zero is the integer zero", "[-0,0]", "[0,0]"},
        {"18 and 19 digits", "[999999999999999999,-9223372036854775807]",
         "[999999999999999999,-9223372036854775807]"},
        {"fraction and exponent", "[1.5,2e2,-0.0]", "[1.5,200.0,-0.0]"},
        {"escapes", R"(["a\"b","\u0041\/","\u00e9"])", "[\"a\\\"b\",\"A/\",\"\xc3\xa9\"]"},
        {"UTF-8 text", "[\"caf\xc3\xa9\"]", "[\"caf\xc3\xa9\"]"},
        {"DEL is text", "[\"\x7f\"]", "[\"\x7f\"]"},
        {"leading zero", "[01]", nullptr},
        {"trailing comma in an array", "[1,]", nullptr},
        {"trailing comma in an object", R"({"a":1,})", nullptr},
        {"key without a string", "{a:1}", nullptr},
        {"raw tab in a string", "[\"a\tb\"]", nullptr},
        {"a literal's tail", "[truex]", nullptr},
        {"a cut literal", "[nul", nullptr},
        {"a lone minus", "[-]", nullptr},
        {"a cut string", "[\"abc", nullptr},
        {"two roots", "1 2", nullptr},
        {"missing colon", R"({"a" 1})", nullptr},
    };
    for (const Case& c : cases)
    {
        const auto v = Json::Parse(c.text);
        if (c.serialized == nullptr)
        {
            EXPECT_FALSE(v) << c.name;
            continue;
        }
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(Json::Serialize(*v), c.serialized) << c.name;
    }
    const auto minusZero = Json::Parse("-0");
    ASSERT_TRUE(minusZero);
    // The type is checked directly because -0 must be read as an integer, not as a negative
    // double.
    EXPECT_EQ(minusZero->type(), Json::Type::Int);
}

namespace
{
// An indent of -1 gives the compact form, and false leaves non-ASCII text unescaped. The replace
// handler is needed because the default one throws on malformed UTF-8, which the tests below feed
// in on purpose.
std::string NlohmannDump(const nlohmann::ordered_json& j)
{
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

// The writer must give nlohmann's compact text exactly: stored cells and replies written
// before are compared and cached as text.
TEST(Json, SerializeWritesWhatNlohmannWrites)
{
    // Covers both zeros, the switch between plain and exponent notation, the smallest and largest
    // doubles, and 9007199254740993, which no double can hold exactly.
    const double doubles[] = {0.0, -0.0, 0.1, -2.5, 1.0, 100.0, 1e15, 1e16, 1e17, 1e21, 1e-4, 1e-5,
                              2.5e-7, 0.30000000000000004, 123456789.123, 5e-324,
                              std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                              9007199254740993.0, 1.7976931348623157e308 / 3};
    for (const double d : doubles)
    {
        EXPECT_EQ(Json::Serialize(Json::Value(d)), NlohmannDump(d)) << d;
    }
    // Random bit patterns reach the exponents and digit counts a table does not.
    std::mt19937_64 bits(7);
    for (int i = 0; i < 20000; ++i)
    {
        const std::uint64_t b = bits();
        double d = 0;
        // Copying the bytes reinterprets the pattern without breaking the aliasing rules.
        std::memcpy(&d, &b, sizeof d);
        // Infinities and NaN are skipped, leaving only values that have a number text.
        if (std::isfinite(d))
        {
            // The bit pattern is printed on failure since it identifies the double exactly.
            ASSERT_EQ(Json::Serialize(Json::Value(d)), NlohmannDump(d)) << b;
        }
    }

    // Well-formed text stands beside sequences that are cut, overlong or out of range; for those
    // the writer must put in the same replacements as nlohmann.
    const std::string strings[] = {
        "",
        "plain",
        "quote\" back\\ slash/",
        "\b\f\n\r\t",
        std::string("nul\0inside", 10),
        "\x01\x1f\x7f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xed\x9f\xbf",
        "stray \x80 continuation",
        "cut at the end \xe2\x82",
        "cut in the middle \xe2\x82x",
        "overlong \xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf",
        "surrogate \xed\xa0\x80",
        "past U+10FFFF \xf4\x90\x80\x80 \xf5\x80\x80\x80",
        "\xff\xfe",
        "\xc3",
    };
    for (const std::string& s : strings)
    {
        EXPECT_EQ(Json::Serialize(Json::Value(s)), NlohmannDump(s)) << s;
    }
    // Random bytes, mostly high ones, for the borders of what is well-formed UTF-8.
    std::mt19937 bytes(11);
    for (int i = 0; i < 20000; ++i)
    {
        // Lengths of 0 to 5 leave room for a full four-byte sequence with a neighbour, as well as
        // for cut ones.
        std::string s(bytes() % 6, '\0');
        for (char& c : s)
        {
            // About one byte in three is ASCII, so sequences are often broken off by ordinary
            // text.
            c = static_cast<char>(bytes() % 3 == 0 ? bytes() % 0x80 : 0x80 + bytes() % 0x80);
        }
        ASSERT_EQ(Json::Serialize(Json::Value(s)), NlohmannDump(s)) << i;
    }

    // Containers, member order, integers at their limits, and a key given twice, where the
    // first place keeps the last value.
    Json::Value tree = Json::Value::MakeObject();
    tree.Set("z", std::numeric_limits<std::int64_t>::min());
    tree.Set("a", Json::Value::MakeArray());
    // The object is built from a list of members, not through Set, so the repeated key is still
    // there when the writer gets it.
    tree.Set("m", Json::Object{{"k\n", Json::Value(std::numeric_limits<std::int64_t>::max())},
                               {"x", Json::Value(true)},
                               {"k\n", Json::Value(Json::Array{nullptr, false, 0.5, "s"})}});
    tree.Set("e", Json::Value::MakeObject());
    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    expected["z"] = std::numeric_limits<std::int64_t>::min();
    expected["a"] = nlohmann::ordered_json::array();
    // Assigning through operator[] gives the reference the same rule: the key keeps its first
    // place and takes the value assigned last.
    expected["m"]["k\n"] = std::numeric_limits<std::int64_t>::max();
    expected["m"]["x"] = true;
    expected["m"]["k\n"] = nlohmann::ordered_json::array({nullptr, false, 0.5, "s"});
    expected["e"] = nlohmann::ordered_json::object();
    EXPECT_EQ(Json::Serialize(tree), NlohmannDump(expected));

    // A large object with a repeated key, past the size where keys are compared pairwise.
    Json::Object many;
    nlohmann::ordered_json manyExpected = nlohmann::ordered_json::object();
    for (int i = 0; i < 40; ++i)
    {
        // Forty entries over thirty names: k0 to k9 come twice and must end with the values 30 to
        // 39 in their first places.
        const std::string key = "k" + std::to_string(i % 30);
        many.push_back({key, Json::Value(i)});
        manyExpected[key] = i;
    }
    EXPECT_EQ(Json::Serialize(Json::Value(many)), NlohmannDump(manyExpected));
}
