#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutGroups.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"

namespace
{
using Input::TouchPhase;

// A 1920 x 1080 screen over a canvas scaled to a 960 x 540 reference (two pixels a unit),
// holding a 400 x 300 scroll view in the middle with a grid of 4 x 5 buttons of 100 x 100.
class ScrollGrid : public TestSupport::FreshWorld
{
protected:
    ScrollGrid()
    {
        Input::System::Reset();
        auto* es = Engine::GameObject::Create("EventSystem");
        events = es->AddComponent<UI::EventSystem>();
        events->pixelDragThreshold = 10;

        canvasObject = Engine::GameObject::Create("Canvas");
        canvasObject->AddComponent<UI::RectTransform>();
        canvasObject->AddComponent<UI::Canvas>();
        auto* scaler = canvasObject->AddComponent<UI::CanvasScaler>();
        scaler->uiScaleMode = UI::CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {960, 540};
        canvasObject->AddComponent<UI::GraphicRaycaster>();

        auto* view = Child(canvasObject, "Scroll View");
        auto& viewRect = *view->GetComponent<UI::RectTransform>();
        viewRect.sizeDelta = {400, 300};
        view->AddComponent<UI::Image>();
        view->AddComponent<UI::Mask>();
        scroll = view->AddComponent<UI::ScrollRect>();
        scroll->horizontal = false;
        scroll->movementType = UI::ScrollRect::MovementType::Clamped;

        auto* contentObject = Child(view, "Content");
        auto& content = *contentObject->GetComponent<UI::RectTransform>();
        content.anchorMin = {0, 1};
        content.anchorMax = {1, 1};
        content.pivot = {0.5f, 1};
        content.sizeDelta = {0, 0};
        auto* grid = contentObject->AddComponent<UI::GridLayoutGroup>();
        grid->cellSize = {100, 100};
        grid->constraint = UI::GridLayoutGroup::Constraint::FixedColumnCount;
        grid->constraintCount = 4;
        auto* fitter = contentObject->AddComponent<UI::ContentSizeFitter>();
        fitter->verticalFit = UI::ContentSizeFitter::FitMode::PreferredSize;
        scroll->content = &content;

        for (int i = 0; i < 20; ++i)
        {
            auto* b = Child(contentObject, "Button" + std::to_string(i));
            b->AddComponent<UI::Image>();
            auto* button = b->AddComponent<UI::Button>();
            button->onClick.AddListener([this, i] { clicks.push_back(i); });
            buttons.push_back(button);
        }
        UI::Canvas::ForceUpdateCanvases();
    }

    static Engine::GameObject* Child(Engine::GameObject* parent, std::string name)
    {
        auto* go = Engine::GameObject::Create(std::move(name));
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<UI::RectTransform>();
        return go;
    }

    // One frame of the input facility and the event system.
    void Frame()
    {
        Input::System::Update();
        UI::EventSystem::Step();
    }
    void Touch(TouchPhase phase, glm::vec2 position, int finger = 0)
    {
        Input::System::AddTouchEvent(finger, phase, position);
        Frame();
    }
    // The centre of button `i` in screen pixels.
    glm::vec2 ButtonCentre(int i) const
    {
        return buttons[static_cast<std::size_t>(i)]
            ->GetComponent<UI::RectTransform>()
            ->screenRect()
            .center();
    }

