/*
 * Parses schedule texts with ScheduleDef::CreateFromString and asks the resulting entries about
 * fixed calendar times. A text is a comma-separated list of periods, each with an optional day,
 * week step, week offset, and start and end time. Questions to an entry concern that period alone,
 * while questions to the schedule pick among all its entries. Most tests pass the time in, and the
 * last one relies on the server clock and local zone, which are static state that the fixture puts
 * back after each test.
 */
#include "foundation/ScheduleDef.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "foundation/TimeHelper.h"
#include "foundation/TimeZone.h"
#include "support/ConsoleRecorder.h"

using Kv4::ScheduleDef;
using Kv4::ScheduleEntry;
using Kv4::ScheduleSpan;
using Kv4::TimeZone;
using namespace std::chrono;

namespace
{
// Milliseconds since 1970 of a calendar date and time (on whichever clock the caller means).
Kv4::DateTime At(int y, unsigned mo, unsigned d, int h = 0, int mi = 0)
{
    // Plain calendar arithmetic with no zone involved, so one helper serves both UTC and local
    // readings.
    const sys_days day = year{y} / month{mo} / std::chrono::day{d};
    return Kv4::DateTime::FromUnixMs(
        duration_cast<milliseconds>(day.time_since_epoch() + hours{h} + minutes{mi}).count());
}

// The local view of a UTC instant, as the clock gives it.
Kv4::DateTime Local(const Kv4::DateTime& utc)
{
    return Kv4::TimeHelper::MillisecondsSinceEpochToLocalTime(static_cast<double>(utc.ms()));
}

constexpr ScheduleSpan Hours(std::int64_t h)
{
    // A span counts milliseconds, so Hours(42) holds 151,200,000.
    return ScheduleSpan(h * 3'600'000);
}

class ScheduleDefTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Zone and clock are static and would otherwise carry over into the next test.
        TimeZone::SetLocal(nullptr);
        Kv4::TimeHelper::ResetState();
    }

    static ScheduleDef Make(std::string_view text)
    {
        auto schedule = ScheduleDef::CreateFromString(text, false);
        // EXPECT is needed because ASSERT returns without a value and cannot be used in a function
        // that returns one. A failed parse is reported here and the caller gets a default
        // schedule.
        EXPECT_TRUE(schedule.has_value()) << text;
        return schedule.value_or(ScheduleDef{});
    }

    // Lives as long as the test, so a test can demand a certain error line or show that a valid
    // text logged nothing.
    TestSupport::ConsoleRecorder console;
};
}  // namespace

TEST_F(ScheduleDefTest, ReferenceIsASundayAtMidnight)
{
    // Week steps are counted from this date, and its being a Sunday matches day number 0.
    EXPECT_EQ(ScheduleEntry::firstPeriodStart, At(2017, 3, 19));
}

