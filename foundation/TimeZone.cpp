/*
 * Supplies UTC offsets from either a constant or the C library, and keeps the process-wide choice
 * of local zone. An empty choice means the system zone.
 */
#include "foundation/TimeZone.h"

#include <ctime>

namespace Kv4
{
namespace
{
class FixedZone final : public TimeZone
{
public:
    explicit FixedZone(int offsetMinutes) : offsetMs_(std::int64_t{offsetMinutes} * 60'000) {}
    std::int64_t OffsetAt(std::int64_t) const override { return offsetMs_; }

private:
    std::int64_t offsetMs_;
};

class SystemZone final : public TimeZone
{
public:
    std::int64_t OffsetAt(std::int64_t utcMs) const override
    {
        std::int64_t seconds = utcMs / 1000;
        // Division truncates toward zero, so times before 1970 need rounding down: -1 ms gives 0
        // with remainder -1, and becomes second -1.
        if (utcMs % 1000 < 0)
        {
            --seconds;
        }
        const auto t = static_cast<std::time_t>(seconds);
        // Picks up a changed TZ variable; the C library otherwise reads it once.
        tzset();
        std::tm local{};
        // An instant the C library cannot convert is treated as UTC.
        if (localtime_r(&t, &local) == nullptr)
        {
            return 0;
        }
        return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
    }
};

std::shared_ptr<const TimeZone>& Current()
{
    static std::shared_ptr<const TimeZone> zone;
    return zone;
}
}  // namespace

std::shared_ptr<const TimeZone> TimeZone::Fixed(int offsetMinutes)
{
    return std::make_shared<FixedZone>(offsetMinutes);
}

std::shared_ptr<const TimeZone> TimeZone::System()
{
    static const std::shared_ptr<const TimeZone> zone = std::make_shared<SystemZone>();
    return zone;
}

const TimeZone& TimeZone::Local()
{
    const auto& zone = Current();
    // The reference does not keep the zone alive; do not hold it across SetLocal, which may
    // release the last owner.
    return zone ? *zone : *System();
}

void TimeZone::SetLocal(std::shared_ptr<const TimeZone> zone)
{
    Current() = std::move(zone);
}

}  // namespace Kv4
