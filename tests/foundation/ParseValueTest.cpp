/*
 * Checks how a parsed value turns into numbers, booleans and strings, and how raw text is read and
 * mended. A ParseValue does not know its own kind, so the helpers fill one field and each
 * conversion is given the token that says which field to read. The static ParseLong, ParseDouble
 * and CreateString are tested directly with edge cases, and the last test holds the decimal
 * reading here and the one in the tokenizer against the same std::from_chars result.
 */
#include "foundation/ParseValue.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/Parse.h"
#include "support/ConsoleRecorder.h"

using Kv4::ParseToken;
using Kv4::ParseValue;

namespace
{
// A text token value over `text` (kept alive by the caller).
ParseValue TextValue(const std::string& text)
{
    ParseValue v;
    // Only the pointer and the length are kept, so a temporary string would leave the value
    // dangling. The tests therefore hold their texts in named variables.
    v.s = text.c_str();
    v.n = text.size();
    return v;
}
ParseValue IntValue(std::int64_t i)
{
    ParseValue v;
    v.i = i;
    return v;
}
ParseValue FloatValue(double f)
{
    ParseValue v;
    v.f = f;
    return v;
}
}  // namespace

TEST(ParseValue, TextConversions)
{
    TestSupport::ConsoleRecorder console;
    const std::string abc = "abc", empty, t = "true", T = "TRUE", n = "-42", d = "2.5";
    // Text that is no number gives -1, not the default 7, and logs at exception level; the
    // conversion to double gives NaN instead. The default is for missing values, not for
    // unreadable ones.
    EXPECT_EQ(TextValue(abc).ToInt(ParseToken::Sym, 7), -1);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "abc"));
    EXPECT_TRUE(std::isnan(TextValue(abc).ToDouble(ParseToken::Sym, 7)));
    // "TRUE" is not recognised, so the default comes back whichever it is; the lower-case "true"
    // wins over a default of false.
    EXPECT_TRUE(TextValue(T).ToBool(ParseToken::Sym, true));
    EXPECT_FALSE(TextValue(T).ToBool(ParseToken::Sym, false));
    EXPECT_TRUE(TextValue(t).ToBool(ParseToken::Sym, false));
    EXPECT_EQ(TextValue(empty).ToString(ParseToken::Str, "dv"), "dv");
    // Empty text counts as no value and gives the default, while ParseLong given an empty text
    // returns -1.
    EXPECT_EQ(TextValue(empty).ToInt(ParseToken::Str, 9), 9);
    EXPECT_EQ(TextValue(n).ToLong(ParseToken::Str, 0), -42);
    EXPECT_EQ(TextValue(n).ToFloat(ParseToken::Str, 0), -42.0f);
    EXPECT_EQ(TextValue(d).ToDouble(ParseToken::Let, 0), 2.5);
    EXPECT_EQ(TextValue(d).ToString(ParseToken::Let), "2.5");
}

TEST(ParseValue, NumberConversions)
{
    // Integers are narrowed by keeping the low bits: 0x100000005 becomes 5, -1 as a byte 255, and
    // 70000 as a short 70000 - 65536 = 4464.
    EXPECT_EQ(IntValue(0x1'0000'0005).ToInt(ParseToken::Int, 0), 5);
    EXPECT_EQ(IntValue(-1).ToByte(ParseToken::Int, 0), 255);
    EXPECT_EQ(IntValue(70000).ToShort(ParseToken::Int, 0), static_cast<std::int16_t>(70000));
    EXPECT_EQ(IntValue(3).ToString(ParseToken::Int), "3");
    EXPECT_TRUE(IntValue(3).ToBool(ParseToken::Int, false));
    EXPECT_FALSE(IntValue(0).ToBool(ParseToken::Int, true));
    // Fractions are cut toward zero, not rounded: -2.7 gives -2 and 2.7 gives 2.
    EXPECT_EQ(FloatValue(-2.7).ToLong(ParseToken::Float, 0), -2);
    EXPECT_EQ(FloatValue(2.7).ToInt(ParseToken::Float, 0), 2);
    EXPECT_EQ(FloatValue(0.1).ToString(ParseToken::Float), "0.1");
    // A double is written with at most 15 significant digits, so this text does not read back as
    // exactly 1/3.
    EXPECT_EQ(FloatValue(1.0 / 3.0).ToString(ParseToken::Float), "0.333333333333333");
    EXPECT_TRUE(FloatValue(std::nan("")).ToBool(ParseToken::Float, false));
    // Out-of-range doubles saturate instead of being undefined.
    EXPECT_EQ(FloatValue(1e30).ToLong(ParseToken::Float, 0), INT64_MAX);
    // The limit is that of the target type. This differs from integer input, where the high bits
    // are dropped.
    EXPECT_EQ(FloatValue(-1e30).ToInt(ParseToken::Float, 0), INT32_MIN);
    // NaN has no integer to saturate to and gives the default, though it counts as true in ToBool
    // above.
    EXPECT_EQ(FloatValue(std::nan("")).ToInt(ParseToken::Float, 4), 4);
    // Tokens without a value give the default.
    EXPECT_EQ(ParseValue().ToInt(ParseToken::Comma, 8), 8);
    EXPECT_EQ(ParseValue().ToString(ParseToken::Stop, "d"), "d");
}

