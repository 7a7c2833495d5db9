/*
 * Checks zone offsets, which are set in minutes but answered in milliseconds for a given UTC
 * instant. Fixed zones give one offset all year, and the system zone follows the TZ variable with
 * its summer time.
 */
#include "foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using Kv4::TimeZone;

namespace
{
constexpr std::int64_t kJan15Noon = 1705320000000;  // 2024-01-15 12:00 UTC
constexpr std::int64_t kJul15Noon = 1721044800000;  // 2024-07-15 12:00 UTC
constexpr std::int64_t kHour = 3'600'000;
}  // namespace

TEST(TimeZone, FixedZoneAndTheLocalSetting)
{
    const auto zone = TimeZone::Fixed(-(3 * 60 + 30));
    EXPECT_EQ(zone->OffsetAt(kJan15Noon), -(3 * kHour + kHour / 2));
    EXPECT_EQ(zone->ToLocal(kJan15Noon), kJan15Noon - 3 * kHour - kHour / 2);
    TimeZone::SetLocal(TimeZone::Fixed(60));
    EXPECT_EQ(TimeZone::Local().OffsetAt(kJul15Noon), kHour);
    TimeZone::SetLocal(nullptr);
    // A null setting falls back to the system zone, and comparing addresses shows it is that same
    // object.
    EXPECT_EQ(&TimeZone::Local(), TimeZone::System().get());
}

TEST(TimeZone, SystemZoneFollowsTheRulesOfTheTzVariable)
{
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv points to.
    const std::string old = saved ? saved : "";
    // A POSIX rule needs no zone database: one hour ahead, two in summer.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    const auto zone = TimeZone::System();
    EXPECT_EQ(zone->OffsetAt(kJan15Noon), kHour);
    EXPECT_EQ(zone->OffsetAt(kJul15Noon), 2 * kHour);
    EXPECT_EQ(zone->ToLocal(kJul15Noon), kJul15Noon + 2 * kHour);
    if (saved)
    {
        setenv("TZ", old.c_str(), 1);
    }
    else
    {
        unsetenv("TZ");
    }
    // Makes the C library reread the restored variable, so later tests do not keep the rule set
    // above.
    tzset();
}
