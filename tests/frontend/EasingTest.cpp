// The front end's easing equations at their ends and midpoints, and the lookup by family and
// direction.

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/Easing.h"

namespace
{
using FE::Easing;

// Checks the easing equations through a table of function pointers. The first test walks it and
// samples each row at the start, midpoint and end of a rising change and of a falling one. The
// arguments are time, duration, begin value and end value, so one midpoint constant serves both
// changes. The other tests pin single values, including times outside the duration, and the lookup
// that returns these same function pointers or null.
struct Case
{
    const char* name;
    Easing::Method method;
    float mid;  // the value at dur / 2 between 0 and 10
};

// The values halfway through a change from 0 to 10.
const Case kCases[] = {
    {"Linear", &Easing::Linear, 5},
    {"QuadEaseIn", &Easing::QuadEaseIn, 2.5f},
    {"QuadEaseOut", &Easing::QuadEaseOut, 7.5f},
    {"QuadEaseInOut", &Easing::QuadEaseInOut, 5},
    {"CubicEaseIn", &Easing::CubicEaseIn, 1.25f},
    {"CubicEaseOut", &Easing::CubicEaseOut, 8.75f},
    {"CubicEaseInOut", &Easing::CubicEaseInOut, 5},
    {"QuarticEaseIn", &Easing::QuarticEaseIn, 0.625f},
    {"QuarticEaseOut", &Easing::QuarticEaseOut, 9.375f},
    {"QuarticEaseInOut", &Easing::QuarticEaseInOut, 5},
    {"QuinticEaseIn", &Easing::QuinticEaseIn, 0.3125f},
    {"QuinticEaseOut", &Easing::QuinticEaseOut, 9.6875f},
    {"QuinticEaseInOut", &Easing::QuinticEaseInOut, 5},
    {"SineEaseIn", &Easing::SineEaseIn, 10 - 10 * std::cos(3.1415927f / 4)},
    {"SineEaseOut", &Easing::SineEaseOut, 10 * std::sin(3.1415927f / 4)},
    {"SineEaseInOut", &Easing::SineEaseInOut, 5},
    {"CircularEaseIn", &Easing::CircularEaseIn, 10 - 10 * std::sqrt(0.75f)},
    {"CircularEaseOut", &Easing::CircularEaseOut, 10 * std::sqrt(0.75f)},
    {"CircularEaseInOut", &Easing::CircularEaseInOut, 5},
};

TEST(Easing, EveryEquationRunsFromBeginThroughItsMidpointToEnd)
{
    for (const Case& c : kCases)
    {
        // Puts the row's name into failure messages; the shared expectations alone would not tell
        // which equation failed.
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.method(0, 2, 0, 10), 0, 1e-5f);
        EXPECT_NEAR(c.method(1, 2, 0, 10), c.mid, 1e-4f);
        EXPECT_NEAR(c.method(2, 2, 0, 10), 10, 1e-5f);
        // A start other than 0 and a falling change.
        EXPECT_NEAR(c.method(0, 4, 7, -3), 7, 1e-5f);
        // The change is -10 here, so halfway lies at 7 less the row's midpoint: for QuadEaseIn, 7
        // - 2.5 = 4.5.
        EXPECT_NEAR(c.method(2, 4, 7, -3), 7 - c.mid, 1e-4f);
        EXPECT_NEAR(c.method(4, 4, 7, -3), -3, 1e-5f);
    }
}

TEST(Easing, KnownValuesAndNoClamping)
{
    EXPECT_FLOAT_EQ(Easing::QuadEaseInOut(0.5f, 1, 0, 10), 5);
    EXPECT_FLOAT_EQ(Easing::CubicEaseIn(0.5f, 1, 0, 8), 1);
    EXPECT_NEAR(Easing::SineEaseOut(1, 2, 0, 1), 0.7071f, 1e-4f);
    for (float t : {-3.0f, 0.0f, 0.5f, 7.0f})
    {
        // Begin and end are both 1, so the change is 0 and the time drops out.
        EXPECT_FLOAT_EQ(Easing::Linear(t, 1, 1, 1), 1);
    }
    // Beyond the duration the formula goes on.
    EXPECT_FLOAT_EQ(Easing::Linear(2, 1, 0, 10), 20);
    // Time over duration is 2, and its square gives 10 * 4 = 40, far past the end value.
    EXPECT_FLOAT_EQ(Easing::QuadEaseIn(2, 1, 0, 10), 40);
    // The circular formula takes the root of 1 - 2 * 2 = -3, which is NaN.
    EXPECT_TRUE(std::isnan(Easing::CircularEaseIn(2, 1, 0, 10)));
}

TEST(Easing, GetFunctionByFamilyAndDirection)
{
    using F = Easing::Func;
    using E = Easing::Ease;
    EXPECT_EQ(Easing::GetFunction(F::Linear, E::In), &Easing::Linear);
    EXPECT_EQ(Easing::GetFunction(F::Linear, E::InOut), &Easing::Linear);
    // Linear has no separate in and out forms, so the lookup ignores the direction, even one that
    // matches no name.
    EXPECT_EQ(Easing::GetFunction(F::Linear, static_cast<E>(7)), &Easing::Linear);
    EXPECT_EQ(Easing::GetFunction(F::Quad, E::In), &Easing::QuadEaseIn);
    EXPECT_EQ(Easing::GetFunction(F::Cubic, E::Out), &Easing::CubicEaseOut);
    EXPECT_EQ(Easing::GetFunction(F::Quartic, E::InOut), &Easing::QuarticEaseInOut);
    EXPECT_EQ(Easing::GetFunction(F::Quintic, E::Out), &Easing::QuinticEaseOut);
    EXPECT_EQ(Easing::GetFunction(F::Sine, E::InOut), &Easing::SineEaseInOut);
    EXPECT_EQ(Easing::GetFunction(F::Circular, E::In), &Easing::CircularEaseIn);
    // These families do need a direction: 3 and -1 give null, so a caller passing unchecked values
    // must test the result before calling it.
    for (int f = 1; f <= 6; ++f)
    {
        EXPECT_EQ(Easing::GetFunction(static_cast<F>(f), static_cast<E>(3)), nullptr);
        EXPECT_EQ(Easing::GetFunction(static_cast<F>(f), static_cast<E>(-1)), nullptr);
    }
    EXPECT_EQ(Easing::GetFunction(static_cast<F>(7), E::In), nullptr);
    EXPECT_EQ(Easing::GetFunction(static_cast<F>(-1), E::Out), nullptr);
}
}  // namespace
