// Panel styles copied from a sheet onto a panel's gradient effects, sheen and images.

#include <gtest/gtest.h>

#include "frontend/UIStyles.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Gradient.h"
#include "support/FreshWorld.h"

namespace
{
using namespace Ostrel::UIStyles;

// Applies styles from a sheet to panels and checks what reaches their gradients, sheen and images.
// The fixture fills one sheet; a test points a panel at it, attaches some target parts, chooses an
// entry by styleID and calls ApplyStyle. Gradients are passed on by sharing their keys, so the
// sheet and the styled parts stay linked afterwards, while image colours are compared by value.
// The recording sheen stands in for a real one: it keeps the last gradient it was given and counts
// the calls.
struct RecordingSheen final : Engine::Component, StyledSheen
{
    UI::Gradient gradient;
    int sets = 0;
    void SetColorGradient(const UI::Gradient& g) override
    {
        gradient = g;
        ++sets;
    }
};

// Holds a sheet with two panel styles, two float pane styles, one of them without a name, and a
// list of wells that is present but empty.
class UIStyles : public TestSupport::FreshWorld
{
protected:
    UIStyles()
    {
        StylePanel red{"Red", UI::Gradient({1, 0, 0, 1}, {0.5f, 0, 0, 1}),
                       UI::Gradient({0, 0, 0, 1}, {1, 1, 1, 1}),
                       UI::Gradient({1, 1, 0, 0}, {1, 1, 0, 1}), UI::Color(0.2f), UI::Color(0.4f)};
        StylePanel blue{"Blue", UI::Gradient({0, 0, 1, 1}, {0, 0, 0.5f, 1}), UI::Gradient(),
                        UI::Gradient(), UI::Color(0.6f), UI::Color(0.8f)};
        sheet.stylePanels = std::vector{red, blue};
        sheet.styleFloatPanes = std::vector{StyleFloatPane{"", UI::Gradient(), UI::Gradient()},
                                            StyleFloatPane{"Pane", UI::Gradient(), UI::Gradient()}};
        // Assigning an empty vector makes the list present; left unassigned it would be reported
        // as "NO STYLES".
        sheet.stylePanelWells = std::vector<StylePanelWell>{};
    }

    // The image is added before the effect that colours it, so the effect finds it on the same
    // object.
    UI::GradientEffect* Effect(const char* name)
    {
        auto* go = Engine::GameObject::Create(name);
        go->AddComponent<UI::RectTransform>();
        go->AddComponent<UI::Image>();
        return go->AddComponent<UI::GradientEffect>();
    }

