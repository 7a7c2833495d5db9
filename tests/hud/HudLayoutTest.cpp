// The HUD's layout components: the safe-area fitter, the scheme, mode and show-and-hide
// switches and the gadget-button layouts.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "hud/HudLayout.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;

// Each test builds a small object tree, sets the input or scheme state its component reads, then
// switches the component on through Make and checks the transforms, anchors or active flags it
// leaves. Screen facts and the control scheme are global state, so the fixture clears the input
// system on both sides of a test and puts the scheme back afterwards. Callers of Make must
// deactivate the object first, so that activation comes after the properties are set.
class HudLayoutTest : public TestSupport::FreshWorld
{
protected:
    HudLayoutTest() { Input::System::Reset(); }
    ~HudLayoutTest() override
    {
        Input::System::Reset();
        // The scheme is a global that outlives the fixture, so a test that changes it would
        // otherwise alter the ones run after it.
        Constants::GameGlobals::controlScheme = ControlScheme::Casual;
    }
    static GameObject* Child(GameObject* parent, const std::string& name)
    {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetParent(parent->transform());
        return o;
    }
    // An inactive object with a component of type T given `props`, then switched on.
    template <class T>
    static T& Make(GameObject* o, std::initializer_list<std::pair<const char*, const char*>> props)
    {
        T* c = o->AddComponent<T>();
        for (const auto& [key, value] : props)
        {
            // A rejected key or value fails the test and names the key, but the remaining
            // properties are still applied.
            EXPECT_TRUE(c->SetSceneProperty(key, value)) << key;
        }
        // Activation comes last, so a component that acts on being switched on already sees all
        // its properties.
        o->SetActive(true);
        return *c;
    }
};

TEST_F(HudLayoutTest, TheSafeAreaFitterFollowsTheDevicesHorizontalInsetsOnly)
{
    Input::ScreenFacts screen;
    screen.width = 2000;
    screen.height = 1000;
    screen.safeArea = {100, 50, 1800, 900};  // a left notch of 100 and a bottom bar of 50
    Input::System::SetScreen(screen);
    GameObject* o = GameObject::Create("Playing");
    o->SetActive(false);
    auto* rect = o->AddComponent<UI::RectTransform>();
    Make<FE::ApplyDeviceSafeArea>(o, {});
    Engine::World::Step();
    // The left edge is 100 / 2000 = 0.05 and the right edge (100 + 1800) / 2000 = 0.95. The bottom
    // inset of 50 leaves the vertical anchors at 0 and 1.
    EXPECT_FLOAT_EQ(rect->anchorMin.x, 0.05f);
    EXPECT_FLOAT_EQ(rect->anchorMax.x, 0.95f);
    EXPECT_FLOAT_EQ(rect->anchorMin.y, 0.0f);
    EXPECT_FLOAT_EQ(rect->anchorMax.y, 1.0f);

    // A later change of the device follows on the next frame.
    screen.safeArea = {0, 0, 1900, 1000};
    // The new facts reach the anchors through the next Step: 0 / 2000 = 0 on the left and 1900 /
    // 2000 = 0.95 on the right.
    Input::System::SetScreen(screen);
    Engine::World::Step();
    EXPECT_FLOAT_EQ(rect->anchorMin.x, 0.0f);
    EXPECT_FLOAT_EQ(rect->anchorMax.x, 0.95f);
}

