#pragma once
// Recurring periods read from a short schedule text such as "sat 10:00-sun 22:00": whether one
// is running, how long it still runs, and when periods start and end.
//
// Times are milliseconds since 1970-01-01 00:00 on the clock the schedule is read against: UTC,
// or for local-time schedules the local wall clock counted as if it were UTC. Spans are
// milliseconds.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kv4
{
using ScheduleSpan = std::chrono::milliseconds;

class ScheduleEntry
{
public:
    // 2017-03-19 00:00, a Sunday: the reference that every period is counted from.
    static constexpr std::int64_t firstPeriodStart = 1489881600000;

    // The entry of one schedule piece, or nothing (with a log line) when the piece is malformed.
    static std::optional<ScheduleEntry> Parse(std::string_view text, bool local);

    ScheduleSpan GetTimeToStart(std::int64_t from) const;
    ScheduleSpan GetTimeLeft(std::int64_t from) const;
    std::int64_t GetNextPeriodStart(std::int64_t from) const;
    std::int64_t GetLastPeriodStart(std::int64_t from) const;
    std::int64_t GetNextPeriodEnd(std::int64_t from) const;
    std::int64_t GetLastPeriodEnd(std::int64_t from) const;
    ScheduleSpan GetPeriod() const { return period; }
    bool IsActiveAt(std::int64_t from) const { return GetTimeLeft(from) > ScheduleSpan::zero(); }

    // The clock this entry is read against (UTC or local) at the UTC instant `utcMs`.
    std::int64_t ViewOf(std::int64_t utcMs) const;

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

    // The clock this schedule is read against at the UTC instant `utcMs`.
    std::int64_t ViewOf(std::int64_t utcMs) const;

    bool IsActiveAt(std::int64_t now) const { return GetFirstActiveEntry(now) != nullptr; }
    const ScheduleEntry* GetFirstActiveEntry(std::int64_t now) const;
    const ScheduleEntry* GetMostRecentActiveEntry(std::int64_t now) const;
    // The smallest time to start over the entries, compared in whole seconds; the first wins.
    ScheduleSpan GetNextStartTime(std::int64_t now) const;
    std::int64_t GetNextPeriodEnd(std::int64_t now) const;
    std::int64_t GetNextPeriodStart(std::int64_t now) const;
    std::int64_t GetLastPeriodStart(std::int64_t now) const;
    std::int64_t GetLastPeriodEnd(std::int64_t now) const;

    std::vector<ScheduleEntry> entries;
    bool IsLocalTime = false;
};

}  // namespace Kv4
