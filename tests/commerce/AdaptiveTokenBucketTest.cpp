// The adaptive token bucket: a full bucket lets all but its last token go, a dry bucket slows
// its refill, and a quiet time brings it back to full speed.

#include <gtest/gtest.h>

#include "commerce/AdaptiveTokenBucket.h"

namespace
{
using namespace std::chrono_literals;

TEST(AdaptiveTokenBucket, AFullBucketLetsNineOfTenGoWithoutTimePassing)
{
    AdaptiveTokenBucket bucket(10, 0.05f, 2.0f);
    bucket.SetNow(bucket.lastAddTime);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_TRUE(bucket.MaySend()) << i;
    }
    EXPECT_FALSE(bucket.MaySend());
    EXPECT_FLOAT_EQ(bucket.tokensInBucket, 1.0f);
    EXPECT_FLOAT_EQ(bucket.addTokenPeriod, 0.05f);
}

TEST(AdaptiveTokenBucket, RunningDryDoublesThePeriodUpToTheSlowest)
{
    AdaptiveTokenBucket bucket(10, 0.05f, 2.0f);
    bucket.SetNow(bucket.lastAddTime);
    bucket.tokensInBucket = 1.5f;
    EXPECT_TRUE(bucket.MaySend());
    EXPECT_FLOAT_EQ(bucket.addTokenPeriod, 0.1f);
    for (int i = 0; i < 8; ++i)
    {
        bucket.tokensInBucket = 1.5f;
        bucket.MaySend();
    }
    EXPECT_FLOAT_EQ(bucket.addTokenPeriod, 2.0f);
}

TEST(AdaptiveTokenBucket, AQuietTimeRefillsAndRestoresTheFastestPeriod)
{
    AdaptiveTokenBucket bucket(10, 0.05f, 2.0f);
    const auto start = bucket.lastAddTime;
    bucket.SetNow(start);
    bucket.tokensInBucket = 1.5f;
    bucket.MaySend();
    ASSERT_FLOAT_EQ(bucket.addTokenPeriod, 0.1f);
    // Half a second at 0.1 s a token: five tokens, not yet full.
    bucket.SetNow(start + 500ms);
    bucket.UpdateTokensForElapsedTime();
    EXPECT_NEAR(bucket.tokensInBucket, 5.5f, 1e-3f);
    EXPECT_FLOAT_EQ(bucket.addTokenPeriod, 0.1f);
    bucket.SetNow(start + 5s);
    bucket.UpdateTokensForElapsedTime();
    EXPECT_FLOAT_EQ(bucket.tokensInBucket, 10.0f);
    EXPECT_FLOAT_EQ(bucket.addTokenPeriod, 0.05f);
}
}  // namespace
