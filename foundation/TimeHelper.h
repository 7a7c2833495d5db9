#pragma once
// The game's clock: the last server time stamp plus the real time the device has run since it
// arrived, so changing the device's own clock changes nothing. Milliseconds since 1970 UTC;
// 0 until the first stamp. The state is process-wide; the component's per-frame step marks
// frame boundaries so that every read within one frame sees the same uptime. Put the component
// on an object that lives for the whole run (without it the uptime, and `now`, stand still).

#include <cstdint>

#include "foundation/DateTime.h"
#include "platform/engine/Component.h"

namespace Kv4
{
class TimeHelper : public Engine::Component
{
public:
    // 0 while no server stamp has arrived.
    static std::int64_t now();
    // Called for every server reply carrying a stamp above 0.
    static void SetServerTime(std::int64_t ts, std::int64_t debugOffsetMs);
    // Real milliseconds since start-up, sampled at most once per frame mark.
    static std::int64_t timeSinceStartup();
    // The device's own UTC clock in whole milliseconds.
    static std::int64_t clientTime();
    static DateTime nowDT();
    static DateTime nowLocalDT();
    static DateTime MillisecondsSinceEpochToUTCTime(double ms);
    static DateTime MillisecondsSinceEpochToLocalTime(double ms);
    // The date's kind is ignored: a local date counts as if it were UTC.
    static std::int64_t ToMillisecondsSinceEpoch(const DateTime& dt);
    static std::int64_t millisecondsSince(std::int64_t t);
    static float secondsSince(std::int64_t t);
    static float minutesSince(std::int64_t t);
    static float hoursSince(std::int64_t t);
    static float daysSince(std::int64_t t);
    // Makes the next timeSinceStartup read sample again within the same frame.
    static void ForceUpdate();

    static std::int64_t serverTime() { return serverTime_; }
    static std::int64_t debugOffsetMs() { return debugOffset_; }
    static std::int64_t serverTimeUpdateTime() { return serverTimeUpdateTime_; }

    // Back to the start-up state (all fields 0); for tests and a fresh world.
    static void ResetState();

protected:
    void Update() override;

private:
    static inline std::int64_t serverTime_ = 0;
    static inline std::int64_t debugOffset_ = 0;
    static inline std::int64_t serverTimeUpdateTime_ = 0;
    static inline std::int64_t xtime_ = 0;
    static inline std::int32_t xtimeFrameCount_ = 0;
    static inline std::int32_t xmasterFrameCount_ = 0;
};

}  // namespace Kv4
