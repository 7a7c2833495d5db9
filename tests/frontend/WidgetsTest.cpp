// The shared widgets: the tracked button's analytics report and path, the animated button's
// state looks, the reference-counted spinner, the radial meter, the rectangle helpers and the
// menu background's fade.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/UIHelpers.h"
#include "frontend/WNXButton.h"
#include "frontend/Widgets.h"
#include "meta/MetaAnalytics.h"
#include "platform/analytics/Analytics.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/render/Lighting.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Canvas.h"
#include "support/FreshWorld.h"

namespace
{
// Puts small widgets under one canvas, drives them by direct calls instead of real input, and
// reads their state back. The base gives a new world and a console record, and the constructor
// empties the analytics queue, which is shared by the whole process, so that reports can be
// counted from zero. Layout, and anything that fades, needs a canvas update or some frames before
// it can be measured. Several tests leave parts out on purpose, to fix how a widget behaves
// without them.
class Widgets : public TestSupport::FreshWorld
{
protected:
    Widgets()
    {
        Analytics::Service::Clear();
        root = Engine::GameObject::Create("Canvas");
        root->AddComponent<UI::RectTransform>();
        root->AddComponent<UI::Canvas>();
    }
    // The child is parented without keeping its world placement, then given its size; 100 by 100
    // unless a test asks otherwise.
    Engine::GameObject* Child(Engine::GameObject* parent, const std::string& name,
                              glm::vec2 size = {100, 100})
    {
        auto* go = Engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<UI::RectTransform>()->sizeDelta = size;
        return go;
    }
    static std::string Text(const Analytics::Event& e, const char* key)
    {
        const Analytics::Value* v = e.Find(key);
        return v != nullptr ? std::get<std::string>(*v) : "<none>";
    }

