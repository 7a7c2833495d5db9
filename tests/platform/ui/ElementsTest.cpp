/*
 * Exercises the interface toolkit against a live world: rectangle layout, canvas scaling, layout
 * groups, graphics, touch-driven controls, tweens and scene properties. Most tests build elements
 * under the fixture's canvas, set plain fields on them, run a canvas update and then compare the
 * resulting rectangles or states with hand-computed numbers. Touch tests read an element's screen
 * rectangle after that update and feed a point from it through the input system into the event
 * system. Tween tests advance the world by whole frames instead. Distances are in canvas units,
 * which equal screen pixels except where a test sets a scale factor.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ComponentNames.h"
#include "platform/ui/LayoutGroups.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "platform/ui/UITweens.h"
#include "support/FreshWorld.h"

namespace
{
using Input::TouchPhase;

// A 1920 x 1080 canvas at one pixel a unit, with an event system.
class Elements : public TestSupport::FreshWorld
{
protected:
    Elements()
    {
        // Input state is static and outlives the fixture, so it is reset before anything here can
        // read it; a finger left down by an earlier test would otherwise carry over.
        Input::System::Reset();
        events = Engine::GameObject::Create("EventSystem")->AddComponent<UI::EventSystem>();
        root = Engine::GameObject::Create("Canvas");
        root->AddComponent<UI::RectTransform>();
        canvas = root->AddComponent<UI::Canvas>();
        root->AddComponent<UI::GraphicRaycaster>();
    }
    // Parents the new object without keeping its world placement, then adds the RectTransform that
    // the layout works on. The size is a sizeDelta, so it is the real size only while the two
    // anchors coincide.
    Engine::GameObject* Child(Engine::GameObject* parent, const std::string& name,
                              glm::vec2 size = {100, 100})
    {
        auto* go = Engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<UI::RectTransform>()->sizeDelta = size;
        return go;
    }
    UI::RectTransform& R(Engine::GameObject* go) { return *go->GetComponent<UI::RectTransform>(); }
    // Plays one frame for finger 0. The event has to be added before Update and the event system
    // stepped after it, so that the handlers have run by the time the call returns.
    void Touch(TouchPhase phase, glm::vec2 position)
    {
        Input::System::AddTouchEvent(0, phase, position);
        Input::System::Update();
        UI::EventSystem::Step();
    }

    UI::EventSystem* events = nullptr;
    Engine::GameObject* root = nullptr;
    UI::Canvas* canvas = nullptr;
};

TEST_F(Elements, AnchorsPivotAndOffsetsGiveTheRectangle)
{
    struct Case
    {
        const char* name;
        glm::vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
        glm::vec2 expectMin, expectSize;
    };
    // The parent is 400 x 200 at (760, 440).
    const Case cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {910, 515},
         {100, 50}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {770, 570}, {100, 50}},
        {"stretched with insets",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -40},
         {770, 460},
         {380, 160}},
        {"bottom stretch, pivot low",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 5},
         {0, 30},
         {760, 445},
         {400, 30}},
    };
    auto* parent = Child(root, "parent", {400, 200});
    auto* child = Child(parent, "child");
    // The size is the anchor span times the parent size plus sizeDelta, and the pivot sits at the
    // anchor point plus the offset. For the top-left case the anchor is (760, 640), the offset
    // moves it to (770, 620), and a pivot at the top puts the minimum at 620 - 50 = 570. For the
    // stretched case the size is 400 - 20 by 200 - 40, centred on (960, 540), which gives the
    // minimum (770, 460).
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UI::RectTransform& r = R(child);
        r.anchorMin = c.anchorMin;
        r.anchorMax = c.anchorMax;
        r.pivot = c.pivot;
        r.anchoredPosition = c.anchored;
        r.sizeDelta = c.sizeDelta;
        // The fields are plain data, so canvasRect is read only after an update has turned them
        // into a rectangle.
        UI::Canvas::ForceUpdateCanvases();
        EXPECT_EQ(r.canvasRect().min, c.expectMin);
        EXPECT_EQ(r.canvasRect().size, c.expectSize);
    }
    // A scaled parent scales its children about its own pivot.
    parent->transform()->SetLocalScale({2, 2, 1});
    UI::RectTransform& r = R(child);
    r.anchorMin = r.anchorMax = r.pivot = {0.5f, 0.5f};
    r.anchoredPosition = {10, 0};
    r.sizeDelta = {100, 50};
    UI::Canvas::ForceUpdateCanvases();
    // The parent's pivot is the screen centre (960, 540). Scale 2 turns the offset of 10 into 20
    // and the 100 x 50 size into 200 x 100, so the minimum is half of the doubled size away from
    // (980, 540).
    EXPECT_EQ(r.canvasRect().min, glm::vec2(960 + 20 - 100, 540 - 50));
    EXPECT_EQ(r.canvasRect().size, glm::vec2(200, 100));
}

TEST_F(Elements, ScalerMatchesWidthHeightOrBetween)
{
    UI::CanvasScaler scaler;
    scaler.uiScaleMode = UI::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    // Both axes are twice the reference here, so the answer does not depend on the match value.
    EXPECT_FLOAT_EQ(scaler.ScaleFor({2560, 1440}), 2);
    scaler.matchWidthOrHeight = 0;
    // The width ratio is 2560 / 1280 = 2 and the height ratio 720 / 720 = 1; match 0 takes the
    // first and match 1 the second.
    EXPECT_FLOAT_EQ(scaler.ScaleFor({2560, 720}), 2);
    scaler.matchWidthOrHeight = 1;
    EXPECT_FLOAT_EQ(scaler.ScaleFor({2560, 720}), 1);
    scaler.matchWidthOrHeight = 0.5f;
    // Half way is the geometric mean of the two ratios, sqrt(2 * 1) or about 1.414, not their
    // average of 1.5.
    EXPECT_NEAR(scaler.ScaleFor({2560, 720}), std::sqrt(2.0f), 1e-5f);
    // An empty screen falls back to scale 1, so a layout done before the screen has a size does
    // not collapse to zero.
    EXPECT_FLOAT_EQ(scaler.ScaleFor({0, 0}), 1);
}

TEST_F(Elements, VerticalGroupStacksAndFitterSizesTheContent)
{
    auto* list = Child(root, "list", {300, 0});
    auto* group = list->AddComponent<UI::VerticalLayoutGroup>();
    // The order is left, right, top, bottom, as the expected positions below show.
    group->padding = {5, 5, 10, 10};
    group->spacing = 4;
    group->childControlWidth = true;
    list->AddComponent<UI::ContentSizeFitter>()->verticalFit =
        UI::ContentSizeFitter::FitMode::PreferredSize;
    auto* a = Child(list, "a", {50, 30});
    auto* b = Child(list, "b", {50, 40});
    auto* skipped = Child(list, "skipped", {50, 500});
    // This child and the inactive one are 500 tall, so counting either by mistake would show up
    // plainly in the fitted height.
    skipped->AddComponent<UI::LayoutElement>()->ignoreLayout = true;
    auto* hidden = Child(list, "hidden", {50, 500});
    hidden->SetActive(false);
    UI::Canvas::ForceUpdateCanvases();
    // The fitter replaces the initial height of 0 with padding, both counted children and the
    // single gap between them: 94 units.
    EXPECT_FLOAT_EQ(R(list).rect().size.y, 10 + 30 + 4 + 40 + 10);
    const UI::Rect listRect = R(list).canvasRect();
    // Y grows upwards, so the stack hangs from the list's top edge: the first child's top is 10
    // below it and its minimum another 30 lower.
    EXPECT_EQ(R(a).canvasRect().min, glm::vec2(listRect.min.x + 5, listRect.max().y - 10 - 30));
    // The group controls the width, so the child's own 50 gives way to 300 - 5 - 5.
    EXPECT_FLOAT_EQ(R(a).canvasRect().size.x, 290);
    EXPECT_FLOAT_EQ(R(b).canvasRect().max().y, listRect.max().y - 10 - 30 - 4);
}

TEST_F(Elements, ImageFillBuildsItsShareAndNativeSizeFollowsTheSprite)
{
    auto* go = Child(root, "meter", {100, 100});
    auto* image = go->AddComponent<UI::Image>();
    image->SetType(UI::Image::Type::Filled);
    image->SetFillMethod(UI::Image::FillMethod::Horizontal);
    image->SetFillAmount(0.25f);
    UI::Canvas::ForceUpdateCanvases();
    // The canvas update places the rectangle but does not fill the mesh, so the rebuild is called
    // by hand after each change.
    image->Rebuild();
    ASSERT_EQ(image->mesh().vertices().size(), 4u);
    // The 100-wide rectangle runs from -50 to 50 around its centred pivot. A quarter fill covers
    // 25 units from the left, and vertex 2 lies on that right-hand edge.
    EXPECT_FLOAT_EQ(image->mesh().vertices()[2].position.x, -50 + 25);

    // A radial fill: a fan whose far edge turns with the amount.
    image->SetFillMethod(UI::Image::FillMethod::Radial360);
    image->SetFillAmount(0.5f);
    image->Rebuild();
    const auto& fan = image->mesh().vertices();
    // Half a turn around a square passes two corners between its start and end points, so a single
    // triangle could not cover it. The check also keeps the indexing below in range.
    ASSERT_GT(fan.size(), 3u);
    EXPECT_NEAR(fan[1].position.y, -50, 1e-4f);     // from the bottom
    EXPECT_NEAR(fan.back().position.y, 50, 1e-3f);  // half way round: the top
    image->SetFillAmount(0);
    image->Rebuild();
    // Nothing filled means no vertices at all rather than a flat quad.
    EXPECT_TRUE(image->mesh().vertices().empty());
    image->SetFillAmount(7);
    // The amount is clamped to the range 0 to 1 when it is set, so the getter never shows the 7.
    EXPECT_FLOAT_EQ(image->fillAmount(), 1);

    // The lookup goes by registered name and reports failure until Create has registered a sprite
    // under it.
    EXPECT_FALSE(image->SetSpriteByName("icon_cash"));
    UI::Sprite::Create("icon_cash", {64, 32}, 100);
    EXPECT_TRUE(image->SetSpriteByName("icon_cash"));
    image->SetNativeSize();
    // The native size overwrites the 100 x 100 the object was created with, one unit for each
    // sprite pixel.
    EXPECT_EQ(R(go).sizeDelta, glm::vec2(64, 32));
}

// A graphic that draws its own triangle list.
class Wedge : public UI::Graphic
{
protected:
    void OnPopulateMesh(UI::VertexHelper& vh) override
    {
        // Vertices left from the previous build would otherwise stay in the mesh and each rebuild
        // would add another triangle. The colour is written into the vertices, so a colour change
        // shows only after a rebuild.
        vh.Clear();
        vh.AddUIVertexTriangleStream(
            {{{0, 0, 0}, color(), {}}, {{1, 0, 0}, color(), {}}, {{0, 1, 0}, color(), {}}});
    }
};

TEST_F(Elements, CustomGraphicsBuildTheirOwnVerticesWithGroupAlpha)
{
    auto* go = Child(root, "wedge");
    auto* wedge = go->AddComponent<Wedge>();
    // Rebuild runs OnPopulateMesh and clears the dirty flag, which the checks below rely on.
    wedge->Rebuild();
    std::vector<UI::UIVertex> stream;
    wedge->mesh().GetUIVertexStream(stream);
    EXPECT_EQ(stream.size(), 3u);
    EXPECT_FALSE(wedge->verticesDirty());

    root->AddComponent<UI::CanvasGroup>()->alpha = 0.5f;
    wedge->SetColor({1, 1, 1, 0.5f});
    UI::Canvas::ForceUpdateCanvases();
    // The group's 0.5 on the root multiplies the 0.5 alpha of the graphic's own colour.
    EXPECT_FLOAT_EQ(wedge->inheritedAlpha(), 0.25f);
    // The new colour leaves the mesh out of date, and the canvas update does not rebuild it, so
    // the flag is still set.
    EXPECT_TRUE(wedge->verticesDirty());
}

TEST_F(Elements, ToggleGroupKeepsOneOn)
{
    auto* groupObject = Child(root, "group");
    auto* group = groupObject->AddComponent<UI::ToggleGroup>();
    std::vector<UI::Toggle*> toggles;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i)
    {
        auto* t = Child(groupObject, "t" + std::to_string(i));
        // Toggles 100 wide at steps of 150 leave gaps of 50, so a tap at one centre cannot touch a
        // neighbour.
        R(t).anchoredPosition = {150.0f * static_cast<float>(i), 0};
        // The raycaster finds graphics, so a toggle without one would never receive the tap.
        t->AddComponent<UI::Image>();
        auto* toggle = t->AddComponent<UI::Toggle>();
        toggle->SetGroup(group);
        // The index is captured by value because the loop variable changes; the log is captured by
        // reference and has to outlive every notification.
        toggle->onValueChanged.AddListener(
            [&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
        toggles.push_back(toggle);
    }
    toggles[0]->SetIsOn(true);
    toggles[2]->SetIsOn(true);
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_TRUE(toggles[2]->isOn());
    toggles[2]->SetIsOn(false);  // the last one on stays on
    EXPECT_TRUE(toggles[2]->isOn());
    // The group switches the old toggle off before the new one reports itself on, hence "0-" ahead
    // of "2+". The refused switch-off of toggle 2 notifies nobody.
    EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "2+"}));

    // A tap on toggle 1 switches it on and 2 off.
    UI::Canvas::ForceUpdateCanvases();
    const glm::vec2 at = R(toggles[1]->gameObject()).screenRect().center();
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Ended, at);
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_FALSE(toggles[2]->isOn());
    EXPECT_EQ(group->ActiveToggles(), std::vector<UI::Toggle*>{toggles[1]});
}

TEST_F(Elements, SliderFollowsTheFingerWithinItsRange)
{
    auto* go = Child(root, "slider", {200, 20});
    go->AddComponent<UI::Image>();
    auto* fill = Child(go, "fill");
    auto* slider = go->AddComponent<UI::Slider>();
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    // The slider drives this child's anchors, so the fill needs no size of its own.
    slider->fillRect = &R(fill);
    std::vector<float> values;
    slider->onValueChanged.AddListener([&values](float v) { values.push_back(v); });
    UI::Canvas::ForceUpdateCanvases();
    const UI::Rect r = R(go).screenRect();
    Touch(TouchPhase::Began, {r.min.x + 52, r.center().y});
    // 52 of 200 pixels is 0.26 of the range, or 2.6, which whole numbers round to 3.
    EXPECT_FLOAT_EQ(slider->value(), 3);
    Touch(TouchPhase::Moved, {r.min.x + 400, r.center().y});
    // The finger is now 200 pixels past the right edge. The drag still belongs to the slider, and
    // the value stops at the maximum.
    EXPECT_FLOAT_EQ(slider->value(), 10);
    Touch(TouchPhase::Ended, {r.min.x + 400, r.center().y});
    // Lifting the finger at the same spot leaves the value as it was, so there is no third
    // notification.
    EXPECT_EQ(values, (std::vector<float>{3, 10}));
    EXPECT_FLOAT_EQ(R(fill).anchorMax.x, 1);
    // The value is still clamped into the range on this path; only the listener is skipped.
    slider->SetValueWithoutNotify(-4);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    EXPECT_EQ(values.size(), 2u);
}

TEST_F(Elements, InputFieldTakesTypingOnlyWhileFocused)
{
    auto* go = Child(root, "name", {300, 40});
    go->AddComponent<UI::Image>();
    auto* label = Child(go, "text")->AddComponent<UI::Text>();
    auto* field = go->AddComponent<UI::InputField>();
    field->textComponent = label;
    field->characterLimit = 5;
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&ended](const std::string& t) { ended.push_back(t); });
    // Nothing has focus yet, so the text is dropped and not kept for later.
    field->TypeText("ignored");
    EXPECT_EQ(field->text(), "");
    UI::Canvas::ForceUpdateCanvases();
    const glm::vec2 at = R(go).screenRect().center();
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Ended, at);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(events->currentSelectedGameObject(), go);
    field->TypeText("Zoë the zombie");
    // The limit counts characters, not bytes: "Zoë t" is five characters but six bytes in UTF-8.
    // The two backspaces then take off the "t" and the space.
    EXPECT_EQ(field->text(), "Zoë t");
    field->Backspace();
    field->Backspace();
    EXPECT_EQ(field->text(), "Zoë");
    EXPECT_EQ(label->text(), "Zoë");
    // A tap elsewhere ends the edit.
    Touch(TouchPhase::Began, {5, 5});
    // The centred field covers x 810 to 1110 and y 520 to 560, so (5, 5) is well outside it.
    // Losing focus reports the final text once.
    Touch(TouchPhase::Ended, {5, 5});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"Zoë"});
}

TEST_F(Elements, InterfaceTweensFadeAndDieWithTheirElement)
{
    auto* go = Child(root, "panel");
    auto* group = go->AddComponent<UI::CanvasGroup>();
    group->alpha = 0;
    UI::DoFade(*group, 1, 1).SetEase(Tween::Ease::Linear);
    auto* image = go->AddComponent<UI::Image>();
    image->SetType(UI::Image::Type::Filled);
    image->SetFillAmount(0);
    Tween::Handle fill = UI::DoFillAmount(*image, 1, 1).SetEase(Tween::Ease::Linear);
    Engine::World::RunFrames(15);
    // The tween lasts one second and a frame is 1/30 s, so 15 frames are half the time, and with
    // linear easing half the value.
    EXPECT_NEAR(group->alpha, 0.5f, 1e-4f);
    EXPECT_NEAR(image->fillAmount(), 0.5f, 1e-4f);
    // Only the image goes; the CanvasGroup on the same object stays, and so does its fade.
    Engine::Destroy(image);
    Engine::World::RunFrames(2);
    EXPECT_FALSE(fill.IsActive());
    // The fade has run 17 of its 30 frames, so it is the one tween left. Running many more frames
    // here would end it too.
    EXPECT_EQ(Tween::Tweens::activeCount(), 1);
}

}  // namespace

namespace
{
TEST_F(Elements, TransformsFollowTheRectanglesAndMoveThem)
{
    // Two pixels a unit, so world positions (screen pixels) differ from canvas units.
    auto* scaler = root->AddComponent<UI::CanvasScaler>();
    scaler->scaleFactor = 2;
    auto* panel = Child(root, "panel", {200, 100});
    R(panel).anchoredPosition = {50, 0};
    auto* icon = Child(panel, "icon", {20, 20});
    R(icon).anchorMin = R(icon).anchorMax = {0, 0};
    UI::Canvas::ForceUpdateCanvases();
    // A transform's position is its rectangle's pivot in pixels: the 50-unit offset becomes 100
    // pixels from the centre at 960.
    EXPECT_EQ(glm::vec2(panel->transform()->position()), glm::vec2(960 + 100, 540));
    // The icon is anchored to the panel's lower-left corner. The panel measures 400 x 200 pixels,
    // so that corner lies 200 left of and 100 below its centre, at (860, 440).
    EXPECT_EQ(glm::vec2(icon->transform()->position()), glm::vec2(960 + 100 - 200, 540 - 100));
    glm::vec3 corners[4];
    R(icon).GetWorldCorners(corners);
    // Corner 0 is the lower left and corner 2 the upper right; the 20-unit icon reaches 20 pixels
    // each way.
    EXPECT_EQ(glm::vec2(corners[0]), glm::vec2(860 - 20, 440 - 20));
    EXPECT_EQ(glm::vec2(corners[2]), glm::vec2(860 + 20, 440 + 20));

    // A transform tween moves the rectangle with it.
    Tween::DoMove(*icon->transform(), {900, 440, 0}, 1).SetEase(Tween::Ease::Linear);
    Engine::World::RunFrames(30);
    UI::Canvas::ForceUpdateCanvases();
    // The tween moved the transform from 860 to 900. Those 40 pixels come back as 20 canvas units
    // in anchoredPosition, and the update keeps them instead of restoring the old place.
    EXPECT_NEAR(R(icon).anchoredPosition.x, 20, 1e-3f);
    EXPECT_NEAR(R(icon).screenRect().center().x, 900, 1e-3f);
}
}  // namespace

namespace
{
TEST_F(Elements, SceneFilesNameTheToolkitsComponents)
{
    // Components are added by name below, so their names have to be registered first.
    UI::RegisterComponentTypes();
    UI::Sprite::Create("badge", {32, 32});
    auto* go = Child(root, "badge");
    auto* rect = go->GetComponent<UI::RectTransform>();
    EXPECT_TRUE(rect->SetSceneProperty("sizeDelta", "64,48"));
    // A value with too few numbers is refused as a whole: the call returns false and the earlier
    // size stays.
    EXPECT_FALSE(rect->SetSceneProperty("sizeDelta", "64"));
    EXPECT_EQ(rect->sizeDelta, glm::vec2(64, 48));
    auto* image = dynamic_cast<UI::Image*>(Engine::ComponentTypes::Add(*go, "Image"));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->SetSceneProperty("sprite", "badge"));
    EXPECT_EQ(image->sprite(), UI::Sprite::Find("badge"));
    EXPECT_TRUE(Engine::ComponentTypes::Has("ScrollRect"));
    EXPECT_TRUE(Engine::ComponentTypes::Has("RichText"));
}
}  // namespace
