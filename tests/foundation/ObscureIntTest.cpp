/*
 * Checks an integer wrapper whose stored words are expected not to show the plain value, with
 * arithmetic that gives a defined result where plain int would overflow or divide by zero. Values
 * go in through explicit constructors or the floor conversions and come out through Value,
 * ToString or an explicit cast.
 */
#include "foundation/ObscureInt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <type_traits>

TEST(ObscureInt, ArithmeticWrapsAndDivisionNeverFails)
{
    struct Case
    {
        ObscureInt result;
        std::int32_t expected;
    };
    // 65536 * 65536 is 2^32, whose low 32 bits are 0. Dividing by zero gives 0, and INT32_MIN /
    // -1, whose true quotient 2^31 does not fit, stays INT32_MIN. With crossed bounds, as in
    // Clamp(5, 10, 0), the lower bound wins, and 1e20f saturates at INT32_MAX.
    const Case cases[] = {
        {ObscureInt(INT32_MAX) + ObscureInt(1), INT32_MIN},
        {ObscureInt(INT32_MIN) - ObscureInt(1), INT32_MAX},
        {ObscureInt(65536) * ObscureInt(65536), 0},
        {ObscureInt(7) / ObscureInt(0), 0},
        {ObscureInt(INT32_MIN) / ObscureInt(-1), INT32_MIN},
        {ObscureInt(-7) / ObscureInt(2), -3},
        {ObscureInt(9) / ObscureInt(-1), -9},
        {ObscureInt::Clamp(ObscureInt(5), 10, 0), 10},
        {ObscureInt::Clamp(ObscureInt(5), 0, 3), 3},
        {ObscureInt::Clamp(ObscureInt(2), 0, 3), 2},
        {ObscureInt::FloorToInt(-1.5f), -2},
        {ObscureInt::FloorToInt(2.99f), 2},
        {ObscureInt::FloorToInt(1e20f), INT32_MAX},
        // The explicit conversion from float floors, as FloorToInt does.
        {static_cast<ObscureInt>(-1.5f), -2},
        {ObscureInt(-0.25f), -1},
        {static_cast<ObscureInt>(2.99f), 2},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result.Value(), c.expected);
    }
}

// No other floating type picks the integer or the float constructor silently.
static_assert(!std::is_constructible_v<ObscureInt, double>);
static_assert(!std::is_convertible_v<float, ObscureInt>);
static_assert(!std::is_convertible_v<std::int32_t, ObscureInt>);

TEST(ObscureInt, ComparisonsTextAndCopies)
{
    const ObscureInt a(3), b(4);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= ObscureInt(3));
    EXPECT_TRUE(a >= ObscureInt(3));
    EXPECT_EQ(ObscureInt(-12).ToString(), "-12");
    const ObscureInt c(a);
    EXPECT_EQ(c.Value(), 3);
    EXPECT_EQ(static_cast<std::int32_t>(c), 3);
}

TEST(ObscureInt, HoldsNoPlainCopy)
{
    int plainSeen = 0;
    for (int k = 0; k < 64; ++k)
    {
        const ObscureInt v(123456789);
        // Copies the first eight bytes, so ObscureInt must be at least that large.
        std::int32_t words[2];
        std::memcpy(words, &v, sizeof words);
        plainSeen += (words[0] == 123456789 || words[1] == 123456789) ? 1 : 0;
    }
    EXPECT_EQ(plainSeen, 0);
}