    UI::EventSystem* events = nullptr;
    Engine::GameObject* canvasObject = nullptr;
    UI::ScrollRect* scroll = nullptr;
    std::vector<UI::Button*> buttons;
    std::vector<int> clicks;
};

TEST_F(ScrollGrid, LayoutPlacesTheGridInTheViewAndFitsTheContent)
{
    const UI::Rect view = scroll->GetComponent<UI::RectTransform>()->screenRect();
    EXPECT_EQ(view.min, glm::vec2(560, 240));
    EXPECT_EQ(view.size, glm::vec2(800, 600));
    EXPECT_EQ(scroll->content->rect().size, glm::vec2(400, 500));
    // Button 5: second row, second column, counted from the view's top-left corner.
    const UI::Rect b5 = buttons[5]->GetComponent<UI::RectTransform>()->screenRect();
    EXPECT_EQ(b5.min, glm::vec2(560 + 200, 840 - 400));
    EXPECT_EQ(b5.size, glm::vec2(200, 200));
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
}

TEST_F(ScrollGrid, TapClicksTheButtonUnderTheFingerAndOnlyIt)
{
    Touch(TouchPhase::Began, ButtonCentre(5));
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(buttons[5]->isPressed());
    Touch(TouchPhase::Ended, ButtonCentre(5));
    EXPECT_EQ(clicks, std::vector<int>{5});
    EXPECT_FALSE(buttons[5]->isPressed());

    // Down on one button, up on another: no click at all.
    Touch(TouchPhase::Began, ButtonCentre(1), 1);
    Touch(TouchPhase::Moved, ButtonCentre(1) + glm::vec2(4, 0), 1);
    Touch(TouchPhase::Ended, ButtonCentre(2), 1);
    EXPECT_EQ(clicks, std::vector<int>{5});
}

TEST_F(ScrollGrid, FingerOverTheListReportsOverInterface)
{
    Touch(TouchPhase::Began, ButtonCentre(0), 3);
    EXPECT_TRUE(events->IsPointerOverGameObject(3));
    EXPECT_TRUE(events->IsPointerOverGameObject());
    EXPECT_FALSE(events->IsPointerOverGameObject(4));
    Touch(TouchPhase::Ended, ButtonCentre(0), 3);

    // Off the view: the game gets the touch.
    Touch(TouchPhase::Began, {100, 100}, 3);
    EXPECT_FALSE(events->IsPointerOverGameObject(3));
    Touch(TouchPhase::Ended, {100, 100}, 3);

    // Button 16 (fifth row) lies below the view: the mask clips it.
    const glm::vec2 hidden = ButtonCentre(16);
    ASSERT_LT(hidden.y, 240);
    std::vector<UI::RaycastResult> hits;
    events->RaycastAll(hidden, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(ScrollGrid, DragScrollsTheContentAndClicksNothing)
{
    const glm::vec2 start = ButtonCentre(4);
    Touch(TouchPhase::Began, start);
    Touch(TouchPhase::Moved, start + glm::vec2(0, 30));  // past the threshold: the drag starts
    EXPECT_TRUE(scroll->dragging());
    Touch(TouchPhase::Moved, start + glm::vec2(0, 130));
    // 100 pixels are 50 canvas units up.
    EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.y, 50);
    EXPECT_FALSE(buttons[4]->isPressed());
    Touch(TouchPhase::Ended, start + glm::vec2(0, 130));
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(scroll->dragging());
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.75f, 1e-4f);

    // Clamped at the end of the content: 200 units is as far as it goes.
    const glm::vec2 again = ButtonCentre(8);
    Touch(TouchPhase::Began, again);
    Touch(TouchPhase::Moved, again + glm::vec2(0, 20));
    Touch(TouchPhase::Moved, again + glm::vec2(0, 920));
    EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.y, 200);
    Touch(TouchPhase::Ended, again + glm::vec2(0, 920));
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);
}

// Content put beyond either end by code comes back within the range at once.
TEST_F(ScrollGrid, ClampedContentPutOutOfRangeByCodeComesBackAtOnce)
{
    const float range = scroll->content->rect().size.y - 300;
    ASSERT_GT(range, 0);
    for (const float out : {range + 250, -250.0f})
    {
        scroll->content->anchoredPosition.y = out;
        Engine::World::RunFrames(2);
        EXPECT_NEAR(scroll->content->anchoredPosition.y, out > 0 ? range : 0, 0.01f) << out;
    }
}

TEST_F(ScrollGrid, ReleasedDragCoastsWithInertia)
{
    scroll->movementType = UI::ScrollRect::MovementType::Elastic;
    const glm::vec2 start = ButtonCentre(4);
    Touch(TouchPhase::Began, start);
    for (int i = 1; i <= 4; ++i)
    {
        Touch(TouchPhase::Moved, start + glm::vec2(0, 20.0f * static_cast<float>(i)));
        Engine::World::Step();  // the scroll view measures the drag's speed each frame
    }
    Touch(TouchPhase::Ended, start + glm::vec2(0, 80));
    Input::System::Update();  // the ended touch leaves the input facility
    const float released = scroll->content->anchoredPosition.y;
    EXPECT_GT(scroll->velocity().y, 0);
    Engine::World::RunFrames(5);
    EXPECT_GT(scroll->content->anchoredPosition.y, released);
    Engine::World::RunFrames(200);
    EXPECT_EQ(scroll->velocity(), glm::vec2(0));
}

