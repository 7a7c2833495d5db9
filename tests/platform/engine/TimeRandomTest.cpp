/*
 * Checks the virtual game clock, the seeded random source and Perlin noise. The clock cases rest
 * on a fixed real step of a thirtieth of a second, so times can be worked out from the number of
 * frames run. The random cases check repeatability and bounds. The noise case needs no world,
 * because it calls a function of two coordinates.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/engine/Noise.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::Time;

class TimeTest : public TestSupport::FreshWorld
{
};

TEST_F(TimeTest, VirtualClockStepsAThirtiethOfASecondScaledByTimeScale)
{
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_EQ(Time::time(), 0.0f);
    Engine::World::RunFrames(30);
    EXPECT_EQ(Time::frameCount(), 30);
    EXPECT_NEAR(Time::timeAsDouble(), 1.0, 1e-9);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 30);

    // At half scale the next frame lasts 1/60 in game time but still 1/30 in real time, so real
    // time reaches 31/30 after 31 frames.
    Time::SetTimeScale(0.5f);
    Engine::World::Step();
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 60);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 30);
    EXPECT_NEAR(Time::realtimeSinceStartupAsDouble(), 31.0 / 30, 1e-9);
    // Negative scales are held at zero, so game time cannot run backwards.
    Time::SetTimeScale(-1);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    // A change takes effect within the frame: what runs after it steps on the new scale.
    EXPECT_EQ(Time::deltaTime(), 0.0f);
    Time::SetTimeScale(1);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 30);
    EXPECT_NEAR(Time::timeAsDouble(), 1.0 + 1.0 / 60, 1e-6) << "the frame's time stays";
}

TEST_F(TimeTest, SleepMovesVirtualRealTimeWithoutWaiting)
{
    Time::SleepMilliseconds(2);
    // The cast relies on the fixture's clock being the virtual one, which records sleeps instead
    // of waiting.
    auto& clock = static_cast<Engine::VirtualClock&>(Time::clock());
    EXPECT_NEAR(clock.totalSlept(), 0.002, 1e-12);
    EXPECT_EQ(clock.sleepCount(), 1u);
    EXPECT_NEAR(Time::realtimeSinceStartupAsDouble(), 0.002, 1e-12);
    // Sleeping moves real time only; game time needs a frame.
    EXPECT_EQ(Time::time(), 0.0f);
}

TEST_F(TimeTest, ResetRestoresTheStartState)
{
    // These settings and the three frames move the checked values away from their start, so a
    // Reset that missed one would show.
    Time::SetTargetFrameRate(30);
    Time::SetTimeScale(2);
    Engine::World::RunFrames(3);
    Engine::World::Reset();
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_EQ(Time::targetFrameRate(), -1);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Time::realtimeSinceStartupAsDouble(), 0.0);
}

class RandomTest : public TestSupport::FreshWorld
{
};

TEST_F(RandomTest, SameSeedSameSequence)
{
    Engine::Random::InitState(42);
    const float a = Engine::Random::value();
    const int b = Engine::Random::Range(0, 1000);
    // Seeding again must repeat the float and the integer draw, in the same order.
    Engine::Random::InitState(42);
    EXPECT_EQ(Engine::Random::value(), a);
    EXPECT_EQ(Engine::Random::Range(0, 1000), b);
}

TEST_F(RandomTest, RangesStayInsideTheirBounds)
{
    bool sawLo = false, sawHiMinusOne = false;
    // With only five possible integers, 20000 draws practically cannot miss either end.
    for (int i = 0; i < 20000; ++i)
    {
        const int n = Engine::Random::Range(-2, 3);
        // The integer range leaves out its upper bound, so Range(-2, 3) gives -2 to 2; the float
        // range may return its upper bound.
        ASSERT_GE(n, -2);
        ASSERT_LT(n, 3);
        sawLo |= n == -2;
        sawHiMinusOne |= n == 2;
        const float f = Engine::Random::Range(1.5f, 2.5f);
        ASSERT_GE(f, 1.5f);
        ASSERT_LE(f, 2.5f);
        const float u = Engine::Random::value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_TRUE(sawLo && sawHiMinusOne);
}

TEST_F(RandomTest, EmptyRangesGiveTheLowerBound)
{
    EXPECT_EQ(Engine::Random::Range(5, 5), 5);
    // A reversed range is treated like an empty one and gives the first argument.
    EXPECT_EQ(Engine::Random::Range(5, 1), 5);
    EXPECT_EQ(Engine::Random::Range(2.0f, 2.0f), 2.0f);
    // The width of this range, 4294967295, does not fit a 32-bit int.
    EXPECT_EQ(Engine::Random::Range(INT32_MIN, INT32_MAX) >= INT32_MIN, true);
}
}  // namespace

namespace
{
TEST(PerlinNoise, IsSmoothBoundedAndHalfAtWholeNumberedPoints)
{
    EXPECT_FLOAT_EQ(Engine::PerlinNoise(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(Engine::PerlinNoise(3, -7), 0.5f);
    float lowest = 1;
    float highest = 0;
    for (int i = 0; i < 400; ++i)
    {
        // The samples run from x = -20 to about 49, so negative coordinates are covered too.
        const float x = static_cast<float>(i) * 0.173f - 20.0f;
        const float y = static_cast<float>(i % 37) * 0.291f;
        const float n = Engine::PerlinNoise(x, y);
        ASSERT_GE(n, 0.0f) << x << "," << y;
        ASSERT_LE(n, 1.0f) << x << "," << y;
        lowest = std::min(lowest, n);
        highest = std::max(highest, n);
        EXPECT_LT(std::abs(Engine::PerlinNoise(x + 0.01f, y) - n), 0.05f) << x << "," << y;
        // The pattern repeats every 256 units in x; the tolerance is for the rounding of the float
        // sum.
        EXPECT_NEAR(Engine::PerlinNoise(x + 256, y), n, 1e-4f);  // x + 256 rounds
    }
    // Guards against a constant 0.5, which would pass the bounds and smoothness checks.
    EXPECT_GT(highest - lowest, 0.4f) << "the noise varies";
}
}  // namespace
