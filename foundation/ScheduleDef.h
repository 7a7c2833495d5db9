#pragma once
// Recurring periods read from a short schedule text such as "sat 10:00-sun 22:00": whether one
// is running, how long it still runs, and when periods start and end.
//
// Times are read from the server clock, in UTC or, for local-time schedules, in local time.
// The calls that take a time read it as given; those without read the clock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DateTime.h"

namespace Kv4
{
using ScheduleSpan = std::chrono::milliseconds;

class ScheduleEntry
{
public:
    // 2017-03-19 00:00, a Sunday: the reference that every period is counted from.
    static constexpr DateTime firstPeriodStart = DateTime::FromUnixMs(1489881600000);

    // The entry of one schedule piece, or nothing (with a log line) when the piece is malformed.
    static std::optional<ScheduleEntry> Parse(std::string_view text, bool local);

    ScheduleSpan GetTimeToStart(const DateTime& from) const;
    ScheduleSpan GetTimeLeft(const DateTime& from) const;
    ScheduleSpan GetTimeToStart() const { return GetTimeToStart(nowDT()); }
    ScheduleSpan GetTimeLeft() const { return GetTimeLeft(nowDT()); }
    DateTime GetNextPeriodStart(const DateTime& from) const;
    DateTime GetLastPeriodStart(const DateTime& from) const;
    DateTime GetNextPeriodEnd(const DateTime& from) const;
    DateTime GetLastPeriodEnd(const DateTime& from) const;
    ScheduleSpan GetPeriod() const { return period; }
    // Whether an occurrence runs at `from`; at its exact end it no longer does.
    bool IsActiveAt(const DateTime& from) const { return GetTimeLeft(from) > ScheduleSpan::zero(); }
    bool active() const { return IsActiveAt(nowDT()); }

    // The clock's now, in local time when IsLocalTime is set.
    DateTime nowDT() const;

    bool daily = false;
    std::int32_t startDay = -1;
    std::int32_t endDay = -1;
    std::int32_t startMinutes = 0;
    std::int32_t endMinutes = 0;
    std::int32_t everyNthWeek = 1;
    std::int32_t weekOffset = 0;
    ScheduleSpan period{0};
    ScheduleSpan duration{0};
    bool IsLocalTime = false;
};

class ScheduleDef
{
public:
    // The schedule of `s`; nothing for an empty text, and nothing with an error line for a
    // malformed one. A "local:" prefix (lower case) or `local` reads it in local time.
    static std::optional<ScheduleDef> CreateFromString(std::string_view s, bool local);

    // The clock's now, in local time when IsLocalTime is set.
    DateTime nowDT() const;

    bool IsActiveAt(const DateTime& now) const { return GetFirstActiveEntry(now) != nullptr; }
    bool active() const { return IsActiveAt(nowDT()); }
    // The first entry, in list order, running at `now`; null when none is.
    const ScheduleEntry* GetFirstActiveEntry(const DateTime& now) const;
    const ScheduleEntry* GetFirstActiveEntry() const { return GetFirstActiveEntry(nowDT()); }
    // The entry whose last period start is the latest, running or not (the later on a tie).
    const ScheduleEntry* GetMostRecentActiveEntry(const DateTime& now) const;
    const ScheduleEntry* GetMostRecentActiveEntry() const
    {
        return GetMostRecentActiveEntry(nowDT());
    }
    // The smallest time to start over the entries, compared in whole seconds; the first wins.
    // Without a time, each entry is measured at its own now.
    ScheduleSpan GetNextStartTime(const DateTime& now) const;
    ScheduleSpan GetNextStartTime() const;
    DateTime GetNextPeriodEnd(const DateTime& now) const;
    DateTime GetNextPeriodStart(const DateTime& now) const;
    DateTime GetLastPeriodStart(const DateTime& now) const;
    DateTime GetLastPeriodEnd(const DateTime& now) const;

    std::vector<ScheduleEntry> entries;
    bool IsLocalTime = false;
};

}  // namespace Kv4
