#pragma once
// A small rate limiter: a bucket of tokens that refills one token per period, the period
// doubling (up to the slowest) each time the bucket runs dry and falling back to the fastest
// once it is full again.

#include <chrono>
#include <optional>

class AdaptiveTokenBucket
{
public:
    using Clock = std::chrono::steady_clock;

    // A full bucket, refilling at the fastest period.
    AdaptiveTokenBucket(int bucketSize, float fastestAddTokenPeriod, float slowestAddTokenPeriod);

    // Whether one more message may go out now; takes its token when it may.
    bool MaySend();
    void UpdateTokensForElapsedTime();

    // For tests: the time the bucket takes as now.
    void SetNow(Clock::time_point now) { now_ = now; }

    int bucketSize = 0;
    float fastestAddTokenPeriod = 0;
    float slowestAddTokenPeriod = 0;
    float addTokenPeriod = 0;
    Clock::time_point lastAddTime;
    float tokensInBucket = 0;

private:
    Clock::time_point Now() const { return now_ ? *now_ : Clock::now(); }

    std::optional<Clock::time_point> now_;
};