TEST(ParseValue, ParseLongForms)
{
    TestSupport::ConsoleRecorder console;
    struct Case
    {
        const char* in;
        std::int64_t out;
    };
    // Spaces around the number and a plus sign are accepted, and a lone minus reads as 0. Failure
    // returns -1, which is also a valid result, so the return value alone does not tell the two
    // apart.
    const Case cases[] = {
        {"0", 0},
        {"-17", -17},
        {" 12 ", 12},
        {"+8", 8},
        {"-", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", -1},
        {"99999999999999999999999", -1},
        {"12abc", -1},
        {"1.5", -1},
        {"", -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ParseValue::ParseLong(c.in), c.out) << c.in;
    }
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "out of the 64-bit range"));
}

TEST(ParseValue, ParseDoubleForms)
{
    TestSupport::ConsoleRecorder console;
    struct Case
    {
        const char* in;
        double out;
    };
    // Commas between digits are skipped as grouping, so "1,000.5" is 1000.5. A leading point is
    // accepted here, although the tokenizer takes ".5" for a bare word.
    const Case cases[] = {
        {"0.1", 0.1},
        {"-3", -3.0},
        {" 1e5 ", 1e5},
        {"1E-05", 1e-5},
        {"+2.5", 2.5},
        {".5", 0.5},
        {"1,000.5", 1000.5},
        {"Infinity", std::numeric_limits<double>::infinity()},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
        {"0.33333333333333331", 1.0 / 3.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ParseValue::ParseDouble(c.in), c.out) << c.in;
    }
    // A comma may not come first, and infinity is accepted only under its full name. A number too
    // large gives NaN here, whereas the tokenizer reads 1e400 as infinity.
    const char* bad[] = {"abc", "", "1.2.3", "inf", "nan", "1e999", "0x10", ",5"};
    for (const char* b : bad)
    {
        EXPECT_TRUE(std::isnan(ParseValue::ParseDouble(b))) << b;
    }
    EXPECT_TRUE(std::isnan(ParseValue::ParseDouble("NaN")));
}

TEST(ParseValue, PairEqualsOnlyTheSameAsciiText)
{
    const std::string id = "id", accent = "\xC3\xA9";
    // The + binds tighter than ==, so value and token first form a pair, which is then compared
    // with the text. Length and a text kind must both fit; the last line shows that text outside
    // ASCII is unequal even to itself.
    EXPECT_TRUE(TextValue(id) + ParseToken::Let == "id");
    EXPECT_FALSE(TextValue(id) + ParseToken::Let == "ids");
    EXPECT_FALSE(TextValue(id) + ParseToken::Let == "i");
    EXPECT_FALSE(TextValue(id) + ParseToken::Int == "id");
    EXPECT_FALSE(TextValue(accent) + ParseToken::Str == accent);
}

TEST(ParseValue, CreateStringCleansMalformedUtf8)
{
    EXPECT_EQ(ParseValue::CreateString("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
    // C0 AF is an overlong form and ED A0 80 an encoded surrogate, both forbidden in UTF-8. Each
    // of their bytes is replaced on its own, so the number of marks equals the number of bad
    // bytes.
    EXPECT_EQ(ParseValue::CreateString("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ParseValue::CreateString("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ParseValue::CreateString("\xEF\xBF\xBD"), "\xEF\xBF\xBD");
}

// The check for plain ASCII reads short texts in overlapping pieces: a stray byte at any place
// of any length must still be found and mended.
TEST(ParseValue, CreateStringMendsAStrayByteAtEveryPlace)
{
    for (std::size_t length = 1; length <= 20; ++length)
    {
        for (std::size_t at = 0; at < length; ++at)
        {
            std::string text(length, 'a');
            text[at] = '\xFF';
            std::string mended = text;
            // One byte becomes three, so the mended text is two bytes longer and the bytes behind
            // the place must shift without loss.
            mended.replace(at, 1, "\xEF\xBF\xBD");
            EXPECT_EQ(ParseValue::CreateString(text), mended) << length << " bytes, at " << at;
        }
        EXPECT_EQ(ParseValue::CreateString(std::string(length, 'a')), std::string(length, 'a'));
    }
}

// Short decimals take a quick exact path; at and past its limits (53-bit digits, 22 fraction
// digits, 19 digits in all) the value must still be the nearest double, in the text
// conversion and in the tokenizer alike.
TEST(ParseValue, DecimalTextReadsToTheNearestDouble)
{
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and must go to the even one,
    // 9007199254740992.
    const char* cases[] = {
        "0.1",
        "10.5",
        "9007199254740992.0",
        "9007199254740993.0",
        "9007199254740993",
        "900719925474099.35",
        "1234567890123456789.5",
        "0.1234567890123456789",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "3.0000000000000000000000000001",
        "1000000000000000000000000",
    };
    for (const char* text : cases)
    {
        double expected = 0;
        std::from_chars(text, text + std::strlen(text), expected, std::chars_format::fixed);
        EXPECT_EQ(ParseValue::ParseDouble(text), expected) << text;
        EXPECT_EQ(ParseValue::ParseDouble(std::string("-") + text), -expected) << text;

        // The tokenizer reads short plain digits as an Int, so a ".0" is added to get a Float of
        // the same value.
        const std::string withPoint = std::strchr(text, '.') ? text : std::string(text) + ".0";
        const auto tree = Kv4::Parse::Tree(withPoint);
        ASSERT_EQ(tree.size(), 1u) << text;
        EXPECT_EQ(tree[0].token, ParseToken::Float) << text;
        EXPECT_EQ(tree[0].Float(), expected) << text;
    }
}
