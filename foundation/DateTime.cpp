/*
 * Turns calendar fields into a millisecond count and back. FromCivil adds whole days and the time
 * of day; the getters split ms_ again by floored division into a day number and a remainder, so
 * times before 1970 follow the same path as later ones.
 */
#include "foundation/DateTime.h"

#include "platform/engine/Format.h"

namespace Kv4
{
namespace
{
using namespace std::chrono;

constexpr std::int64_t kMsPerDay = 86'400'000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division truncates toward zero, so one is taken off when a remainder is left and the
    // signs differ: -1 ms falls on day -1, not day 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

year_month_day CivilOf(std::int64_t ms)
{
    return year_month_day(sys_days(days(FloorDiv(ms, kMsPerDay))));
}

std::int64_t MsOfDay(std::int64_t ms)
{
    // The result is 0 to 86,399,999 even for negative input; -1 ms gives 86,399,999, the last
    // millisecond of 1969-12-31.
    return ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
}
}  // namespace

DateTime DateTime::FromCivil(int y, int mo, int d, int h, int mi, int s, int milli,
                             DateTimeKind kind)
{
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                              day(static_cast<unsigned>(d))};
    const std::int64_t dayCount = sys_days(date).time_since_epoch().count();
    // Time fields are summed without range checks, so hour 25 runs into the next day; the
    // constructor then clamps the total.
    return DateTime(dayCount * kMsPerDay + h * 3'600'000LL + mi * 60'000LL + s * 1000LL + milli,
                    kind);
}

int DateTime::Year() const
{
    return static_cast<int>(CivilOf(ms_).year());
}
int DateTime::Month() const
{
    return static_cast<int>(static_cast<unsigned>(CivilOf(ms_).month()));
}
int DateTime::Day() const
{
    return static_cast<int>(static_cast<unsigned>(CivilOf(ms_).day()));
}
int DateTime::Hour() const
{
    return static_cast<int>(MsOfDay(ms_) / 3'600'000);
}
int DateTime::Minute() const
{
    return static_cast<int>(MsOfDay(ms_) / 60'000 % 60);
}
int DateTime::Second() const
{
    return static_cast<int>(MsOfDay(ms_) / 1000 % 60);
}
int DateTime::Millisecond() const
{
    return static_cast<int>(MsOfDay(ms_) % 1000);
}

int DateTime::DayOfWeek() const
{
    // 1970-01-01 was a Thursday.
    const std::int64_t d = FloorDiv(ms_, kMsPerDay);
    // Day 0 gives 4, Thursday. The added 7 lifts negative remainders: day -5 gives -1, then 6,
    // Saturday.
    return static_cast<int>(((d + 4) % 7 + 7) % 7);
}

std::string DateTime::ToString() const
{
    return Engine::Format("{0:D4}-{1:D2}-{2:D2} {3:D2}:{4:D2}:{5:D2}.{6:D3}", Year(), Month(),
                          Day(), Hour(), Minute(), Second(), Millisecond());
}

}  // namespace Kv4
