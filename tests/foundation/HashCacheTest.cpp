/*
 * Checks that HashCache accepts a hash code once and refuses more when its capacity is used up.
 */
#include "foundation/HashCache.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

TEST(HashCache, EqualHashCodesAreAddedOnce)
{
    std::array<std::int32_t, 4> buffer{};
    HashCache cache(buffer, 4);
    EXPECT_TRUE(cache.Add(std::string("zombie")));
    EXPECT_FALSE(cache.Add(std::string("zombie")));
    EXPECT_TRUE(cache.Add(42));
    EXPECT_EQ(cache.count, 2);
}

TEST(HashCache, FullBufferRefusesNewCodes)
{
    // The buffer has room for eight, but the capacity of 2 sets the limit.
    std::array<std::int32_t, 8> buffer{};
    HashCache cache(buffer, 2);
    EXPECT_TRUE(cache.AddHash(1));
    EXPECT_TRUE(cache.AddHash(2));
    EXPECT_FALSE(cache.AddHash(3));
    // Refused on both counts: already stored, and no slot left.
    EXPECT_FALSE(cache.AddHash(1));
    // A capacity beyond the buffer is held to the buffer.
    std::array<std::int32_t, 1> tiny{};
    HashCache bounded(tiny, 5);
    EXPECT_TRUE(bounded.AddHash(7));
    EXPECT_FALSE(bounded.AddHash(8));
}