TEST_F(ScheduleDefTest, EntryTextsGiveTheirFields)
{
    // Days run from Sunday as 0 to Saturday as 6, with -1 for an entry without a day. Minutes
    // count from midnight, and 1440 is the end of the day.
    struct Case
    {
        const char* text;
        bool daily;
        int startDay, endDay, startMinutes, endMinutes, everyNthWeek, weekOffset;
        std::int64_t durationHours, periodDays;
    };
    // A period whose end day comes before its start day wraps into the next week: Friday 18:00 to
    // Monday 06:00 is 6 + 24 + 24 + 6 = 60 hours. There is no wrap on one and the same day, so
    // "sat 22:00-02:00" gives 120 - 1320 = -1200 minutes, or -20 hours. In the last row the
    // missing start day counts as -1, so the distance to Saturday is 7 days, plus 2 hours.
    const Case cases[] = {
        {"sun", false, 0, 0, 0, 1440, 1, 0, 24, 7},
        {"sun 10:00", false, 0, 0, 600, 1440, 1, 0, 14, 7},
        {"18:00-20:00", true, -1, -1, 1080, 1200, 1, 0, 2, 1},
        {"daily 18:00-20:00", true, -1, -1, 1080, 1200, 1, 0, 2, 1},
        {"fri 18:00-mon 06:00", false, 5, 1, 1080, 360, 1, 0, 60, 7},
        {"sat/2", false, 6, 6, 0, 1440, 2, 0, 24, 14},
        {"sat/2/1 10:00-sun 12:00", false, 6, 0, 600, 720, 2, 1, 26, 14},
        {" SAT 10 - Sun 9:00 ", false, 6, 0, 600, 540, 1, 0, 23, 7},
        {"sat 22:00-02:00", false, 6, 6, 1320, 120, 1, 0, -20, 7},
        {"sun 10:00-sun 10:00", false, 0, 0, 600, 600, 1, 0, 0, 7},
        {"sun 00:00-sun 24:00", false, 0, 0, 0, 1440, 1, 0, 24, 7},
        {"10:00-sat/3 12:00", true, -1, 6, 600, 720, 1, 0, 24 * 7 + 2,
         1},  // start's week fields stay
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const ScheduleDef s = Make(c.text);
        ASSERT_EQ(s.entries.size(), 1u);
        const ScheduleEntry& e = s.entries[0];
        EXPECT_EQ(e.daily, c.daily);
        EXPECT_EQ(e.startDay, c.startDay);
        EXPECT_EQ(e.endDay, c.endDay);
        EXPECT_EQ(e.startMinutes, c.startMinutes);
        EXPECT_EQ(e.endMinutes, c.endMinutes);
        EXPECT_EQ(e.everyNthWeek, c.everyNthWeek);
        EXPECT_EQ(e.weekOffset, c.weekOffset);
        EXPECT_EQ(e.duration, Hours(c.durationHours));
        // The period is one day for a daily entry and otherwise seven days times the week step, so
        // "sat/2" repeats after 14 days.
        EXPECT_EQ(e.GetPeriod(), Hours(c.periodDays * 24));
    }
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(ScheduleDefTest, WeekendPeriodAcrossTheWeekBoundary)
{
    const ScheduleDef s = Make("fri 18:00-mon 06:00");
    const ScheduleEntry& e = s.entries[0];
    // Saturday 2024-03-02 12:00: inside the period that began Friday 2024-03-01 18:00.
    const Kv4::DateTime sat = At(2024, 3, 2, 12);
    EXPECT_TRUE(s.IsActiveAt(sat));
    // Twelve hours of Saturday, 24 of Sunday and 6 of Monday are left.
    EXPECT_EQ(e.GetTimeLeft(sat), Hours(42));
    EXPECT_EQ(e.GetLastPeriodStart(sat), At(2024, 3, 1, 18));
    EXPECT_EQ(e.GetNextPeriodStart(sat), At(2024, 3, 8, 18));
    // While a period runs, the next end is its own end, and the last end belongs to the week
    // before.
    EXPECT_EQ(e.GetNextPeriodEnd(sat), At(2024, 3, 4, 6));
    EXPECT_EQ(e.GetLastPeriodEnd(sat), At(2024, 2, 26, 6));
    EXPECT_EQ(s.GetNextPeriodEnd(sat), At(2024, 3, 4, 6));

    // Sunday 23:00 lies in the next counting week than Friday; the period still runs.
    const Kv4::DateTime sun = At(2024, 3, 3, 23);
    EXPECT_EQ(e.GetTimeLeft(sun), Hours(7));
    EXPECT_EQ(e.GetLastPeriodStart(sun), At(2024, 3, 1, 18));

    // The exact end is no longer active; Wednesday waits for Friday.
    EXPECT_FALSE(s.IsActiveAt(At(2024, 3, 4, 6)));
    const Kv4::DateTime wed = At(2024, 3, 6, 10);
    EXPECT_FALSE(s.IsActiveAt(wed));
    // Fourteen hours of Wednesday, 24 of Thursday and 18 of Friday make 56.
    EXPECT_EQ(e.GetTimeToStart(wed), Hours(56));
    // Outside a period the next end belongs to the one still to come: Friday 03-08 18:00 plus 60
    // hours.
    EXPECT_EQ(s.GetNextPeriodEnd(wed), At(2024, 3, 11, 6));
    EXPECT_EQ(s.GetLastPeriodEnd(wed), At(2024, 3, 4, 6));

    // At the exact start the time to start is zero and the whole period is left.
    const Kv4::DateTime start = At(2024, 3, 8, 18);
    EXPECT_EQ(e.GetTimeToStart(start), ScheduleSpan::zero());
    EXPECT_EQ(e.GetTimeLeft(start), Hours(60));
    EXPECT_EQ(e.GetLastPeriodStart(start), start);
}

TEST_F(ScheduleDefTest, WeekStepsAndOffsetsPickAlternateWeeks)
{
    // 2024-03-02 lies 2540 days after the reference Sunday, which is day 6 of week 362. That
    // number is even, so offset 0 matches it, and offset 1 matches week 363.
    const ScheduleDef even = Make("sat/2");
    const ScheduleDef odd = Make("sat/2/1 10:00-sun 12:00");
    // Counted from the reference week: 2024-03-02 and 03-16 are even weeks, 03-09 odd.
    EXPECT_TRUE(even.IsActiveAt(At(2024, 3, 2, 12)));
    EXPECT_FALSE(even.IsActiveAt(At(2024, 3, 9, 12)));
    EXPECT_TRUE(even.IsActiveAt(At(2024, 3, 16, 0)));
    // From Saturday noon of the skipped week it is six and a half days to the next matching
    // Saturday at midnight.
    EXPECT_EQ(even.entries[0].GetTimeToStart(At(2024, 3, 9, 12)), Hours(6 * 24 + 12));

    EXPECT_FALSE(odd.IsActiveAt(At(2024, 3, 2, 12)));
    EXPECT_FALSE(odd.IsActiveAt(At(2024, 3, 9, 9, 59)));
    EXPECT_TRUE(odd.IsActiveAt(At(2024, 3, 9, 10)));
    // Sunday 03-10 already opens week 364, but the period belongs to the week it began in and runs
    // on until 12:00.
    EXPECT_EQ(odd.entries[0].GetTimeLeft(At(2024, 3, 10, 11)), Hours(1));
    EXPECT_FALSE(odd.IsActiveAt(At(2024, 3, 10, 12)));
    // The next start is two weeks after 03-09, since the Saturday between falls in an even week.
    EXPECT_EQ(odd.GetNextPeriodStart(At(2024, 3, 10, 12)), At(2024, 3, 23, 10));
}

TEST_F(ScheduleDefTest, DailyPeriod)
{
    const ScheduleDef s = Make("18:00-20:00");
    EXPECT_TRUE(s.IsActiveAt(At(2024, 3, 5, 19)));
    EXPECT_FALSE(s.IsActiveAt(At(2024, 3, 5, 20)));
    // After today's period the next start is tomorrow's, and before today's the last start is
    // yesterday's.
    EXPECT_EQ(s.GetNextPeriodStart(At(2024, 3, 5, 21)), At(2024, 3, 6, 18));
    EXPECT_EQ(s.GetLastPeriodStart(At(2024, 3, 5, 17)), At(2024, 3, 4, 18));
}

TEST_F(ScheduleDefTest, EmptyAndReversedPeriodsAreNeverActive)
{
    for (const char* text : {"22:00-02:00", "sat 22:00-02:00", "sun 10:00-sun 10:00"})
    {
        SCOPED_TRACE(text);
        const ScheduleDef s = Make(text);
        // Hourly steps from Sunday midnight cover a whole week, so no weekday can hide an active
        // hour.
        for (int hour = 0; hour < 24 * 7; hour += 1)
        {
            ASSERT_FALSE(s.IsActiveAt(At(2024, 3, 3) + Hours(hour))) << hour;
        }
    }
    // An end of 24:00 is minute 1440 and not minute 0, which makes this a full day instead of an
    // empty period.
    const ScheduleDef day = Make("sun 00:00-sun 24:00");
    EXPECT_TRUE(day.IsActiveAt(At(2024, 3, 3, 23, 59)));
    EXPECT_FALSE(day.IsActiveAt(At(2024, 3, 4)));
}

TEST_F(ScheduleDefTest, LocalEntriesReadTheInjectedZone)
{
    // The offset is given in minutes, here 330 ahead of UTC.
    TimeZone::SetLocal(TimeZone::Fixed(5 * 60 + 30));
    auto local =
        ScheduleDef::CreateFromString("local:sat 10:00-sat 12:00,sun 10:00-sun 12:00", false);
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->IsLocalTime);
    ASSERT_EQ(local->entries.size(), 2u);
    // The prefix stands once before the list, yet it marks the entries after the first comma as
    // well.
    EXPECT_TRUE(local->entries[1].IsLocalTime);

    // 05:00 UTC is 10:30 local: the local schedule runs, the same text in UTC does not.
    const Kv4::DateTime utc = At(2024, 3, 2, 5);
    // The time is turned into the local view before the call. At 10:30 local, 90 minutes remain
    // until 12:00.
    EXPECT_TRUE(local->IsActiveAt(Local(utc)));
    EXPECT_EQ(local->entries[0].GetTimeLeft(Local(utc)), ScheduleSpan(90 * 60'000));
    EXPECT_FALSE(local->IsActiveAt(Local(At(2024, 3, 2, 4))));
    const ScheduleDef plain = Make("sat 10:00-sat 12:00,sun 10:00-sun 12:00");
    EXPECT_FALSE(plain.IsActiveAt(utc));

    // Behind UTC the local day can still be the previous one.
    TimeZone::SetLocal(TimeZone::Fixed(-8 * 60));
    EXPECT_TRUE(local->IsActiveAt(Local(At(2024, 3, 3, 18, 30))));  // Sunday 10:30 local
    // 10:30 UTC is 02:30 local. Reading the time as UTC would wrongly find the Sunday period
    // running.
    EXPECT_FALSE(local->IsActiveAt(Local(At(2024, 3, 3, 10, 30))));

    // The second argument makes a schedule local without any prefix in the text.
    auto flagged = ScheduleDef::CreateFromString("sat", true);
    ASSERT_TRUE(flagged.has_value());
    EXPECT_TRUE(flagged->IsLocalTime);
    EXPECT_TRUE(flagged->entries[0].IsLocalTime);
}

TEST_F(ScheduleDefTest, MalformedTextsGiveNoScheduleAndALogLine)
{
    // Covers stray letters in numbers, empty list items, a missing end, a week step below one or
    // not a number, a prefix with nothing after it, a double blank and an hour too large to take.
    const char* texts[] = {
        "sun 1x:00",      "sat,,sun",
        "sat,",           ",sat",
        "sun-",           "sat/0",
        "sat/-1",         "sat/x",
        "sat/2/y",        "local:",
        "sun  10:00",     "25:3z",
        "99999999999:00", "sun 10:00-mon 12:ab",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        // Cleared for each text, so an error left by an earlier one cannot satisfy the check
        // below.
        console.lines.clear();
        EXPECT_FALSE(ScheduleDef::CreateFromString(text, false).has_value());
        EXPECT_TRUE(console.ContainsError("[ERROR]ScheduleDef: invalid schedule")) << text;
    }
    console.lines.clear();
    // An empty text also gives no schedule, but unlike a malformed one it logs nothing.
    EXPECT_FALSE(ScheduleDef::CreateFromString("", false).has_value());
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(ScheduleDefTest, UnknownDayWordIsLoggedAndCountsAsDaily)
{
    // An unknown day word does not reject the text. The entry becomes daily, and only the log line
    // tells of it.
    const ScheduleDef s = Make("xyz 10:00-12:00");
    EXPECT_TRUE(s.entries[0].daily);
    EXPECT_TRUE(console.ContainsError(
        "[ERROR]TimeHelper: invalid day specifier 'xyz' in 'xyz'; interpretting as daily!"));
    // A brace in the word is text, not format syntax.
    EXPECT_TRUE(ScheduleDef::CreateFromString("{0} 10:00", false).has_value());
    EXPECT_TRUE(console.ContainsError("invalid day specifier '{0}'"));
}

TEST_F(ScheduleDefTest, UpperCasePrefixIsNotTheLocalMark)
{
    // The prefix is matched before letters are lowered, so "LOCAL:" stays part of the day word.
    // The log then shows it in lower case as an unknown day, and the entry becomes daily.
    const ScheduleDef s = Make("LOCAL:sat");
    EXPECT_FALSE(s.IsLocalTime);
    EXPECT_TRUE(s.entries[0].daily);
    EXPECT_TRUE(console.ContainsError("invalid day specifier 'local:sat'"));
    // A repeated prefix is accepted too and still leaves "sun", day 0.
    const ScheduleDef twice = Make("local:local:sun");
    EXPECT_TRUE(twice.IsLocalTime);
    EXPECT_EQ(twice.entries[0].startDay, 0);
}

TEST_F(ScheduleDefTest, EntryChoicesAcrossTheList)
{
    const ScheduleDef s = Make("mon 10:00-mon 12:00,tue 08:00-tue 09:00,mon 11:00-mon 13:00");
    const Kv4::DateTime monNoonish = At(2024, 3, 4, 11, 30);
    // At 11:30 the first and third entries both run. List order picks the first, while the latest
    // start, 11:00, picks the third. The answers are pointers into the schedule's own entries.
    EXPECT_EQ(s.GetFirstActiveEntry(monNoonish), &s.entries[0]);
    EXPECT_EQ(s.GetMostRecentActiveEntry(monNoonish), &s.entries[2]);
    // The earliest end among the entries wins, 12:00 before 13:00.
    EXPECT_EQ(s.GetNextPeriodEnd(monNoonish), At(2024, 3, 4, 12));

    // Nothing is active on Wednesday, yet the most recent entry is still answered.
    const Kv4::DateTime wed = At(2024, 3, 6, 10);
    EXPECT_EQ(s.GetFirstActiveEntry(wed), nullptr);
    // Tuesday 08:00 is a later start than either Monday entry has.
    EXPECT_EQ(s.GetMostRecentActiveEntry(wed), &s.entries[1]);
    EXPECT_EQ(s.GetNextStartTime(wed), Hours(5 * 24));
    EXPECT_EQ(s.GetNextPeriodStart(wed), At(2024, 3, 11, 10));
    EXPECT_EQ(s.GetNextPeriodEnd(wed), At(2024, 3, 11, 12));
    EXPECT_EQ(s.GetLastPeriodStart(wed), At(2024, 3, 5, 8));
    EXPECT_EQ(s.GetLastPeriodEnd(wed), At(2024, 3, 5, 9));

    // Equal starts: the later entry in the list is the most recent.
    const ScheduleDef same = Make("sun 10:00-sun 11:00,sun 10:00-sun 12:00");
    EXPECT_EQ(same.GetMostRecentActiveEntry(At(2024, 3, 6)), &same.entries[1]);
}

TEST_F(ScheduleDefTest, NextStartTimeComparesWholeSecondsAndTheFirstWins)
{
    // Both start within the same second of the next minute; the first entry's span is answered.
    ScheduleDef s = Make("10:01,10:01");
    s.entries[1].startMinutes = 601;
    const Kv4::DateTime from = At(2024, 3, 4, 10) + ScheduleSpan(500);  // 10:00:00.500
    // The answer keeps its milliseconds: 60 seconds less the half second already gone.
    EXPECT_EQ(s.GetNextStartTime(from), ScheduleSpan(59'500));
}

TEST_F(ScheduleDefTest, CallsWithoutATimeReadTheServerClockInTheirOwnView)
{
    TimeZone::SetLocal(TimeZone::Fixed(-8 * 60));
    Kv4::TimeHelper::ResetState();
    // No frame runs in this test, so the clock stays at this stamp and exact comparisons hold.
    Kv4::TimeHelper::SetServerTime(At(2024, 3, 3, 2).ms(), 0);  // Sunday 02:00 UTC, Sat 18:00 local
    const ScheduleDef utc = Make("sat 17:00-sat 19:00");
    auto local = ScheduleDef::CreateFromString("local:sat 17:00-sat 19:00", false);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(utc.nowDT(), At(2024, 3, 3, 2));
    EXPECT_EQ(local->nowDT(), At(2024, 3, 2, 18));
    EXPECT_FALSE(utc.active());
    EXPECT_TRUE(local->active());
    EXPECT_EQ(local->GetFirstActiveEntry(), &local->entries[0]);
    // The entry carries the local mark itself, so it also reads the clock as 18:00 and finds one
    // hour left.
    EXPECT_EQ(local->entries[0].GetTimeLeft(), Hours(1));
    EXPECT_TRUE(local->entries[0].active());
    // From Sunday 02:00 to Saturday 17:00 is six days and 15 hours.
    EXPECT_EQ(utc.GetNextStartTime(), Hours(6 * 24 + 15));
    EXPECT_EQ(utc.GetMostRecentActiveEntry(), &utc.entries[0]);
}
