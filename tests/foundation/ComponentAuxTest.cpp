/*
 * Checks the searches for components near each other, which write list indices into a caller's
 * buffer and return how many they wrote, or -1 when they refuse it. Limits are squared distances.
 * The fixture puts four dots on the x axis in a freshly reset world, the second and fourth at the
 * same spot.
 */
#include "foundation/ComponentAux.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"

namespace
{
class Dot : public Engine::Component
{
};

class ComponentAuxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Engine::World::Reset();
        for (float x : {0.0f, 1.0f, 3.0f, 1.0f})
        {
            // Each dot gets its own object so that it has a transform of its own.
            auto* d = Engine::GameObject::Create("dot")->AddComponent<Dot>();
            d->transform()->SetPosition({x, 0, 0});
            dots.push_back(d);
        }
    }
    void TearDown() override { Engine::World::Reset(); }

    std::vector<Dot*> dots;
    std::array<int, 8> buffer{};
};
}  // namespace

TEST_F(ComponentAuxTest, NeighboursToSkipItselfAndIncludeTheExactDistance)
{
    const int n = ComponentAux::FindNeighboursTo<Dot>(buffer, 8, dots, dots[1], 4.0f);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 2);  // distance 2, squared 4: counts
    EXPECT_EQ(buffer[2], 3);
    // Dots 1 and 3 are at distance 1; dot 2 has the squared distance 9 and is left out.
    EXPECT_EQ(ComponentAux::FindNeighbours<Dot>(dots[0], buffer, 8, dots, 1.0f), 2);
}

TEST_F(ComponentAuxTest, NeighboursStopAtTheBufferAndRefuseASmallOne)
{
    // The capacity is measured against the list, not the hits: three neighbours would fit, but
    // four dots need room for four.
    EXPECT_EQ(ComponentAux::FindNeighboursTo<Dot>(buffer, 3, dots, dots[1], 100.0f), -1);
    std::array<int, 4> small{-9, -9, -9, -9};
    EXPECT_EQ(ComponentAux::FindNeighboursTo<Dot>(small, 4, dots, dots[0], 100.0f), 3);
}

TEST_F(ComponentAuxTest, PairsAreEncodedInOrder)
{
    const int n = ComponentAux::FindNeighbouringPairs<Dot>(buffer, 8, dots, 1.0f);
    ASSERT_EQ(n, 3);
    // The lower index sits above bit 16 and the higher one below it, so indices must fit in 16
    // bits.
    EXPECT_EQ(buffer[0], (0 << 16) | 1);
    EXPECT_EQ(buffer[1], (0 << 16) | 3);
    EXPECT_EQ(buffer[2], (1 << 16) | 3);
}

TEST_F(ComponentAuxTest, PairsRefuseASmallBufferEvenWithFewPairsAndNeedTwoElements)
{
    EXPECT_EQ(ComponentAux::FindNeighbouringPairs<Dot>(buffer, 3, dots, 0.0f), -1);
    const std::vector<Dot*> one = {dots[0]};
    EXPECT_EQ(ComponentAux::FindNeighbouringPairs<Dot>(buffer, 8, one, 100.0f), 0);
    std::array<int, 4> full{};
    // All six pairs are in range, but writing stops when the four slots are full.
    EXPECT_EQ(ComponentAux::FindNeighbouringPairs<Dot>(full, 4, dots, 100.0f), 4);
}
