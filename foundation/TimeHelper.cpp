/*
 * Extrapolates server time from the last stamp by adding the uptime elapsed since it was stored.
 * Uptime is cached against a frame mark that Update moves on, so reads between two marks agree.
 * The date views pass through one range check before reaching the calendar, and the "since"
 * helpers are differences from now().
 */
#include "foundation/TimeHelper.h"

#include <chrono>
#include <cmath>

#include "foundation/Debug.h"
#include "foundation/TimeZone.h"
#include "platform/engine/Time.h"

namespace Kv4
{
namespace
{
// Outside input (stamps in tables and replies) must not overflow the calendar.
std::int64_t ToWholeMs(double ms)
{
    // Must come before the range check: both comparisons are false for NaN, which would then reach
    // llround.
    if (std::isnan(ms))
    {
        Debug::LogErrorf("TimeHelper: {0} is not a time; using 1970-01-01", "NaN");
        return 0;
    }
    if (ms < static_cast<double>(DateTime::kMinMs) || ms > static_cast<double>(DateTime::kMaxMs))
    {
        Debug::LogErrorf("TimeHelper: {0} ms is outside the calendar; clamped", ms);
        return ms < 0 ? DateTime::kMinMs : DateTime::kMaxMs;
    }
    return std::llround(ms);
}
}  // namespace

std::int64_t TimeHelper::now()
{
    // Without a stamp, uptime alone would pass for a time just after 1970.
    if (serverTime_ == 0)
    {
        return 0;
    }
    // A stamp of 1,000,000 stored at uptime 5,000 and read at uptime 8,000 gives 1,003,000.
    return serverTime_ + timeSinceStartup() - serverTimeUpdateTime_;
}

void TimeHelper::SetServerTime(std::int64_t ts, std::int64_t debugOffsetMs)
{
    serverTime_ = ts;
    debugOffset_ = debugOffsetMs;
    // Stored together with the stamp, since now() is only right when both belong to the same
    // moment.
    serverTimeUpdateTime_ = timeSinceStartup();
}

std::int64_t TimeHelper::timeSinceStartup()
{
    // Both marks start at 0, so uptime reads 0 until the first Update or ForceUpdate moves the
    // master mark.
    if (xtimeFrameCount_ != xmasterFrameCount_)
    {
        xtimeFrameCount_ = xmasterFrameCount_;
        const float ms = Engine::Time::realtimeSinceStartup() * 1000.0f;
        xtime_ = static_cast<std::int64_t>(static_cast<double>(ms) + 0.5);
    }
    return xtime_;
}

std::int64_t TimeHelper::clientTime()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DateTime TimeHelper::nowDT()
{
    return MillisecondsSinceEpochToUTCTime(static_cast<double>(now()));
}

DateTime TimeHelper::nowLocalDT()
{
    return MillisecondsSinceEpochToLocalTime(static_cast<double>(now()));
}

DateTime TimeHelper::MillisecondsSinceEpochToUTCTime(double ms)
{
    return DateTime::FromUnixMs(ToWholeMs(ms), DateTimeKind::Utc);
}

DateTime TimeHelper::MillisecondsSinceEpochToLocalTime(double ms)
{
    return DateTime::FromUnixMs(TimeZone::Local().ToLocal(ToWholeMs(ms)), DateTimeKind::Local);
}

std::int64_t TimeHelper::ToMillisecondsSinceEpoch(const DateTime& dt)
{
    return dt.ms();
}

std::int64_t TimeHelper::millisecondsSince(std::int64_t t)
{
    return now() - t;
}

float TimeHelper::secondsSince(std::int64_t t)
{
    return static_cast<float>(millisecondsSince(t)) / 1000.0f;
}

float TimeHelper::minutesSince(std::int64_t t)
{
    return static_cast<float>(millisecondsSince(t)) / 60000.0f;
}

float TimeHelper::hoursSince(std::int64_t t)
{
    return static_cast<float>(millisecondsSince(t)) / 60000.0f / 60.0f;
}

float TimeHelper::daysSince(std::int64_t t)
{
    return static_cast<float>(millisecondsSince(t)) / 60000.0f / 1440.0f;
}

void TimeHelper::ForceUpdate()
{
    // Negative marks cannot equal a real frame count, and counting on down (-1, -2) makes repeated
    // calls within one frame each trigger a new sample. The next Update restores the frame count.
    xmasterFrameCount_ = xmasterFrameCount_ < 0 ? xmasterFrameCount_ - 1 : -1;
}

void TimeHelper::ResetState()
{
    serverTime_ = 0;
    debugOffset_ = 0;
    serverTimeUpdateTime_ = 0;
    xtime_ = 0;
    xtimeFrameCount_ = 0;
    xmasterFrameCount_ = 0;
}

void TimeHelper::Update()
{
    xmasterFrameCount_ = Engine::Time::frameCount();
}

}  // namespace Kv4