    Engine::GameObject* root = nullptr;
};

TEST_F(Widgets, TrackedButtonReportsBeforeItActsWithItsNameOrPath)
{
    auto* popup = Child(root, "Popup");
    auto* button = Child(popup, "BuyButton")->AddComponent<FE::WNXButton>();
    std::vector<std::size_t> reportsAtClick;
    // The listener notes how many reports are queued at the moment it runs, which shows the order
    // of reporting and acting.
    button->onClick.AddListener([&] { reportsAtClick.push_back(MetaAnalytics::queued().size()); });

    button->OnPointerClick({});
    EXPECT_EQ(FE::WNXButton::GetPath(*button->transform()), "Canvas/Popup/BuyButton");
    // With these three fields unset the first click reported the path, "Click" and an empty extra;
    // now their values must take over.
    button->buttonName = "Buy";
    button->buttonAction = "Purchase";
    button->buttonExtra = "gold_1";
    button->OnSubmit();

    ASSERT_EQ(MetaAnalytics::queued().size(), 2u);
    // The first click already sees 1 report and the second 2; acting before reporting would give 0
    // and 1.
    EXPECT_EQ(reportsAtClick, (std::vector<std::size_t>{1, 2}));
    const Analytics::Event& byPath = MetaAnalytics::queued()[0];
    EXPECT_EQ(byPath.name, "uiAction");
    EXPECT_EQ(Text(byPath, "UIName"), "Canvas/Popup/BuyButton");
    EXPECT_EQ(Text(byPath, "UIAction"), "Click");
    EXPECT_EQ(Text(byPath, "UIExtra"), "");
    const Analytics::Event& named = MetaAnalytics::queued()[1];
    EXPECT_EQ(Text(named, "UIName"), "Buy");
    EXPECT_EQ(Text(named, "UIAction"), "Purchase");
    EXPECT_EQ(Text(named, "UIExtra"), "gold_1");

    // A long path keeps only its last 72 characters.
    auto* deep = Child(root, std::string(90, 'x'));
    auto* far = Child(deep, "Tail")->AddComponent<FE::WNXButton>();
    far->OnPointerClick({});
    const std::string sentName = Text(MetaAnalytics::queued().back(), "UIName");
    EXPECT_EQ(sentName.size(), 72u);
    const std::string path = FE::WNXButton::GetPath(*far->transform());
    // "Canvas/" is 7 characters, the long name 90 and "/Tail" 5, together 102. Keeping the last 72
    // drops the first 30, hence substr(30).
    ASSERT_EQ(path.size(), 102u);
    EXPECT_EQ(sentName, path.substr(30));
}

// Replaces the four looks with entries in a list, so a test can compare the exact sequence. Only
// the normal look marks an instant change, with "!".
struct LookButton final : FE::UIAnimButton
{
    std::vector<std::string> looks;
    void SetNormal(bool instant) override { looks.push_back(instant ? "normal!" : "normal"); }
    void SetHighlighted(bool) override { looks.push_back("highlighted"); }
    void SetPressed(bool) override { looks.push_back("pressed"); }
    void SetDisabled(bool) override { looks.push_back("disabled"); }
};

// A look is played on a change of state, so repeating a state adds nothing to the list.
TEST_F(Widgets, AnimatedButtonShowsEachNewStateOnce)
{
    auto* button = Child(root, "Nav")->AddComponent<LookButton>();
    // Enabling shows the state it starts in (Normal, the default) without a look.
    EXPECT_TRUE(button->looks.empty());
    button->OnPointerDown({});
    EXPECT_EQ(button->navButtonState, UI::Selectable::SelectionState::Pressed);
    EXPECT_EQ(button->_previousState, UI::Selectable::SelectionState::Normal);
    button->OnSelect();  // still pressed: no change
    button->OnPointerUp({});
    button->SetInteractable(false);
    button->SetInteractable(true);
    button->OnDeselect();
    // Letting go leads to highlighted, not normal, because the button is still selected. The
    // selection also outlasts being disabled, so enabling it again highlights it once more; only
    // the deselect returns it to normal, and not instantly.
    EXPECT_EQ(button->looks,
              (std::vector<std::string>{"pressed", "highlighted", "disabled", "highlighted",
                                        "normal"}));
}

// Shows and hides must balance: the spinner stays up until as many hides as shows have come.
TEST_F(Widgets, SpinnerCountsShowsAndHides)
{
    auto* spinner = Child(root, "Spinner")->AddComponent<FE::Spinner>();
    auto* background = Child(root, "Background")->AddComponent<UI::Image>();
    spinner->_background = background;
    for (int i = 0; i < 3; ++i)
    {
        spinner->_variations.emplace_back(Child(root, "Look" + std::to_string(i)));
    }
    spinner->_variations.emplace_back(nullptr);  // a missing entry is skipped

    spinner->Show();
    spinner->Show();
    int active = 0;
    for (const auto& v : spinner->_variations)
    {
        // The null test comes first, because the list holds an empty entry that must not be
        // dereferenced.
        active += v && v->activeSelf() ? 1 : 0;
    }
    // Two shows still leave a single look active, since the second only raises the count.
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(background->enabled());
    spinner->Hide();
    // One of the two shows is still outstanding, so the first hide changes nothing visible.
    EXPECT_TRUE(spinner->isShowing());
    spinner->Hide();
    EXPECT_FALSE(spinner->isShowing());
    EXPECT_FALSE(background->enabled());
    for (const auto& v : spinner->_variations)
    {
        EXPECT_TRUE(!v || !v->activeSelf());
    }
    EXPECT_FALSE(console.ContainsError("Spinner ref counter is negative"));
    // One hide too many logs the error and leaves the count at 0. At -1 the next show would only
    // bring it back to 0 and the spinner would stay hidden.
    spinner->Hide();
    EXPECT_TRUE(console.ContainsError("Spinner ref counter is negative"));
    EXPECT_EQ(spinner->showCounter(), 0);
    // The next show is a first show again.
    spinner->Show();
    EXPECT_TRUE(background->enabled());
}

TEST_F(Widgets, CircleMeterShowsItsCapAboveAThousandthAndTurnsTheLead)
{
    auto* meter = Child(root, "Meter")->AddComponent<UICircleMeter>();
    auto* fill = meter->gameObject()->AddComponent<UI::Image>();
    fill->SetType(UI::Image::Type::Filled);
    auto* cap = Child(root, "Cap")->AddComponent<UI::Image>();
    auto* lead = Child(root, "Lead");
    auto* leadImage = lead->AddComponent<UI::Image>();
    meter->meter = fill;
    meter->meterCap = cap;
    meter->meterLead = lead->GetComponent<UI::RectTransform>();
    meter->meterLeadImage = leadImage;

    // The threshold itself still counts as empty: 0.001 hides cap and lead, 0.0011 shows them.
    meter->SetFill(0.001f);
    EXPECT_FALSE(cap->enabled());
    EXPECT_FALSE(leadImage->enabled());
    meter->SetFill(0.0011f);
    EXPECT_TRUE(cap->enabled());
    EXPECT_TRUE(leadImage->enabled());
    meter->SetFill(0.25f);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.25f);
    // A quarter fill is 0.25 * 360 = 90 degrees clockwise, so the lead's up direction must point
    // along +x.
    const glm::vec3 up = lead->transform()->up();
    EXPECT_NEAR(up.x, 1, 1e-5f);  // -90 degrees about the view axis: up turns to the right
    EXPECT_NEAR(up.y, 0, 1e-5f);

