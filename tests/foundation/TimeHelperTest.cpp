/*
 * Runs TimeHelper on the engine's virtual clock, where frames and sleeps move time by exact
 * amounts. Server time is the last stamp plus the uptime passed since it was set, and uptime is
 * sampled through a component on a lasting object. The rest covers conversion between milliseconds
 * and dates. TimeHelper's state is static, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "foundation/TimeHelper.h"
#include "foundation/TimeZone.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "support/FreshWorld.h"

namespace
{
using Kv4::TimeHelper;

class TimeHelperTest : public TestSupport::FreshWorld
{
protected:
    TimeHelperTest()
    {
        TimeHelper::ResetState();
        Engine::GameObject* clock = Engine::GameObject::Create("clock");
        // Uptime only moves with this component in the world, and the object is kept across scene
        // loads so that the clock goes on.
        clock->AddComponent<TimeHelper>();
        Engine::DontDestroyOnLoad(clock);
    }
    ~TimeHelperTest() override
    {
        TimeHelper::ResetState();
        Kv4::TimeZone::SetLocal(nullptr);
    }
    // Runs until the uptime reads `ms` on the 30 fps virtual clock.
    static void RunToUptime(int ms)
    {
        // Runs only the frames still missing: 7500 ms is frame 225, so from frame 150 it runs 75
        // more.
        Engine::World::RunFrames(ms * 30 / 1000 - Engine::Time::frameCount());
    }
};

constexpr std::int64_t kStamp = 1700000000000;

TEST_F(TimeHelperTest, NowIsZeroBeforeTheFirstStamp)
{
    Engine::World::RunFrames(10);
    EXPECT_EQ(TimeHelper::now(), 0);
    EXPECT_EQ(TimeHelper::nowDT().Year(), 1970);
}

TEST_F(TimeHelperTest, NowAdvancesWithUptimeSinceTheStamp)
{
    RunToUptime(5000);
    EXPECT_EQ(TimeHelper::timeSinceStartup(), 5000);
    TimeHelper::SetServerTime(kStamp, 25);
    EXPECT_EQ(TimeHelper::serverTimeUpdateTime(), 5000);
    // The offset is stored for reading only, and the value of now() below does not include its 25
    // ms.
    EXPECT_EQ(TimeHelper::debugOffsetMs(), 25);
    RunToUptime(7500);
    // The stamp was set at uptime 5000, so at 7500 the server clock has moved on by 2500.
    EXPECT_EQ(TimeHelper::now(), kStamp + 2500);
    EXPECT_EQ(TimeHelper::millisecondsSince(kStamp + 1000), 1500);
    EXPECT_FLOAT_EQ(TimeHelper::secondsSince(TimeHelper::now() - 1500), 1.5f);
    EXPECT_FLOAT_EQ(TimeHelper::minutesSince(TimeHelper::now() - 90000), 1.5f);
    EXPECT_FLOAT_EQ(TimeHelper::hoursSince(TimeHelper::now() - 5400000), 1.5f);
    EXPECT_FLOAT_EQ(TimeHelper::daysSince(TimeHelper::now() - 129600000), 1.5f);
}

TEST_F(TimeHelperTest, UptimeIsSampledOncePerFrameUnlessForced)
{
    Engine::World::RunFrames(3);
    const std::int64_t first = TimeHelper::timeSinceStartup();
    // Three frames at 30 per second make 100 ms.
    EXPECT_EQ(first, 100);
    Engine::Time::SleepMilliseconds(40);  // real time moves within the frame
    EXPECT_EQ(TimeHelper::timeSinceStartup(), first);
    TimeHelper::ForceUpdate();
    EXPECT_EQ(TimeHelper::timeSinceStartup(), 140);
    Engine::Time::SleepMilliseconds(10);
    TimeHelper::ForceUpdate();
    EXPECT_EQ(TimeHelper::timeSinceStartup(), 150) << "each forced read samples afresh";
}

TEST_F(TimeHelperTest, WithoutTheClockComponentUptimeStandsStill)
{
    // Removes the clock object made by the fixture, so that only the forced read below takes a
    // sample.
    Engine::World::Reset();
    TimeHelper::ResetState();
    Engine::World::RunFrames(30);
    TimeHelper::ForceUpdate();
    const std::int64_t sampled = TimeHelper::timeSinceStartup();
    Engine::World::RunFrames(30);
    EXPECT_EQ(TimeHelper::timeSinceStartup(), sampled);
}

TEST_F(TimeHelperTest, WholeMillisecondsSurviveTheRoundTripThroughDates)
{
    // Includes a time before 1970 and the last millisecond of year 9999. Each value is small
    // enough for a double to hold exactly.
    const std::int64_t cases[] = {0, 1, kStamp, kStamp + 999, -86400001, 253402300799999};
    for (std::int64_t ms : cases)
    {
        const Kv4::DateTime dt =
            TimeHelper::MillisecondsSinceEpochToUTCTime(static_cast<double>(ms));
        EXPECT_EQ(TimeHelper::ToMillisecondsSinceEpoch(dt), ms);
    }
    // Fractions are rounded to the nearest millisecond, so .4 is dropped here and 1.6 becomes 2
    // below.
    const Kv4::DateTime d = TimeHelper::MillisecondsSinceEpochToUTCTime(1489881600000.4);
    EXPECT_EQ(d.ToString(), "2017-03-19 00:00:00.000");
    EXPECT_EQ(d.DayOfWeek(), 0);
    EXPECT_EQ(TimeHelper::MillisecondsSinceEpochToUTCTime(1.6).ms(), 2);
}

TEST_F(TimeHelperTest, LocalDatesUseTheLocalZoneAndConvertBackAsIfUtc)
{
    Kv4::TimeZone::SetLocal(Kv4::TimeZone::Fixed(120));
    const Kv4::DateTime local = TimeHelper::MillisecondsSinceEpochToLocalTime(0);
    EXPECT_EQ(local.kind(), Kv4::DateTimeKind::Local);
    EXPECT_EQ(local.Hour(), 2);
    // The local reading 02:00 is converted as if it were UTC, giving two hours and not the 0 it
    // came from.
    EXPECT_EQ(TimeHelper::ToMillisecondsSinceEpoch(local), 7200000);
}

TEST_F(TimeHelperTest, NonsenseStampsGiveASafeDateAndALogLine)
{
    // Not-a-number falls back to the epoch, while a huge value stops in the last supported year.
    EXPECT_EQ(TimeHelper::MillisecondsSinceEpochToUTCTime(std::nan("")).ms(), 0);
    EXPECT_EQ(TimeHelper::MillisecondsSinceEpochToUTCTime(1e300).Year(), 9999);
    EXPECT_TRUE(console.ContainsError("TimeHelper"));
}

TEST_F(TimeHelperTest, ClientTimeIsTheDeviceClock)
{
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::int64_t t = TimeHelper::clientTime();
    EXPECT_GE(t, before);
    // A wide margin, so a slow machine does not fail the test.
    EXPECT_LT(t - before, 60000);
}
}  // namespace
