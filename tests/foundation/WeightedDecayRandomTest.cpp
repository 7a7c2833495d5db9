/*
 * Checks a weighted random picker whose chosen entry loses weight on each draw while the others
 * recover up to their base. The tests seed the engine's shared random generator, so a draw can be
 * repeated or predicted by restoring the seed. Current weights are built by the first draw after
 * the weights are set.
 */
#include "foundation/WeightedDecayRandom.h"

#include <gtest/gtest.h>

#include "platform/engine/Random.h"

namespace
{
class WeightedDecayRandomTest : public ::testing::Test
{
protected:
    void SetUp() override { Engine::Random::InitState(42); }
};
}  // namespace

TEST_F(WeightedDecayRandomTest, ChosenWeightSagsAndOthersStayCapped)
{
    WeightedDecayRandom r;
    r.SetDefaultWeights(3);
    const int first = r.Draw();
    ASSERT_GE(first, 0);
    ASSERT_LT(first, 3);
    ASSERT_TRUE(r.initialized);
    for (int i = 0; i < 3; ++i)
    {
        // The winner drops from 1.0 to 0.6; the others already sit at their cap of 1.0.
        EXPECT_FLOAT_EQ(r.currentWeights()[static_cast<std::size_t>(i)], i == first ? 0.6f : 1.0f);
    }
    EXPECT_FLOAT_EQ(r.weightSum(), 2.6f);
}

TEST_F(WeightedDecayRandomTest, DrawWalksTheCurrentWeights)
{
    // The unit draw decides: replay it to know which choice the walk must land on.
    WeightedDecayRandom r;
    r.weights = {1.0f, 3.0f};
    for (int i = 0; i < 50; ++i)
    {
        // Copied before Draw changes the weights; until the first draw only the base weights are
        // usable.
        const std::vector<float> before = r.initialized ? r.currentWeights() : r.weights;
        float sum = before[0] + before[1];
        Engine::Random::InitState(1000 + i);
        const float u = Engine::Random::value();
        // Reseeding rewinds the generator, so Draw consumes the same value as u.
        Engine::Random::InitState(1000 + i);
        // With weights 1 and 3 the sum is 4, so u below 0.25 picks 0.
        const int expected = u * sum < before[0] ? 0 : 1;
        EXPECT_EQ(r.Draw(), expected) << i;
    }
}

TEST_F(WeightedDecayRandomTest, WeightsRecoverButNeverPassTheirBase)
{
    WeightedDecayRandom r;
    r.weights = {0.2f, 5.0f};
    r.redrawPenalty = 10.0f;
    for (int i = 0; i < 100; ++i)
    {
        r.Draw();
        EXPECT_GE(r.currentWeights()[0], 0.0f);
        EXPECT_LE(r.currentWeights()[0], 0.2f);
        EXPECT_LE(r.currentWeights()[1], 5.0f);
    }
}

TEST_F(WeightedDecayRandomTest, SingleChoiceAlwaysAnswersZeroAndStillDraws)
{
    WeightedDecayRandom r;
    r.SetDefaultWeights(1);
    Engine::Random::InitState(7);
    EXPECT_EQ(r.Draw(), 0);
    EXPECT_EQ(r.Draw(), 0);
    const float third = Engine::Random::value();
    Engine::Random::InitState(7);
    Engine::Random::value();
    Engine::Random::value();
    // Equal third values show that each single-choice draw used up exactly one random value.
    EXPECT_EQ(Engine::Random::value(), third);
}

TEST_F(WeightedDecayRandomTest, SetDefaultWeightsStartsAfresh)
{
    WeightedDecayRandom r;
    r.SetDefaultWeights(2);
    r.Draw();
    r.SetDefaultWeights(4);
    EXPECT_FALSE(r.initialized);
    EXPECT_EQ(r.weights, std::vector<float>(4, 1.0f));
    EXPECT_FLOAT_EQ(r.weightSum(), 0.0f);
    r.Draw();
    EXPECT_EQ(r.currentWeights().size(), 4u);
}