TEST_F(HudLayoutTest, SwitchesHideTheirObjectInTheWrongSchemeOrModeAndHideWins)
{
    // This must precede the Make calls, because the results are checked straight after activation
    // with no Step between.
    Constants::GameGlobals::controlScheme = ControlScheme::TapToShootPinchToZoom;
    GameObject* casual = GameObject::Create("CasualOnly");
    casual->SetActive(false);
    Make<FE::DisableIfControlScheme>(casual, {{"requiredControlScheme", "0"}});
    EXPECT_FALSE(casual->activeSelf());
    GameObject* pinch = GameObject::Create("PinchOnly");
    pinch->SetActive(false);
    Make<FE::DisableIfControlScheme>(pinch, {{"requiredControlScheme", "1"}});
    EXPECT_TRUE(pinch->activeSelf());
    // A number that matches no scheme is refused when the property is set, not later when the
    // component runs.
    EXPECT_FALSE(casual->AddComponent<FE::DisableIfControlScheme>()->SetSceneProperty(
        "requiredControlScheme", "7"));

    GameObject* regular = GameObject::Create("NotInRegular");
    regular->SetActive(false);
    Make<FE::HideInMode>(regular, {{"hiddenMode", "0"}});
    // Unlike the scheme switch, the mode switch is checked only after a frame has run.
    Engine::World::Step();
    EXPECT_FALSE(regular->activeSelf()) << "a run of no chapter plays the regular mode";

    GameObject* root = GameObject::Create("Root");
    GameObject* both = Child(root, "Both");
    GameObject* group = Child(root, "Group");
    GameObject* inner = Child(group, "Inner");
    GameObject* deeper = Child(inner, "Deeper");
    // The targets start inactive, so an active flag afterwards can only come from the component on
    // the root.
    both->SetActive(false);
    inner->SetActive(false);
    deeper->SetActive(false);
    root->SetActive(false);
    // "Both" is in the show and hide lists, and hiding has the last word. "Group" turns on its
    // child Inner but not the grandchild Deeper.
    Make<FE::HideAndShow>(root, {{"showObjects", "Both"},
                                 {"hideObjects", "Both"},
                                 {"showWithChildrenObjects", "Group"}});
    EXPECT_FALSE(both->activeSelf()) << "hidden after shown";
    EXPECT_TRUE(inner->activeSelf());
    EXPECT_FALSE(deeper->activeSelf()) << "direct children only";
}

TEST_F(HudLayoutTest, FiveButtonsTakeTheFourButtonLayout)
{
    GameObject* root = GameObject::Create("Hud");
    root->SetActive(false);
    for (const char* layout : {"Two", "Three", "Four"})
    {
        GameObject* l = Child(root, layout);
        for (int i = 0; i < 3; ++i)
        {
            GameObject* at = Child(l, "L" + std::to_string(i));
            // The second letter of the name picks the column: 'w' in Two gives 100, 'h' in Three
            // gives 200, and Four gets 400. The x of a moved button therefore tells which layout
            // was applied.
            const float x = (layout[1] == 'w' ? 100.0f : layout[1] == 'h' ? 200.0f : 400.0f);
            // The y is ten times the index, which tells the locators of one layout apart.
            at->transform()->SetPosition({x, 10.0f * i, 0.0f});
        }
        l->AddComponent<FE::SniperHudLayoutReference>()->SetSceneProperty("locatorGadgetButtons",
                                                                          "L0;L1;L2");
    }
    GameObject* buttons[] = {Child(root, "B0"), Child(root, "B1")};
    GameObject* vfx = Child(root, "V0");
    auto& switcher = Make<FE::HudLayoutSwitcher>(root, {{"twoButtonLayout", "Two"},
                                                        {"threeButtonLayout", "Three"},
                                                        {"fourButtonLayout", "Four"},
                                                        {"gadgetButtons", "B0;B1"},
                                                        {"gadgetButtonVFXs", "V0"}});
    // Five has no layout of its own and uses Four. B1 takes the locator of the same index, L1, at
    // (400, 10), and the effect V0 takes L0 at x 400.
    switcher.SetLayout(5);
    EXPECT_FLOAT_EQ(buttons[1]->transform()->position().x, 400.0f);
    EXPECT_FLOAT_EQ(buttons[1]->transform()->position().y, 10.0f);
    EXPECT_FLOAT_EQ(vfx->transform()->position().x, 400.0f);
    // The same switcher is used again, so a later call must move buttons that an earlier layout
    // has already placed.
    switcher.SetLayout(2);
    EXPECT_FLOAT_EQ(buttons[0]->transform()->position().x, 100.0f);
    switcher.SetLayout(3);
    EXPECT_FLOAT_EQ(buttons[0]->transform()->position().x, 200.0f);
}

}  // namespace
