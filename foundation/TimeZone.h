#pragma once
// The local time zone that local-time views of the clock use. It is injectable: tests and
// tools pin a zone, the device uses its own by default.

#include <cstdint>
#include <memory>
#include <string>

namespace Kv4
{
class TimeZone
{
public:
    virtual ~TimeZone() = default;

    // The offset of local time from UTC in milliseconds at the UTC instant `utcMs`
    // (milliseconds since 1970-01-01 00:00 UTC).
    virtual std::int64_t OffsetAt(std::int64_t utcMs) const = 0;

    // The local wall-clock time of a UTC instant, counted in milliseconds since 1970 as if it
    // were UTC.
    std::int64_t ToLocal(std::int64_t utcMs) const { return utcMs + OffsetAt(utcMs); }

    // A zone that is always `offsetMinutes` ahead of UTC (negative: behind).
    static std::shared_ptr<const TimeZone> Fixed(int offsetMinutes);
    // The device's zone as the C library reports it (TZ variable or the system setting).
    static std::shared_ptr<const TimeZone> System();

    // The zone local-time views use: the system zone unless one was set.
    static const TimeZone& Local();
    // Replaces the local zone; null restores the system zone. Main thread only.
    static void SetLocal(std::shared_ptr<const TimeZone> zone);

protected:
    TimeZone() = default;
};

}  // namespace Kv4
