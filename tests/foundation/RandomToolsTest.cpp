/*
 * Checks that PickRandom returns distinct elements in the order drawn and uses exactly one random
 * draw per pick. The first test seeds the generator, picks, then replays the same draws by hand
 * from the same seed; the second covers counts that are too large, zero or negative.
 */
#include "foundation/RandomTools.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/engine/Random.h"

TEST(RandomTools, PickIsDistinctInDrawOrderWithOneRangeDrawPerPick)
{
    const std::vector<int> values = {10, 20, 30, 40, 50};
    Engine::Random::InitState(99);
    const std::vector<int> picked = RandomTools::PickRandom(values, 2);
    // The next number shows how far the generator has moved; the replay must arrive at the same
    // one.
    const std::uint32_t after = Engine::Random::NextUInt();

    Engine::Random::InitState(99);
    std::vector<int> index = {0, 1, 2, 3, 4};
    const int j0 = Engine::Random::Range(0, 5);
    std::swap(index[0], index[static_cast<std::size_t>(j0)]);
    // Starting at 1 leaves the first pick's slot out of the draw, which keeps the picks distinct.
    const int j1 = Engine::Random::Range(1, 5);
    std::swap(index[1], index[static_cast<std::size_t>(j1)]);
    EXPECT_EQ(Engine::Random::NextUInt(), after);  // exactly two draws were made
    EXPECT_EQ(picked, (std::vector<int>{values[static_cast<std::size_t>(index[0])],
                                        values[static_cast<std::size_t>(index[1])]}));
}

TEST(RandomTools, PickCountIsCappedAndEmptyForNone)
{
    const std::vector<int> values = {1, 2, 3};
    for (int seed = 0; seed < 20; ++seed)
    {
        Engine::Random::InitState(static_cast<std::uint32_t>(seed));
        const auto all = RandomTools::PickRandom(values, 10);
        EXPECT_EQ(std::set<int>(all.begin(), all.end()), (std::set<int>{1, 2, 3}));
    }
    EXPECT_TRUE(RandomTools::PickRandom(values, 0).empty());
    EXPECT_TRUE(RandomTools::PickRandom(values, -2).empty());
    EXPECT_TRUE(RandomTools::PickRandom(std::vector<int>{}, 3).empty());
}
