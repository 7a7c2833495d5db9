/*
 * Checks the text that the Json writer produces, and that the parser in foundation/Parse.h reads
 * it back. A writer is filled by chained calls, places the commas itself, and gives the result
 * through ToString. Tables of cases cover numbers, values held in std::any, and escaping. The
 * round-trip tests pass the text to Parse::Tree or ParseDouble and compare the outcome with what
 * was written, so a change to the output must suit those readers too.
 */
#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/Parse.h"
#include "support/ConsoleRecorder.h"

using Kv4::Json;

TEST(Json, ObjectWithArrayPlacesCommasItself)
{
    Json j;
    j.BeginObject()
        .Name("a")
        .Value(1)
        .Name("b")
        .BeginArray()
        .Value(true)
        .Value(nullptr)
        .EndArray()
        .EndObject();
    // A null pointer is written as an empty string, unlike Null(), which writes the word null.
    EXPECT_EQ(j.ToString(), R"({"a":1,"b":[true,""]})");
}

TEST(Json, TopLevelValuesAreSeparatedAndClearStartsOver)
{
    Json j;
    // Values with no array around them still get commas, so the result is a fragment, not one JSON
    // document.
    j.Value(1).Value("x").Null();
    EXPECT_EQ(j.ToString(), R"(1,"x",null)");
    // Clear must also forget that values came before, or the next one would start with a comma.
    j.Clear();
    j.Value(false);
    EXPECT_EQ(j.ToString(), "false");
}

TEST(Json, NestedLevelsAndOtherWriterAndVerbatim)
{
    Json inner;
    inner.BeginObject().Name("k").Value(-7).EndObject();
    Json j;
    // The empty inner array counts as a value, so a comma follows it. Begin and End take the
    // bracket character itself, and Verbatim text goes in unquoted but is separated like other
    // values.
    j.BeginArray()
        .BeginArray()
        .EndArray()
        .Value(inner)
        .Verbatim("[1,2]")
        .Begin('(')
        .Value(2)
        .End(')')
        .EndArray();
    EXPECT_EQ(j.ToString(), R"([[],{"k":-7},[1,2],(2)])");
}

TEST(Json, NameIsEscapedLikeAValue)
{
    Json j;
    j.BeginObject().Name("plain_name").Value(1).Name("a\"b").Value(2).EndObject();
    EXPECT_EQ(j.ToString(), R"({"plain_name":1,"a\"b":2})");
    const auto tree = Kv4::Parse::Tree(j.ToString());
    ASSERT_EQ(tree.size(), 1u);
    const auto& members = tree[0].Children();
    // Two names and two values would be four, so the parser lists one entry more, and the second
    // name sits at index 3.
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[3].Text(), "a\"b");
}

