/*
 * Checks the text, the zero and single-value tests and the addition of ranges, plus currency text,
 * which goes through a formatter shared by the whole program.
 */
#include "foundation/Range.h"

#include <gtest/gtest.h>

#include "foundation/CurrencyFormat.h"

TEST(Range, TextAndPredicates)
{
    EXPECT_EQ(Range(3, 3).ToString(), "3");
    EXPECT_EQ(Range(2, 5).ToString(), "2-5");
    // The separator is a bare minus, so negative ends give two in a row.
    EXPECT_EQ(Range(-4, -1).ToString(), "-4--1");
    EXPECT_TRUE(Range().IsZero());
    EXPECT_TRUE(Range(0, 0).SingleValue());
    EXPECT_FALSE(Range(0, 1).IsZero());
    const Range sum = Range(1, 2) + Range(10, 20);
    EXPECT_EQ(sum.Min, 11);
    EXPECT_EQ(sum.Max, 22);
}

TEST(Range, CurrencyTextGoesThroughTheFormatterTheGameDataSets)
{
    EXPECT_EQ(Range(250, 250).ToString(true), "250");
    Kv4::SetCurrencyFormatter([](std::int64_t v) { return "$" + std::to_string(v / 1000) + "K"; });
    EXPECT_EQ(Range(2000, 2000).ToString(true), "$2K");
    EXPECT_EQ(Range(1000, 5000).ToString(true), "$1K-$5K");
    EXPECT_EQ(Range(1000, 5000).ToString(), "1000-5000");
    // The formatter outlives this test, so it is reset; plain digits then come back.
    Kv4::SetCurrencyFormatter(nullptr);
    EXPECT_EQ(Range(7, 7).ToString(true), "7");
}
