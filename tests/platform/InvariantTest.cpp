/*
 * Pins down the text format of numbers in both directions: which texts parse, to what value, and
 * how values are written. Most checks are tables of rows run through the same few assertions, with
 * a strict and a lenient style side by side. A last test ties the two directions together by
 * writing random floating-point values and parsing them back to the very same value.
 */
#include "platform/engine/Invariant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace
{
namespace Inv = Engine::Invariant;
using Inv::Style;

TEST(Invariant, IntegerParsesTakeTheWholeTextAndRejectOverflow)
{
    // value counts just for a style whose flag is true; a refused text is checked against the
    // preset -99 instead.
    struct Row
    {
        const char* text;
        bool strictOk;
        bool lenientOk;
        std::int64_t value;
    };
    // For integers the lenient style adds one thing, white space around the number. Inner spaces,
    // group commas, fractions, exponents and hex stay refused. The limits are tested from both
    // sides: 2147483647 parses and 2147483648 does not.
    const Row rows[] = {
        {"123", true, true, 123},
        {"-45", true, true, -45},
        {"+7", true, true, 7},
        {"007", true, true, 7},
        {"2147483647", true, true, 2147483647},
        {"-2147483648", true, true, -2147483648LL},
        {"2147483648", false, false, 0},
        {"-2147483649", false, false, 0},
        {"99999999999999999999", false, false, 0},
        {" 12", false, true, 12},
        {"12\t\n", false, true, 12},
        {"", false, false, 0},
        {"   ", false, false, 0},
        {"-", false, false, 0},
        {"1.0", false, false, 0},
        {"1e3", false, false, 0},
        {"0x10", false, false, 0},
        {"1 2", false, false, 0},
        {"--1", false, false, 0},
        {"1,000", false, false, 0},
    };
    for (const auto& r : rows)
    {
        // -99 appears in no row, so finding it afterwards proves that a failed parse left the
        // output untouched.
        std::int32_t strict = -99;
        std::int32_t lenient = -99;
        EXPECT_EQ(r.strictOk, Inv::TryParseInt32(r.text, strict, Style::Strict)) << r.text;
        EXPECT_EQ(r.lenientOk, Inv::TryParseInt32(r.text, lenient, Style::Lenient)) << r.text;
        // Compared as 64-bit values, so a result that had wrapped on its way to 32 bits could not
        // pass as correct.
        EXPECT_EQ(r.strictOk ? r.value : -99, strict) << r.text;
        EXPECT_EQ(r.lenientOk ? r.value : -99, lenient) << r.text;
    }
}

TEST(Invariant, Int64CoversItsWholeRange)
{
    std::int64_t v = 0;
    // The exact ends of the range must parse and one step beyond must fail. The negative end has a
    // magnitude one larger than the positive end, so a parser that builds the positive number
    // first and then negates it would overflow.
    ASSERT_TRUE(Inv::TryParseInt64("9223372036854775807", v));
    EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), v);
    ASSERT_TRUE(Inv::TryParseInt64("-9223372036854775808", v));
    EXPECT_EQ(std::numeric_limits<std::int64_t>::min(), v);
    EXPECT_FALSE(Inv::TryParseInt64("9223372036854775808", v));
    EXPECT_FALSE(Inv::TryParseInt64("-9223372036854775809", v));
    // The Or forms return the second argument where the text does not parse.
    EXPECT_EQ(5, Inv::ParseInt64Or("junk", 5));
    EXPECT_EQ(-3, Inv::ParseInt32Or(" -3 ", 5, Style::Lenient));
}

