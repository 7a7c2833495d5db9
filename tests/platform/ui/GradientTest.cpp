// Colour gradients (shared keys, flat ends) and the effect that tints a graphic by one.

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/ui/Gradient.h"
#include "support/FreshWorld.h"

namespace
{
using GradientEffect = TestSupport::FreshWorld;

TEST_F(GradientEffect, TintsTheGraphicBottomToTopWhileEnabled)
{
    auto* go = Engine::GameObject::Create("Tinted");
    go->AddComponent<UI::RectTransform>();
    go->AddComponent<UI::Image>();
    auto* effect = go->AddComponent<UI::GradientEffect>();
    auto* image = effect->GetComponent<UI::Image>();
    image->SetColor({1, 1, 1, 1});
    // Black and opaque at the bottom, white and half transparent at the top. Over the white image
    // the vertex colours should equal the gradient itself: red is t and alpha is 1 - 0.5t, with t
    // the height within the rectangle.
    effect->SetGradient(UI::Gradient({0, 0, 0, 1}, {1, 1, 1, 0.5f}));
    EXPECT_TRUE(image->verticesDirty());
    image->Rebuild();
    ASSERT_EQ(image->mesh().vertices().size(), 4u);
    const UI::Rect r = image->rectTransform().rect();
    for (const UI::UIVertex& v : image->mesh().vertices())
    {
        const float t = (v.position.y - r.min.y) / r.size.y;
        EXPECT_NEAR(v.color.r, t, 1e-5f);
        EXPECT_NEAR(v.color.a, 1 - 0.5f * t, 1e-5f);
    }
    effect->SetEnabled(false);
    image->Rebuild();
    // The rebuild starts again from the image's own colour, so no tint lingers.
    EXPECT_EQ(image->mesh().vertices()[0].color, UI::Color(1.0f));
}

TEST(Gradient, EvaluatesKeysHeldFlatOutsideAndCopiesShareClonesDoNot)
{
    UI::Gradient g;
    // The keys are given out of order on purpose. At 0.5, half way from 0.25 to 0.75, blue and red
    // mix equally.
    g.SetKeys({{{1, 0, 0, 1}, 0.75f}, {{0, 0, 1, 1}, 0.25f}}, {{1, 0.5f}});
    EXPECT_EQ(g.Evaluate(0), UI::Color(0, 0, 1, 1));
    EXPECT_EQ(g.Evaluate(0.5f), UI::Color(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(g.Evaluate(2), UI::Color(1, 0, 0, 1));
    UI::Gradient shared = g;
    UI::Gradient own = g.Clone();
    g.SetKeys({}, {});
    // The copy shares the emptied keys and falls back to white, while the clone keeps its own.
    EXPECT_EQ(shared.Evaluate(0), UI::Color(1.0f));
    EXPECT_EQ(own.Evaluate(0), UI::Color(0, 0, 1, 1));
}
}  // namespace
