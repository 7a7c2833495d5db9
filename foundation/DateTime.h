#pragma once
// A calendar date and time to the millisecond, in UTC or in local wall-clock time. The value is
// the milliseconds since 1970-01-01 00:00 of its own clock (a local time counted as if it were
// UTC), so arithmetic and comparisons ignore the kind.

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>

namespace Kv4
{
enum class DateTimeKind : std::uint8_t
{
    Utc,
    Local,
};

class DateTime
{
public:
    // Year 1 to 9999, as far as any calendar value goes.
    static constexpr std::int64_t kMinMs = -62135596800000;
    static constexpr std::int64_t kMaxMs = 253402300799999;

    constexpr DateTime() = default;
    constexpr DateTime(std::int64_t ms, DateTimeKind kind) : ms_(Clamp(ms)), kind_(kind) {}
    // 1970-01-01 00:00 UTC plus `ms`.
    static constexpr DateTime FromUnixMs(std::int64_t ms, DateTimeKind kind = DateTimeKind::Utc)
    {
        return DateTime(ms, kind);
    }
    static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int millisecond = 0,
                              DateTimeKind kind = DateTimeKind::Utc);

    // Milliseconds since 1970-01-01 00:00 on this value's own clock.
    constexpr std::int64_t ms() const { return ms_; }
    constexpr DateTimeKind kind() const { return kind_; }

    int Year() const;
    int Month() const;  // 1 to 12
    int Day() const;    // 1 to 31
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    int DayOfWeek() const;  // 0 Sunday to 6 Saturday
    // "2024-05-01 13:45:00.250"
    std::string ToString() const;

    friend constexpr bool operator==(const DateTime& a, const DateTime& b)
    {
        return a.ms_ == b.ms_;
    }
    friend constexpr auto operator<=>(const DateTime& a, const DateTime& b)
    {
        return a.ms_ <=> b.ms_;
    }
    friend constexpr std::chrono::milliseconds operator-(const DateTime& a, const DateTime& b)
    {
        return std::chrono::milliseconds(a.ms_ - b.ms_);
    }
    friend constexpr DateTime operator+(const DateTime& a, std::chrono::milliseconds d)
    {
        return DateTime(a.ms_ + d.count(), a.kind_);
    }
    friend constexpr DateTime operator-(const DateTime& a, std::chrono::milliseconds d)
    {
        return DateTime(a.ms_ - d.count(), a.kind_);
    }

private:
    static constexpr std::int64_t Clamp(std::int64_t ms)
    {
        return ms < kMinMs ? kMinMs : (ms > kMaxMs ? kMaxMs : ms);
    }

    std::int64_t ms_ = 0;
    DateTimeKind kind_ = DateTimeKind::Utc;
};

}  // namespace Kv4