TEST(Invariant, DoubleParses)
{
    struct Row
    {
        const char* text;
        bool strictOk;
        bool lenientOk;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Too large is refused, too small is not: 1e400 fails, while 1e-400 becomes zero and keeps its
    // sign. Lenient also takes outer spaces, the exact spellings NaN and Infinity, and commas
    // after a first digit. Commas are dropped wherever they stand, so "1,5" is 15, not one and a
    // half.
    const Row rows[] = {
        {"1.5", true, true, 1.5},
        {"-0.25", true, true, -0.25},
        {"+2", true, true, 2},
        {".5", true, true, 0.5},
        {"5.", true, true, 5},
        {"1e3", true, true, 1000},
        {"1E-3", true, true, 0.001},
        {"2.5e+2", true, true, 250},
        {"0.1", true, true, 0.1},
        {"1e-400", true, true, 0},
        {"-1e-400", true, true, -0.0},
        {"0e999999", true, true, 0},
        {"1e400", false, false, 0},
        {"-1e309", false, false, 0},
        {"1,234.5", false, true, 1234.5},
        {",5", false, false, 0},
        {" 2.5 ", false, true, 2.5},
        {"NaN", false, true, std::nan("")},
        {"Infinity", false, true, inf},
        {"-Infinity", false, true, -inf},
        {"nan", false, false, 0},
        {"inf", false, false, 0},
        {"0x1p3", false, false, 0},
        {"1e", false, false, 0},
        {"e5", false, false, 0},
        {".", false, false, 0},
        {"", false, false, 0},
        {"1.2.3", false, false, 0},
        {"1,5", false, true, 15},
        {"--1", false, false, 0},
    };
    for (const auto& r : rows)
    {
        for (const Style style : {Style::Strict, Style::Lenient})
        {
            const bool ok = style == Style::Strict ? r.strictOk : r.lenientOk;
            double v = -99;
            EXPECT_EQ(ok, Inv::TryParseDouble(r.text, v, style)) << r.text;
            if (!ok)
            {
                EXPECT_EQ(-99, v) << r.text;
            }
            else if (std::isnan(r.value))
            {
                // NaN is unequal even to itself, so EXPECT_EQ could not be used here.
                EXPECT_TRUE(std::isnan(v)) << r.text;
            }
            else
            {
                EXPECT_EQ(r.value, v) << r.text;
                // -0.0 == 0.0 is true, so the sign of a zero needs its own check.
                EXPECT_EQ(std::signbit(r.value), std::signbit(v)) << r.text;
            }
        }
    }
}

TEST(Invariant, FloatParseRejectsValuesOutsideFloatRange)
{
    float f = 0;
    ASSERT_TRUE(Inv::TryParseFloat("3.4e38", f));
    EXPECT_EQ(3.4e38f, f);
    // The largest float is about 3.4028e38. This value fits a double, so the float range has to be
    // checked separately.
    EXPECT_FALSE(Inv::TryParseFloat("3.5e38", f));
    ASSERT_TRUE(Inv::TryParseFloat("0.1", f));
    EXPECT_EQ(0.1f, f);
    // Below the smallest float above zero, about 1.4e-45: accepted, and rounded to zero.
    ASSERT_TRUE(Inv::TryParseFloat("1e-50", f));
    EXPECT_EQ(0.0f, f);
    EXPECT_EQ(2.0f, Inv::ParseFloatOr("x", 2.0f));
}

TEST(Invariant, VeryLongTextsAreRefused)
{
    // The number is about 1.1e599, past the range of both types. Lenient is used so that the
    // refusal cannot come from strictness.
    const std::string digits(600, '1');
    std::int64_t i = 0;
    double d = 0;
    EXPECT_FALSE(Inv::TryParseInt64(digits, i, Style::Lenient));
    EXPECT_FALSE(Inv::TryParseDouble(digits, d, Style::Lenient));
}

TEST(Invariant, ShortestTextOfDoubleAndFloat)
{
    struct Row
    {
        std::string expected;
        std::string actual;
    };
    // The shortest digits that still identify the value are written. A double turns to exponent
    // form at 1E+15, a float already at 1E+07, yet 16777216 stays plain because it needs eight
    // digits. On the small side 0.0001 is plain and 1.5E-05 is not. Exponents carry a sign and at
    // least two digits. RoundTripText gives 17 digits for 1/3, GeneralText the 15 asked for.
    const Row rows[] = {
        {"0.1", Inv::ShortestText(0.1)},
        {"0.30000000000000004", Inv::ShortestText(0.1 + 0.2)},
        {"0.3333333333333333", Inv::ShortestText(1.0 / 3)},
        {"1E+16", Inv::ShortestText(1e16)},
        {"1E+15", Inv::ShortestText(1e15)},
        {"100000000000000", Inv::ShortestText(1e14)},
        {"1.5E-05", Inv::ShortestText(1.5e-5)},
        {"0.0001", Inv::ShortestText(0.0001)},
        {"-60", Inv::ShortestText(-60.0)},
        {"1.2345678901234568E+17", Inv::ShortestText(123456789012345678.0)},
        {"5E-324", Inv::ShortestText(std::numeric_limits<double>::denorm_min())},
        {"0", Inv::ShortestText(0.0)},
        {"-0", Inv::ShortestText(-0.0)},
        {"-0", Inv::ShortestText(-0.0f)},
        {"NaN", Inv::ShortestText(std::nan(""))},
        {"0.1", Inv::ShortestText(0.1f)},
        {"1E+07", Inv::ShortestText(1e7f)},
        {"16777216", Inv::ShortestText(16777216.0f)},
        {"3.4028235E+38", Inv::ShortestText(std::numeric_limits<float>::max())},
        {"0.33333333333333331", Inv::RoundTripText(1.0 / 3)},
        {"0.333333333333333", Inv::GeneralText(1.0 / 3, 15)},
        {"-42", Inv::ToText(std::int64_t{-42})},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(r.expected, r.actual);
    }
}

TEST(Invariant, ShortestAndRoundTripTextsReadBackExactly)
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i)
    {
        // Random bit patterns, unlike random numbers from a range, reach all magnitudes, including
        // subnormal values. memcpy reinterprets the bits without breaking the aliasing rules.
        std::uint64_t bits = rng();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // About one pattern in 2048 is an infinity or NaN. NaN could never pass the equality check
        // below. The float check is skipped for that round too.
        if (!std::isfinite(value))
        {
            continue;
        }
        double back = 0;
        const std::string shortest = Inv::ShortestText(value);
        ASSERT_TRUE(Inv::TryParseDouble(shortest, back)) << shortest;
        ASSERT_EQ(value, back) << shortest;
        const std::string roundTrip = Inv::RoundTripText(value);
        ASSERT_TRUE(Inv::TryParseDouble(roundTrip, back)) << roundTrip;
        ASSERT_EQ(value, back) << roundTrip;

        float f = 0;
        // The low 32 bits serve as a separate float pattern. A float needs its own check because
        // its shortest text has fewer digits and identifies the value just among floats.
        const auto fbits = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &fbits, sizeof f);
        if (std::isfinite(f))
        {
            float fback = 0;
            const std::string ftext = Inv::ShortestText(f);
            ASSERT_TRUE(Inv::TryParseFloat(ftext, fback)) << ftext;
            ASSERT_EQ(f, fback) << ftext;
        }
    }
}

}  // namespace