    // Panels point at this sheet rather than own it, so it lives in the fixture for the length of
    // a test.
    UIStylesSheet sheet;
};

// A missing list yields the single entry "NO STYLES", an empty one yields no entries, and a style
// with an empty name still takes its place so that positions in the list match style ids.
TEST_F(UIStyles, NameListsKeepOrderAndTellAbsentFromEmpty)
{
    EXPECT_EQ(sheet.GetPanelStyles(), (std::vector<std::string>{"Red", "Blue"}));
    EXPECT_EQ(sheet.GetFloatPaneStyles(), (std::vector<std::string>{"", "Pane"}));
    EXPECT_TRUE(sheet.GetPanelWellStyles().empty());
    UIStylesSheet bare;
    EXPECT_EQ(bare.GetPanelStyles(), std::vector<std::string>{"NO STYLES"});
    EXPECT_EQ(bare.GetPanelWellStyles(), std::vector<std::string>{"NO STYLES"});
    EXPECT_EQ(bare.GetFloatPaneStyles(), std::vector<std::string>{"NO STYLES"});
}

// All the targets are attached, so one ApplyStyle has to reach the background, frame, sheen and
// both images.
TEST_F(UIStyles, PanelStyleSetsEveryPartAndSharesTheGradients)
{
    auto* panel = Engine::GameObject::Create("Panel")->AddComponent<UIStylePanel>();
    auto* sheen = panel->gameObject()->AddComponent<RecordingSheen>();
    auto* imageA = Engine::GameObject::Create("A")->AddComponent<UI::Image>();
    auto* imageB = Engine::GameObject::Create("B")->AddComponent<UI::Image>();
    panel->stylesSheet = &sheet;
    panel->backgroundGradient = Effect("Background");
    panel->frameGradient = Effect("Frame");
    panel->baseSheen = sheen;
    panel->textureElementA = imageA;
    panel->textureElementB = imageB;
    // Style ids count from 0, so 1 selects Blue.
    panel->styleID = 1;
    panel->ApplyStyle();

    const StylePanel& blue = (*sheet.stylePanels)[1];
    // Sharing is tested rather than equal colours, since a copy with the same keys would pass a
    // colour check but miss later edits.
    EXPECT_TRUE(panel->backgroundGradient->gradient().SharesKeysWith(blue.backgroundGradient));
    EXPECT_TRUE(panel->frameGradient->gradient().SharesKeysWith(blue.frameGradient));
    EXPECT_EQ(sheen->sets, 1);
    EXPECT_EQ(imageA->color(), UI::Color(0.6f));
    EXPECT_EQ(imageB->color(), UI::Color(0.8f));

    // An edit of the style's sheen gradient is an edit of the sheen's.
    (*sheet.stylePanels)[1].sheenGradient.SetKeys({{{0, 1, 0, 1}, 0}}, {{0.25f, 0}});
    // The recorder assigned the gradient to its own member, yet sees the edit, because copies
    // share keys. With one colour key and one alpha key the gradient is constant, so 0.7 gives the
    // same colour as any other time.
    EXPECT_EQ(sheen->gradient.Evaluate(0.7f), UI::Color(0, 1, 0, 0.25f));
}

// Parts left unset must be skipped without stopping the ones that are set; wells and float panes
// are checked the same way.
TEST_F(UIStyles, PanelWithoutSheenOrImagesChangesOnlyItsGradients)
{
    auto* panel = Engine::GameObject::Create("Panel")->AddComponent<UIStylePanel>();
    panel->stylesSheet = &sheet;
    panel->backgroundGradient = Effect("Background");
    panel->styleID = 0;
    panel->ApplyStyle();
    // Position 0 is the start of Red's background, full red; at 1 it would be half as bright.
    EXPECT_EQ(panel->backgroundGradient->gradient().Evaluate(0), UI::Color(1, 0, 0, 1));

    StylePanelWell well{"Well", UI::Gradient({0, 1, 0, 1}, {0, 1, 0, 1}), UI::Gradient(),
                        UI::Color(0.1f), UI::Color(0.2f)};
    // The fixture's list of wells is empty, so an entry is needed before a well panel can be
    // styled. The panel keeps its default id, which must select entry 0.
    sheet.stylePanelWells = std::vector{well};
    auto* wellPanel = Engine::GameObject::Create("Well")->AddComponent<UIStylePanelWell>();
    wellPanel->stylesSheet = &sheet;
    wellPanel->frameGradient = Effect("WellFrame");
    wellPanel->ApplyStyle();
    EXPECT_TRUE(
        wellPanel->frameGradient->gradient().SharesKeysWith((*sheet.stylePanelWells)[0].frameGradient));

    auto* pane = Engine::GameObject::Create("Pane")->AddComponent<UIStyleFloatPane>();
    pane->stylesSheet = &sheet;
    pane->backgroundGradient = Effect("PaneBackground");
    // Selects "Pane", the second entry, past the one with the empty name.
    pane->styleID = 1;
    pane->ApplyStyle();
    EXPECT_TRUE(pane->backgroundGradient->gradient().SharesKeysWith(
        (*sheet.styleFloatPanes)[1].backgroundGradient));
}

}  // namespace