TEST_F(ScrollGrid, CanvasGroupWithInteractableOffClicksNothing)
{
    auto* group = scroll->content->gameObject()->AddComponent<UI::CanvasGroup>();
    group->interactable = false;
    group->blocksRaycasts = false;
    Touch(TouchPhase::Began, ButtonCentre(5));
    // The buttons pass the touch on: the view's own image is what the finger is over.
    std::vector<UI::RaycastResult> hits;
    events->RaycastAll(ButtonCentre(5), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].gameObject, scroll->gameObject());
    Touch(TouchPhase::Ended, ButtonCentre(5));
    EXPECT_TRUE(clicks.empty());

    // Still blocking but not interactable: the buttons are hit and swallow the touch, yet
    // do not click.
    group->blocksRaycasts = true;
    Touch(TouchPhase::Began, ButtonCentre(5));
    EXPECT_FALSE(buttons[5]->isPressed());
    Touch(TouchPhase::Ended, ButtonCentre(5));
    EXPECT_TRUE(clicks.empty());

    // With the whole canvas behind a non-blocking group nothing is over the interface.
    scroll->gameObject()->AddComponent<UI::CanvasGroup>()->blocksRaycasts = false;
    Touch(TouchPhase::Began, ButtonCentre(5), 2);
    EXPECT_FALSE(events->IsPointerOverGameObject(2));
    Touch(TouchPhase::Ended, ButtonCentre(5), 2);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(ScrollGrid, CanvasWithoutRaycasterOrBelowAnotherTakesNoHits)
{
    // A second canvas above, covering the screen with one blocking image.
    auto* top = Engine::GameObject::Create("Top");
    top->AddComponent<UI::RectTransform>();
    auto* topCanvas = top->AddComponent<UI::Canvas>();
    topCanvas->sortingOrder = 5;
    top->AddComponent<UI::GraphicRaycaster>();
    auto* cover = Child(top, "Cover");
    auto& coverRect = *cover->GetComponent<UI::RectTransform>();
    coverRect.anchorMin = {0, 0};
    coverRect.anchorMax = {1, 1};
    coverRect.sizeDelta = {0, 0};
    cover->AddComponent<UI::Image>();
    Touch(TouchPhase::Began, ButtonCentre(5));
    Touch(TouchPhase::Ended, ButtonCentre(5));
    EXPECT_TRUE(clicks.empty());

    top->GetComponent<UI::GraphicRaycaster>()->SetEnabled(false);
    Touch(TouchPhase::Began, ButtonCentre(5));
    Touch(TouchPhase::Ended, ButtonCentre(5));
    EXPECT_EQ(clicks, std::vector<int>{5});
}

// Pointer enter and exit follow the finger from one element to the next.
class Hover : public UI::UIBehaviour,
              public UI::IPointerEnterHandler,
              public UI::IPointerExitHandler
{
public:
    Hover() : UIBehaviour(UI::Part::Other) {}
    void OnPointerEnter(const UI::PointerEventData&) override { log->push_back("enter " + name()); }
    void OnPointerExit(const UI::PointerEventData&) override { log->push_back("exit " + name()); }
    std::vector<std::string>* log = nullptr;
};

TEST_F(ScrollGrid, EnterAndExitFollowTheFinger)
{
    std::vector<std::string> log;
    for (int i : {0, 1})
    {
        buttons[static_cast<std::size_t>(i)]->gameObject()->AddComponent<Hover>()->log = &log;
    }
    Touch(TouchPhase::Began, ButtonCentre(0));
    Touch(TouchPhase::Moved, ButtonCentre(1));
    Touch(TouchPhase::Ended, ButtonCentre(1));
    EXPECT_EQ(log, (std::vector<std::string>{"enter Button0", "exit Button0", "enter Button1",
                                             "exit Button1"}));
}

}  // namespace

namespace
{
// A panel on a canvas of its own stops taking touches when its raycaster is switched off,
// as menu elements do while they hide.
TEST_F(ScrollGrid, NestedCanvasTakesTouchesThroughItsOwnRaycaster)
{
    auto* view = scroll->gameObject();
    view->AddComponent<UI::Canvas>();
    Touch(TouchPhase::Began, ButtonCentre(5));
    Touch(TouchPhase::Ended, ButtonCentre(5));
    EXPECT_TRUE(clicks.empty());  // no raycaster of its own yet
    auto* raycaster = view->AddComponent<UI::GraphicRaycaster>();
    Touch(TouchPhase::Began, ButtonCentre(5));
    Touch(TouchPhase::Ended, ButtonCentre(5));
    EXPECT_EQ(clicks, std::vector<int>{5});
    raycaster->SetEnabled(false);
    Touch(TouchPhase::Began, ButtonCentre(6));
    EXPECT_FALSE(events->IsPointerOverGameObject(0));
    Touch(TouchPhase::Ended, ButtonCentre(6));
    EXPECT_EQ(clicks, std::vector<int>{5});
}
}  // namespace
