/*
 * Checks a tween definition's defaults and how its settings are copied onto a live tween, either
 * through ApplySettings or through ApplyDef, which hands back the same tween. Duration goes in
 * through the tween's constructor; delay and ease or curve come from the definition.
 */
#include "foundation/TweenDef.h"

#include <gtest/gtest.h>

namespace
{
// A value tween of the kind interface animations make.
class FadeTween : public Tween::Tween
{
public:
    using Tween::Tween;
    float from = 0;
};
}  // namespace

TEST(TweenDef, DefaultsAreOneSecondInOutQuadAndAStraightCurve)
{
    const TweenDef def;
    EXPECT_FLOAT_EQ(def.duration, 1.0f);
    EXPECT_FLOAT_EQ(def.delay, 0.0f);
    EXPECT_EQ(def.ease, Tween::Ease::InOutQuad);
    EXPECT_FALSE(def.useCurve);
    EXPECT_FLOAT_EQ(def.animcurve.Evaluate(0.3f), 0.3f);
}

TEST(TweenDef, ApplySettingsSetsDelayOnlyWhenGivenAndEaseOrCurve)
{
    TweenDef def;
    Tween::Tween keeps(def.duration);
    keeps.SetDelay(0.7f);
    def.ApplySettings(keeps);
    EXPECT_FLOAT_EQ(keeps.delay(), 0.7f);  // a zero delay leaves the tween's own
    EXPECT_EQ(keeps.ease(), Tween::Ease::InOutQuad);
    EXPECT_FALSE(keeps.curve().has_value());

    def.delay = 0.25f;
    def.useCurve = true;
    def.animcurve = Tween::Curve({{0, 0, 0, 0}, {1, 1, 0, 0}});
    FadeTween fade(2.0f);
    FadeTween& same = TweenDefExtension::ApplyDef(fade, def);
    EXPECT_EQ(&same, &fade);
    EXPECT_FLOAT_EQ(fade.delay(), 0.25f);
    ASSERT_TRUE(fade.curve().has_value());
    // 1.25 s minus the 0.25 s delay is half of the 2 s duration, and the symmetric curve gives 0.5
    // there.
    EXPECT_FLOAT_EQ(fade.EasedFractionAt(0.25f + 1.0f), 0.5f);
}