TEST(Json, DoublesUseFifteenThenSeventeenDigits)
{
    TestSupport::ConsoleRecorder log;
    struct Case
    {
        double v;
        const char* text;
    };
    // Fifteen digits are enough if they read back to the same value, as for 0.1; a third needs
    // seventeen. Large values turn to exponent form at 1E+15, while the fifteen digits of
    // 123456789012345 are written out. Small ones turn between 0.0001 and 1E-05. The exponent has
    // a sign and at least two digits.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.33333333333333331"},
        {1e16, "1E+16"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {2.0, "2"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {1e-5, "1E-05"},
        {0.0001, "0.0001"},
        {1.5e-7, "1.5E-07"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {1e300, "1E+300"},
        {4.9406564584124654e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        // Not JSON numbers: written as 0, so the frame stays readable.
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
        {100.0, "100"},
        {1234.5678, "1234.5678"},
    };
    for (const auto& c : cases)
    {
        Json j;
        j.Value(c.v);
        EXPECT_EQ(j.ToString(), c.text) << c.text;
    }
    EXPECT_TRUE(log.ContainsError("NaN is not a JSON number"));
    EXPECT_TRUE(log.ContainsError("-Infinity is not a JSON number"));
}

TEST(Json, DoubleTextReadsBackToTheSameValue)
{
    // Includes values that fifteen digits cannot carry, such as 0.30000000000000004, and the
    // smallest and largest positive doubles. 9007199254740993 is 2^53 + 1, which no double can
    // hold, so the literal is already rounded before it is written.
    const double values[] = {0.1,
                             1.0 / 3.0,
                             2.0 / 3.0,
                             1e-300,
                             123.456,
                             9007199254740993.0,
                             0.30000000000000004,
                             5e-324,
                             1.7976931348623157e308};
    for (const double v : values)
    {
        Json j;
        j.Value(v);
        // Exponent forms are outside the tokenizer's grammar; tables read them as raw text.
        const std::string& text = j.ToString();
        double back = 0;
        if (text.find('E') != std::string::npos)
        {
            back = Kv4::ParseValue::ParseDouble(text);
        }
        else
        {
            const auto tree = Kv4::Parse::Tree(text);
            ASSERT_EQ(tree.size(), 1u) << text;
            back = tree[0].Float();
        }
        // Exact equality is intended: a double that is merely close would mean digits were lost.
        EXPECT_EQ(back, v) << j.ToString();
    }
}

TEST(Json, ValueObjectByType)
{
    struct Case
    {
        std::any v;
        const char* text;
    };
    // A float is widened to double, so 0.1f shows its own rounding error in seventeen digits. An
    // int16_t is not handled by type and gives null, just like an empty any.
    const Case cases[] = {
        {std::any(0.1f), "0.10000000149011612"}, {std::any(0.25), "0.25"},
        {std::any(std::int32_t{-3}), "-3"},      {std::any(std::int64_t{1} << 40), "1099511627776"},
        {std::any(std::int16_t{5}), "null"},     {std::any(true), "true"},
        {std::any(std::string("s")), R"("s")"},  {std::any(), "null"},
    };
    for (const auto& c : cases)
    {
        Json j;
        j.ValueObject(c.v);
        EXPECT_EQ(j.ToString(), c.text) << c.text;
    }
    Json j;
    j.ArrayValue({std::any(1), std::any(std::string("a")), std::any()});
    EXPECT_EQ(j.ToString(), R"([1,"a",null])");
}

TEST(Json, IntegersAtTheEdges)
{
    Json j;
    // The smallest int64_t has no positive counterpart, so negating it before printing would
    // overflow. The uint8_t must come out as a number, not as a character.
    j.Value(std::numeric_limits<std::int64_t>::min()).Value(std::uint8_t{255});
    EXPECT_EQ(j.ToString(), "-9223372036854775808,255");
}

TEST(Json, EscapePerUtf16CodeUnit)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\t\"\xE2\x82\xAC", "\\t\\\"\\u20ac"},
        {"\b\f\n\r\\", "\\b\\f\\n\\r\\\\"},
        {"\v", "\\u000b"},
        {"\x7F", "\\u007f"},
        {"\xC3\xA9", "\\u00e9"},
        {"a/b ~", "a/b ~"},
        {"\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
        {"\xFF", "\\ufffd"},
        {"x\xE2\x82", "x\\ufffd\\ufffd"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Json::Escape(c.in), c.out) << c.out;
    }
    // The length is passed because a string built from the bare literal would end at the zero
    // byte.
    EXPECT_EQ(Json::Escape(std::string("a\0b", 3)), "a\\u0000b");
}

// Plain text is skipped eight bytes at a time; a byte to escape anywhere in a word, or two
// in one word, must still be found at its own place.
TEST(Json, ByteToEscapeIsFoundAtAnyOffset)
{
    struct Stop
    {
        std::string in;
        std::string out;
    };
    const Stop stops[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\x01", "\\u0001"},
                          {"\x7F", "\\u007f"}, {"\xC3\xA9", "\\u00e9"}};
    for (const Stop& stop : stops)
    {
        // Offsets 0 to 19 cover each place in an eight-byte word, over two whole words and part of
        // a third.
        for (std::size_t at = 0; at < 20; ++at)
        {
            const std::string head(at, 'a');
            const std::string tail(20 - at, 'z');
            EXPECT_EQ(Json::Escape(head + stop.in + tail), head + stop.out + tail)
                << stop.out << " at " << at;
            // With a one-byte stop at offset 0, the two lie at 0 and 2 in the same word; at offset
            // 7 they lie at 7 and 9, on both sides of a word boundary.
            EXPECT_EQ(Json::Escape(head + stop.in + "b" + stop.in + tail),
                      head + stop.out + "b" + stop.out + tail)
                << "two " << stop.out << " at " << at;
        }
    }
}

TEST(Json, EscapedTextReadsBackUnchanged)
{
    const std::string texts[] = {
        "plain",         "tab\there", "quote\"back\\slash", "caf\xC3\xA9", "\xF0\x9F\x98\x80 smile",
        "\xE2\x82\xAC 5"};
    for (const auto& t : texts)
    {
        Json j;
        j.Value(t);
        const auto tree = Kv4::Parse::Tree(j.ToString());
        ASSERT_EQ(tree.size(), 1u);
        // The parser has to undo the escapes, joining the surrogate pair of the smile into its
        // four UTF-8 bytes again.
        EXPECT_EQ(tree[0].Text(), t);
    }
}
