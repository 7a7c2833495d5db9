/*
 * Checks the arithmetic of easing: Evaluate maps a fraction to an eased one, Curve interpolates
 * between keys with tangents, and Tween combines a duration, a delay and one of the two. Times
 * outside the range hold the end values. The setters can be chained, and nothing here needs a
 * running world.
 */
#include "platform/tween/Tween.h"

#include <gtest/gtest.h>

using Tween::Curve;
using Tween::Ease;

TEST(Tween, EasesRunFromZeroToOneAndClamp)
{
    const Ease all[] = {Ease::Linear,   Ease::InSine,    Ease::OutSine,   Ease::InOutSine,
                        Ease::InQuad,   Ease::OutQuad,   Ease::InOutQuad, Ease::InCubic,
                        Ease::OutCubic, Ease::InOutCubic};
    for (Ease e : all)
    {
        SCOPED_TRACE(static_cast<int>(e));
        EXPECT_NEAR(Tween::Evaluate(e, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(Tween::Evaluate(e, 1.0f), 1.0f, 1e-6f);
        EXPECT_NEAR(Tween::Evaluate(e, -2.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(Tween::Evaluate(e, 3.0f), 1.0f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(Tween::Evaluate(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(Tween::Evaluate(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(Tween::Evaluate(Ease::InOutQuad, 0.25f), 0.125f);
    // The second half mirrors the first: 1 - 2 * 0.25^2 = 0.875, against 2 * 0.25^2 = 0.125 above.
    EXPECT_FLOAT_EQ(Tween::Evaluate(Ease::InOutQuad, 0.75f), 0.875f);
    EXPECT_FLOAT_EQ(Tween::Evaluate(Ease::InOutCubic, 0.5f), 0.5f);
}

TEST(Tween, CurveInterpolatesBetweenKeysAndHoldsOutside)
{
    const Curve line = Curve::Linear(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(line.Evaluate(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(line.Evaluate(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(line.Evaluate(2.0f), 1.0f);
    // Flat tangents give the smooth step; keys given out of order are sorted.
    const Curve step({{1, 1, 0, 0}, {0, 0, 0, 0}});
    EXPECT_FLOAT_EQ(step.Evaluate(0.5f), 0.5f);
    // 3t^2 - 2t^3 at 0.25 is 0.1875 - 0.03125.
    EXPECT_NEAR(step.Evaluate(0.25f), 0.15625f, 1e-6f);
    EXPECT_FLOAT_EQ(Curve().Evaluate(0.5f), 0.0f);
}

TEST(Tween, DelayEaseAndCurveShapeTheFraction)
{
    Tween::Tween tw(2.0f);
    tw.SetDelay(0.5f).SetEase(Ease::InQuad);
    EXPECT_FLOAT_EQ(tw.delay(), 0.5f);
    EXPECT_FLOAT_EQ(tw.EasedFractionAt(0.4f), 0.0f);
    // One second of the two has run after the delay: 0.5, squared by InQuad to 0.25.
    EXPECT_FLOAT_EQ(tw.EasedFractionAt(1.5f), 0.25f);
    EXPECT_FLOAT_EQ(tw.EasedFractionAt(9.0f), 1.0f);

    // The curve ends at 2, so its smooth middle is 1. It replaces the ease until SetEase is given
    // an ease again.
    tw.SetEase(Curve({{0, 0, 0, 0}, {1, 2, 0, 0}}));
    EXPECT_TRUE(tw.curve().has_value());
    EXPECT_FLOAT_EQ(tw.EasedFractionAt(1.5f), 1.0f);
    tw.SetEase(Ease::Linear);
    EXPECT_FALSE(tw.curve().has_value());
    tw.SetDelay(-1.0f);
    EXPECT_FLOAT_EQ(tw.delay(), 0.0f);
}