    // Without its parts the meter still keeps its state.
    auto* bare = Child(root, "Bare")->AddComponent<UICircleMeter>();
    bare->SetFill(0.5f);
    EXPECT_TRUE(bare->showing());
}

TEST_F(Widgets, RectangleHelpersMeasureAndResizeAboutThePivot)
{
    auto* go = Child(root, "Box", {100, 50});
    UI::RectTransform& rt = *go->GetComponent<UI::RectTransform>();
    // World rectangles come from the layout, so the canvases are updated before each measurement;
    // without that the old size would be read.
    UI::Canvas::ForceUpdateCanvases();
    const UI::Rect before = UIHelpers::GetWorldRect(rt);
    EXPECT_EQ(before.size, glm::vec2(100, 50));
    EXPECT_EQ(UIHelpers::WorldBounds(rt).size, glm::vec3(100, 50, 0));

    UIHelpers::SetWidth(rt, 140);
    UI::Canvas::ForceUpdateCanvases();
    UI::Rect after = UIHelpers::GetWorldRect(rt);
    EXPECT_EQ(after.size, glm::vec2(140, 50));
    // The pivot is in the middle, so the 40 units added are split evenly and the left edge moves
    // 20 to the left.
    EXPECT_FLOAT_EQ(after.min.x, before.min.x - 20);

    rt.pivot = {0, 0.5f};
    UI::Canvas::ForceUpdateCanvases();
    // Changing the pivot can itself move the box, so the left edge is measured again before
    // resizing.
    const UI::Rect pinned = UIHelpers::GetWorldRect(rt);
    UIHelpers::SetWidth(rt, 200);
    UIHelpers::SetHeight(rt, 50);
    UI::Canvas::ForceUpdateCanvases();
    after = UIHelpers::GetWorldRect(rt);
    // With the pivot on the left edge, all the growth goes to the right.
    EXPECT_FLOAT_EQ(after.min.x, pinned.min.x);
    EXPECT_FLOAT_EQ(after.max().x, pinned.min.x + 200);
    EXPECT_EQ(UIHelpers::GetSize(rt), glm::vec2(200, 50));
}

TEST_F(Widgets, ColourTextCutsChannelsAndLayersGoDown)
{
    // Half a channel is 0.5 * 255 = 127.5. This helper cuts it to 127, 7F, while the toolkit's own
    // function rounds to 128, 80, and leaves out the "#".
    EXPECT_EQ(UIHelpers::ToRGBAString({1, 0.5f, 0, 1}), "#FF7F00FF");
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "deprecated"));
    EXPECT_EQ(UI::ToHtmlStringRGBA({1, 0.5f, 0, 1}), "FF8000FF");

    auto* a = Child(root, "A");
    auto* b = Child(a, "B");
    auto* c = Child(b, "C");
    UIHelpers::SetLayerRecursively(*a, 5);
    EXPECT_EQ(a->layer(), 5);
    // The grandchild is checked to show that the layer goes down more than one level, and the root
    // to show that it doesn't go up.
    EXPECT_EQ(c->layer(), 5);
    EXPECT_EQ(root->layer(), 0);
}

TEST_F(Widgets, MenuBackgroundFadesTheSkyInFromBlackAndOutAgain)
{
    auto* camera = Engine::GameObject::Create("MenuCamera");
    auto material = std::make_shared<Render::Material>("Sky", "Skybox/Cubemap");
    // A grey start shows that the component sets black at once, and that the fade ends at white
    // rather than at the colour it found.
    material->SetColor(glm::vec4(0.3f));
    camera->AddComponent<Render::Skybox>()->material = material;
    auto* vfx = camera->AddComponent<FE::MenuBackgroundVFX>();
    EXPECT_EQ(material->color(), glm::vec4(0, 0, 0, 1));
    Engine::World::RunFrames(30);  // 1 s of 2
    EXPECT_GT(material->color().r, 0.1f);
    EXPECT_LT(material->color().r, 0.99f);
    // The two second fade takes 60 frames at 30 a second; 30 + 40 = 70 leaves ten to spare, as do
    // the 70 for the fade out.
    Engine::World::RunFrames(40);
    EXPECT_EQ(material->color(), glm::vec4(1));
    vfx->ClearBackground();
    Engine::World::RunFrames(70);
    EXPECT_EQ(material->color(), glm::vec4(0, 0, 0, 1));
}
}  // namespace
