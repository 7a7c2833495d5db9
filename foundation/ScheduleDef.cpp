/*
 * Reads schedules such as "mon 09:00-fri 17:00,sat" and answers when their entries start and end.
 * Parsing turns each comma-separated piece into an entry with a start, a duration and a repeat
 * period. The entry methods all build on GetTimeToStart, which places a time within the repeating
 * period, and the schedule methods combine the answers of its entries. Times are compared without
 * conversion, so a time passed in must come from the same clock, local or not, as the entry uses.
 */
#include "foundation/ScheduleDef.h"

#include <algorithm>
#include <limits>

#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "platform/engine/Invariant.h"

namespace Kv4
{
namespace
{
using Engine::Invariant::Split;
using Engine::Invariant::Trim;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kDayMs = 1440 * kMinuteMs;

// Changes only A to Z; bytes beyond ASCII stay as they are.
std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool StartsWithLetter(std::string_view s)
{
    if (s.empty())
    {
        return false;
    }
    // Without the unsigned cast, such bytes would be negative where char is signed and fail the
    // test against 0x80.
    const auto c = static_cast<unsigned char>(s.front());
    // A byte from 0x80 up begins a character beyond ASCII, taken as a letter.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// One parse of an entry text; the first problem found is kept for the log line.
struct EntryParser
{
    ScheduleEntry& entry;
    std::string error;

    bool Fail(std::string why)
    {
        // Later failures do not replace the first reason.
        if (error.empty())
        {
            error = std::move(why);
        }
        return false;
    }

    bool Int(std::string_view text, std::int32_t& out)
    {
        if (!Engine::Invariant::TryParseInt32(text, out, Engine::Invariant::Style::Lenient))
        {
            return Fail("'" + std::string(text) + "' is not a whole number");
        }
        return true;
    }

    // Reads "9:30" as 570 minutes and "9" as 540. "24:00" gives 1440, the end of the day.
    bool Time(std::string_view text, std::int32_t& minutes)
    {
        const auto parts = Split(text, ':');
        std::int32_t hours = 0;
        std::int32_t extra = 0;
        if (!Int(parts[0], hours) || (parts.size() > 1 && !Int(parts[1], extra)))
        {
            return false;
        }
        // Computed in 64 bits because hours * 60 can pass the 32-bit range.
        const std::int64_t total = std::int64_t{hours} * 60 + extra;
        if (total < std::numeric_limits<std::int32_t>::min() ||
            total > std::numeric_limits<std::int32_t>::max())
        {
            return Fail("time '" + std::string(text) + "' is out of range");
        }
        minutes = static_cast<std::int32_t>(total);
        return true;
    }

    // Reads a day with an optional week count and week offset: "mon/2/1" gives day 1, every 2nd
    // week, offset 1. The week fields go straight into the entry, so the last point parsed decides
    // them. A day of -1 stands for daily.
    bool Day(std::string_view text, std::int32_t& day)
    {
        const auto parts = Split(text, '/');
        entry.everyNthWeek = 1;
        entry.weekOffset = 0;
        if (parts.size() > 1 && !Int(parts[1], entry.everyNthWeek))
        {
            return false;
        }
        if (parts.size() > 2 && !Int(parts[2], entry.weekOffset))
        {
            return false;
        }
        // The count becomes a factor of the period, which must be positive. Its default is 1, so
        // parts[1] exists whenever this test fails.
        if (entry.everyNthWeek <= 0)
        {
            return Fail("week count '" + std::string(parts[1]) + "' is not positive");
        }
        static constexpr std::string_view kDays[] = {"sun", "mon", "tue", "wed",
                                                     "thu", "fri", "sat"};
        const std::string_view word = parts[0];
        day = -1;
        // Only the exact three-letter words match; "monday" is logged below and taken as daily.
        for (std::int32_t i = 0; i < 7; ++i)
        {
            if (word == kDays[i])
            {
                day = i;
                return true;
            }
        }
        if (word != "daily" && word != "dai" && !word.empty())
        {
            Debug::LogErrorf(
                "TimeHelper: invalid day specifier '{0}' in '{1}'; interpretting as daily!", word,
                text);
        }
        return true;
    }

    // A start or end point: day and time, a day alone, or a time alone.
    bool Point(std::string_view text, std::int32_t& day, std::int32_t& minutes, bool& hasTime)
    {
        const auto pieces = Split(text, ' ');
        hasTime = false;
        if (pieces.size() >= 2)
        {
            hasTime = true;
            return Day(pieces[0], day) && Time(pieces[1], minutes);
        }
        // A day alone leaves `minutes` untouched and `hasTime` false, so that Run can choose the
        // start or the end of the day.
        if (StartsWithLetter(text))
        {
            return Day(text, day);
        }
        day = -1;
        entry.everyNthWeek = 1;
        entry.weekOffset = 0;
        hasTime = true;
        return Time(text, minutes);
    }

    bool Run(std::string_view piece)
    {
        // Lower case first, because the day words are compared exactly.
        const std::string lower = LowerAscii(piece);
        const auto parts = Split(lower, '-');
        const std::string_view start = Trim(parts[0]);
        // A piece without an end runs to the end of its start day: "mon 18:00" lasts 6 hours.
        const std::string_view end = parts.size() > 1 ? Trim(parts[1]) : std::string_view("24:00");

        bool endHasTime = false;
        bool startHasTime = false;
        // The end is parsed before the start because both write the week fields of the entry; in
        // this order the start's week count and offset remain.
        if (!Point(end, entry.endDay, entry.endMinutes, endHasTime) ||
            !Point(start, entry.startDay, entry.startMinutes, startHasTime))
        {
            return false;
        }
        // An end without a day falls on the start day, so this must follow the parsing of both
        // points.
        if (entry.endDay < 0)
        {
            entry.endDay = entry.startDay;
        }
        entry.daily = entry.startDay < 0;
        if (!startHasTime)
        {
            entry.startMinutes = 0;
        }
        // A day named without a time counts in full: "mon-fri" runs from Monday 0:00 to Friday
        // 24:00, which is 5 days.
        if (!endHasTime)
        {
            entry.endMinutes = 1440;
        }
        std::int64_t days = std::int64_t{entry.endDay} - entry.startDay;
        // An end day earlier in the week lies in the next week. For "fri 18:00-mon 06:00", 1 - 5 +
        // 7 = 3 days less 12 hours gives 60 hours.
        if (days < 0)
        {
            days += 7;
        }
        entry.duration = ScheduleSpan(
            (std::int64_t{entry.endMinutes} - entry.startMinutes) * kMinuteMs + days * kDayMs);
        entry.period =
            ScheduleSpan(entry.daily ? kDayMs : std::int64_t{entry.everyNthWeek} * 7 * kDayMs);
        return true;
    }
};
}  // namespace

// The parser fills the entry through a reference; on failure the half-filled entry is dropped and
// the reason logged.
std::optional<ScheduleEntry> ScheduleEntry::Parse(std::string_view text, bool local)
{
    ScheduleEntry entry;
    entry.IsLocalTime = local;
    EntryParser parser{entry, {}};
    if (!parser.Run(text))
    {
        Debug::LogErrorf("ScheduleDef: invalid schedule entry '{0}': {1}", text, parser.error);
        return std::nullopt;
    }
    return entry;
}

DateTime ScheduleEntry::nowDT() const
{
    return IsLocalTime ? TimeHelper::nowLocalDT() : TimeHelper::nowDT();
}

ScheduleSpan ScheduleEntry::GetTimeToStart(const DateTime& from) const
{
    const std::int64_t periodMs = period.count();
    // An entry without a period would otherwise divide by zero below.
    if (periodMs <= 0)
    {
        return ScheduleSpan::zero();
    }
    // The offset of the start within one period: for "mon/2/1 09:00" it is 7 + 1 days and 540
    // minutes.
    const std::int64_t startInPeriod =
        (std::int64_t{weekOffset} * 7 + (startDay < 0 ? 0 : startDay)) * kDayMs +
        std::int64_t{startMinutes} * kMinuteMs;
    const std::int64_t sinceReference = from.ms() - firstPeriodStart.ms();
    const std::int64_t n = std::clamp<std::int64_t>(sinceReference / periodMs,
                                                    std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    const std::int64_t t = sinceReference - n * periodMs;
    // A start already passed moves on by one period. For a daily start at 18:00, a time 20 hours
    // into the period gives 18 - 20 + 24 = 22 hours; exactly at the start the result is zero.
    return ScheduleSpan(t > startInPeriod ? startInPeriod - t + periodMs : startInPeriod - t);
}

ScheduleSpan ScheduleEntry::GetTimeLeft(const DateTime& from) const
{
    const ScheduleSpan toStart = GetTimeToStart(from);
    // A time to start of zero means the entry starts right now, not that a whole period has gone
    // by. For daily 18:00-20:00 at 19:00, 24 - 23 = 1 hour has passed and 1 hour is left.
    const ScheduleSpan sinceLastStart =
        toStart == ScheduleSpan::zero() ? ScheduleSpan::zero() : period - toStart;
    if (sinceLastStart > duration)
    {
        return ScheduleSpan::zero();
    }
    return duration - sinceLastStart;
}

DateTime ScheduleEntry::GetNextPeriodStart(const DateTime& from) const
{
    return from + GetTimeToStart(from);
}

DateTime ScheduleEntry::GetLastPeriodStart(const DateTime& from) const
{
    const DateTime next = GetNextPeriodStart(from);
    // The next start equals `from` when the entry starts at that very moment, which then also
    // counts as its last start.
    return next <= from ? next : next - period;
}

DateTime ScheduleEntry::GetNextPeriodEnd(const DateTime& from) const
{
    const DateTime end = GetNextPeriodStart(from) + duration;
    // While an occurrence is running, its end lies one period before the end of the next one. For
    // daily 18:00-20:00, 19:00 gives today's 20:00, but exactly 20:00 gives tomorrow's.
    return end - period > from ? end - period : end;
}

DateTime ScheduleEntry::GetLastPeriodEnd(const DateTime& from) const
{
    return GetNextPeriodEnd(from) - period;
}

std::optional<ScheduleDef> ScheduleDef::CreateFromString(std::string_view s, bool local)
{
    if (s.empty())
    {
        return std::nullopt;
    }
    const std::string_view whole = s;
    // The prefix overrides the `local` argument and may be repeated. `whole` keeps it for the log
    // line.
    while (s.starts_with("local:"))
    {
        s.remove_prefix(6);
        local = true;
    }
    ScheduleDef schedule;
    schedule.IsLocalTime = local;
    for (std::string_view piece : Split(s, ','))
    {
        auto entry = ScheduleEntry::Parse(piece, local);
        // One bad entry rejects the whole schedule, so a caller never gets part of it.
        if (!entry)
        {
            Debug::LogErrorf("ScheduleDef: invalid schedule '{0}'", whole);
            return std::nullopt;
        }
        schedule.entries.push_back(*entry);
    }
    return schedule;
}

DateTime ScheduleDef::nowDT() const
{
    return IsLocalTime ? TimeHelper::nowLocalDT() : TimeHelper::nowDT();
}

const ScheduleEntry* ScheduleDef::GetFirstActiveEntry(const DateTime& now) const
{
    // Where entries overlap, the earlier one in the list wins. The pointer refers into `entries`
    // and is valid only while that list is unchanged.
    for (const ScheduleEntry& entry : entries)
    {
        if (entry.IsActiveAt(now))
        {
            return &entry;
        }
    }
    return nullptr;
}

const ScheduleEntry* ScheduleDef::GetMostRecentActiveEntry(const DateTime& now) const
{
    const ScheduleEntry* best = nullptr;
    DateTime bestStart;
    for (const ScheduleEntry& entry : entries)
    {
        const DateTime start = entry.GetLastPeriodStart(now);
        // Compares last starts only, so the entry returned may already have ended. On equal starts
        // the later one in the list wins; null comes back only for an empty schedule.
        if (best == nullptr || start >= bestStart)
        {
            best = &entry;
            bestStart = start;
        }
    }
    return best;
}

namespace
{
// The entry's time to start at `now`, or at its own now when none is given.
ScheduleSpan SmallestTimeToStart(const std::vector<ScheduleEntry>& entries,
                                 const std::optional<DateTime>& now)
{
    std::optional<ScheduleSpan> best;
    for (const ScheduleEntry& entry : entries)
    {
        const ScheduleSpan toStart = entry.GetTimeToStart(now ? *now : entry.nowDT());
        // Compared in whole seconds, so 5400 ms and 5100 ms count as equal and the earlier entry
        // in the list is kept, with its own milliseconds.
        if (!best || toStart.count() / 1000 < best->count() / 1000)
        {
            best = toStart;
        }
    }
    return best.value_or(ScheduleSpan::zero());
}

// Applies `pick` to each entry and keeps the earliest or latest time; without entries it gives
// `now`.
template <class Pick>
DateTime Over(const std::vector<ScheduleEntry>& entries, const DateTime& now, Pick pick,
              bool earliest)
{
    std::optional<DateTime> best;
    for (const ScheduleEntry& entry : entries)
    {
        const DateTime t = pick(entry);
        if (!best || (earliest ? t < *best : t > *best))
        {
            best = t;
        }
    }
    return best.value_or(now);
}
}  // namespace

ScheduleSpan ScheduleDef::GetNextStartTime(const DateTime& now) const
{
    return SmallestTimeToStart(entries, now);
}

// Each entry reads its own clock here, so no time has to be matched to the schedule.
ScheduleSpan ScheduleDef::GetNextStartTime() const
{
    return SmallestTimeToStart(entries, std::nullopt);
}

DateTime ScheduleDef::GetNextPeriodEnd(const DateTime& now) const
{
    // A running entry decides the answer, the first in the list if several overlap, even if
    // another ends sooner. Only when none is running is the earliest end of all entries taken.
    if (const ScheduleEntry* running = GetFirstActiveEntry(now))
    {
        return now + running->GetTimeLeft(now);
    }
    return Over(
        entries, now, [&](const ScheduleEntry& e) { return e.GetNextPeriodEnd(now); }, true);
}

DateTime ScheduleDef::GetNextPeriodStart(const DateTime& now) const
{
    return Over(
        entries, now, [&](const ScheduleEntry& e) { return e.GetNextPeriodStart(now); }, true);
}

DateTime ScheduleDef::GetLastPeriodStart(const DateTime& now) const
{
    return Over(
        entries, now, [&](const ScheduleEntry& e) { return e.GetLastPeriodStart(now); }, false);
}

DateTime ScheduleDef::GetLastPeriodEnd(const DateTime& now) const
{
    return Over(
        entries, now, [&](const ScheduleEntry& e) { return e.GetLastPeriodEnd(now); }, false);
}

}  // namespace Kv4
