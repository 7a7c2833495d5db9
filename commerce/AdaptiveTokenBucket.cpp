/*
 * Decides whether a message may go out now: MaySend first credits the tokens earned since the last
 * update, then spends one if it can.
 */
#include "commerce/AdaptiveTokenBucket.h"

#include <algorithm>

AdaptiveTokenBucket::AdaptiveTokenBucket(int size, float fastest, float slowest)
    : bucketSize(size),
      fastestAddTokenPeriod(fastest),
      slowestAddTokenPeriod(slowest),
      addTokenPeriod(fastest),
      lastAddTime(Clock::now()),
      tokensInBucket(static_cast<float>(size))
{
}

void AdaptiveTokenBucket::UpdateTokensForElapsedTime()
{
    const Clock::time_point now = Now();
    const float elapsed = std::chrono::duration<float>(now - lastAddTime).count();
    if (addTokenPeriod > 0 && elapsed > 0)
    {
        tokensInBucket += elapsed / addTokenPeriod;
    }
    if (tokensInBucket >= static_cast<float>(bucketSize))
    {
        tokensInBucket = static_cast<float>(bucketSize);
        addTokenPeriod = fastestAddTokenPeriod;
    }
    lastAddTime = now;
}

bool AdaptiveTokenBucket::MaySend()
{
    UpdateTokensForElapsedTime();
    // Exactly one token is not enough: with no time passing, a bucket of 3 lets two sends through
    // (3 to 2 to 1) and refuses the third.
    if (tokensInBucket <= 1.0f)
    {
        return false;
    }
    tokensInBucket -= 1.0f;
    if (tokensInBucket < 1.0f)
    {
        addTokenPeriod = std::min(addTokenPeriod * 2.0f, slowestAddTokenPeriod);
    }
    return true;
}
