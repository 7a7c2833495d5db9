// Scroll lists: hideable items tested in a window around the visible ones (the whole list after
// a miss), the snapper's easing, jumps and auto-centring, and the layout switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/ScrollLists.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "support/FreshWorld.h"

namespace
{
// A 1920 x 1080 canvas with a vertical scroll view 200 high over `rows` rows 50 high.
class ScrollLists : public TestSupport::FreshWorld
{
protected:
    void Build(int rows, bool hideable)
    {
        root = Engine::GameObject::Create("Canvas");
        root->AddComponent<UI::RectTransform>();
        root->AddComponent<UI::Canvas>();
        viewObject = Child(root, "View", {400, 200})->gameObject();
        view = viewObject->AddComponent<UI::ScrollRect>();
        view->horizontal = false;
        view->inertia = false;
        view->movementType = UI::ScrollRect::MovementType::Clamped;
        content = Child(viewObject, "Content", {400, 50.0f * rows});
        content->anchorMin = content->anchorMax = content->pivot = {0.5f, 1};
        view->content = content;
        for (int i = 0; i < rows; ++i)
        {
            UI::RectTransform* row = Child(content->gameObject(), "Row" + std::to_string(i), {400, 50});
            row->anchorMin = row->anchorMax = {0.5f, 1};
            row->pivot = {0.5f, 0.5f};
            row->anchoredPosition = {0, -25.0f - 50.0f * i};
            row->gameObject()->AddComponent<UI::Image>();
            if (hideable)
            {
                auto* item = row->gameObject()->AddComponent<FE::HideableScrollItem>();
                item->rectTransform = row;
            }
            rowRects.push_back(row);
        }
        view->SetVerticalNormalizedPosition(1);
        UI::Canvas::ForceUpdateCanvases();
    }
    UI::RectTransform* Child(Engine::GameObject* parent, const std::string& name, glm::vec2 size)
    {
        auto* go = Engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rect = go->AddComponent<UI::RectTransform>();
        rect->sizeDelta = size;
        return rect;
    }
    void Frame()
    {
        Engine::World::Step();
        UI::Canvas::ForceUpdateCanvases();
    }
    // Content moved down by `units` (the list scrolled towards its end).
    void ScrollBy(float units)
    {
        view->SetVerticalNormalizedPosition(view->verticalNormalizedPosition() -
                                            units / (content->rect().size.y - 200));
        UI::Canvas::ForceUpdateCanvases();
    }
    std::vector<int> Showing() const
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < rowRects.size(); ++i)
        {
            if (rowRects[i]->GetComponent<FE::HideableScrollItem>()->isShowing)
            {
                out.push_back(static_cast<int>(i));
            }
        }
        return out;
    }

    Engine::GameObject* root = nullptr;
    Engine::GameObject* viewObject = nullptr;
    UI::ScrollRect* view = nullptr;
    UI::RectTransform* content = nullptr;
    std::vector<UI::RectTransform*> rowRects;
};

TEST_F(ScrollLists, HideableListTestsItsWindowAndEverythingAfterAMiss)
{
    Build(100, true);
    auto* updater = viewObject->AddComponent<FE::HideableScrollItemUpdater>();
    updater->scrollRect = view;
    updater->viewRect = viewObject->GetComponent<UI::RectTransform>();
    EXPECT_TRUE(Showing().empty());  // items start hidden
    Frame();
    EXPECT_EQ(updater->rectTestedCount, 0);  // nothing collected yet

    updater->UpdateHideableItems();
    ASSERT_EQ(updater->items().size(), 100u);
    Frame();
    EXPECT_EQ(updater->rectTestedCount, 100);
    // 200 units show rows 0 to 3, and row 4 touching the bottom edge.
    EXPECT_EQ(Showing(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(rowRects[0]->GetComponent<UI::Image>()->enabled() == false);
    EXPECT_FALSE(rowRects[50]->GetComponent<UI::Image>()->enabled());

    // A frame's worth of scrolling: only the window (rows 0 to 4 + w = 2) is tested.
    ScrollBy(60);
    Frame();
    EXPECT_EQ(updater->rectTestedCount, 7);
    EXPECT_EQ(Showing(), (std::vector<int>{1, 2, 3, 4, 5}));

    // Far too fast: nothing in the window overlaps, so the next frame tests the whole list.
    ScrollBy(2000);
    Frame();
    EXPECT_EQ(updater->showingCount, 0);
    EXPECT_LE(updater->rectTestedCount, 8);
    Frame();
    EXPECT_EQ(updater->rectTestedCount, 100);
    EXPECT_EQ(Showing(), (std::vector<int>{41, 42, 43, 44, 45}));

    // Back up: the window reaches w rows above the top and one below the bottom.
    ScrollBy(-30);
    Frame();
    EXPECT_EQ(Showing(), (std::vector<int>{40, 41, 42, 43, 44}));
    EXPECT_EQ(updater->rectTestedCount, 8);  // rows 39 to 46

    // An inactive item in the window is neither shown, hidden nor counted.
    rowRects[43]->gameObject()->SetActive(false);
    ScrollBy(400);
    Frame();
    EXPECT_EQ(updater->rectTestedCount, 6);  // rows 40 to 46 but 43
    EXPECT_EQ(updater->hidingCount, 6);
    EXPECT_TRUE(rowRects[43]->GetComponent<FE::HideableScrollItem>()->isShowing);
}

TEST_F(ScrollLists, WindowRoundsHalvesToTheEvenNeighbour)
{
    // With the most ever showing at 5, w = 2 (2.5 to 2); at 7, w = 4 (3.5 to 4).
    for (const auto& [viewHeight, expectedTested] : {std::pair{200.0f, 7}, std::pair{300.0f, 11}})
    {
        Engine::World::Reset();
        rowRects.clear();
        Build(40, true);
        viewObject->GetComponent<UI::RectTransform>()->sizeDelta = {400, viewHeight};
        view->SetVerticalNormalizedPosition(1);
        UI::Canvas::ForceUpdateCanvases();
        auto* updater = viewObject->AddComponent<FE::HideableScrollItemUpdater>();
        updater->scrollRect = view;
        updater->viewRect = viewObject->GetComponent<UI::RectTransform>();
        updater->UpdateHideableItems();
        Frame();
        const int shown = static_cast<int>(Showing().size());
        ScrollBy(10);
        Frame();
        EXPECT_EQ(updater->rectTestedCount, expectedTested) << shown << " shown";
    }
}

class Snapper : public ScrollLists
{
protected:
    void SetUp() override
    {
        Build(20, false);
        snapper = viewObject->AddComponent<ScrollSnapper>();
        snapper->scroll = view;
        snapper->smoothingCurve = Tween::Curve::Linear(0, 0, 1, 1);
        snapper->onScrollDone.AddListener([this] { ++scrollDone; });
        snapper->autoCenter = false;
    }
    float Position() const { return view->verticalNormalizedPosition(); }
    // The position that centres row i in the 200-unit view over 1000 units of rows.
    static float Centred(int row) { return std::clamp((1000 - 25.0f - 50 * row - 100) / 800, 0.0f, 1.0f); }
    ScrollSnapper* snapper = nullptr;
    int scrollDone = 0;
};

TEST_F(Snapper, ScrollToEasesOverCenterTimeAndTellsTheDirection)
{
    std::vector<bool> done;
    snapper->ScrollTo(rowRects[10], nullptr, [&](bool towardsEnd) { done.push_back(towardsEnd); });
    Engine::World::RunFrames(30);
    EXPECT_NEAR(Position(), 1 + (Centred(10) - 1) * 0.5f, 0.02f);  // halfway on a linear curve
    EXPECT_TRUE(done.empty());
    Engine::World::RunFrames(31);
    EXPECT_NEAR(Position(), Centred(10), 1e-4f);
    EXPECT_EQ(done, std::vector<bool>{true});  // down the list: the position fell
    EXPECT_EQ(scrollDone, 1);

    // The marker already at the centre still eases for the whole time.
    snapper->ScrollTo(rowRects[10], nullptr, [&](bool towardsEnd) { done.push_back(towardsEnd); });
    Engine::World::RunFrames(45);
    EXPECT_EQ(done.size(), 1u);
    Engine::World::RunFrames(20);
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(Snapper, SnapToDuringADragJumpsOnlyAfterTheDragEnds)
{
    int drags = 0;
    std::vector<bool> done;
    snapper->OnBeginDrag({});
    snapper->SnapTo(rowRects[2], [&] { ++drags; }, [&](bool towardsEnd) { done.push_back(towardsEnd); });
    ScrollBy(500);
    Engine::World::RunFrames(5);
    EXPECT_TRUE(done.empty());
    const float before = Position();
    snapper->OnEndDrag({});
    Engine::World::Step();
    EXPECT_NEAR(Position(), Centred(2), 1e-4f);
    EXPECT_EQ(done, std::vector<bool>{before - Centred(2) > 0});
    EXPECT_EQ(done, std::vector<bool>{false});  // back up the list

    // The drag callback stays stored: every later drag start calls it.
    snapper->OnBeginDrag({});
    snapper->OnEndDrag({});
    snapper->OnBeginDrag({});
    EXPECT_EQ(drags, 2);
}

TEST_F(Snapper, AfterADragItRestsThenEasesToTheNearestMarker)
{
    snapper->autoCenter = true;
    for (int i = 0; i < 20; i += 4)
    {
        snapper->AddMarker(rowRects[i]);
    }
    snapper->AddMarker(rowRects[0]);  // listed once
    UI::RectTransform* changed = nullptr;
    snapper->onMarkerChanged = [&](UI::RectTransform* middle) { changed = middle; };
    Engine::World::RunFrames(2);  // row 0's marker is already centred as far as it can be

    snapper->OnBeginDrag({});
    ScrollBy(310);  // row 8 is now nearest the centre
    Engine::World::Step();
    EXPECT_NE(changed, nullptr);
    snapper->OnEndDrag({});
    const float rest = Position();
    Engine::World::RunFrames(59);
    EXPECT_FLOAT_EQ(Position(), rest);
    Engine::World::RunFrames(62);
    EXPECT_NEAR(Position(), Centred(8), 1e-4f);
    EXPECT_GE(scrollDone, 1);
    const int doneBefore = scrollDone;
    // At rest on a marker nothing eases again.
    Engine::World::RunFrames(90);
    EXPECT_EQ(scrollDone, doneBefore);

    // A removed marker is no longer eased to.
    snapper->RemoveMarker(rowRects[8]);
    snapper->OnBeginDrag({});
    snapper->OnEndDrag({});
    Engine::World::RunFrames(125);
    // Rows 4 and 12 are as near: the first listed wins.
    EXPECT_NEAR(Position(), Centred(4), 1e-4f);
}

TEST_F(ScrollLists, LayoutDisablerSwitchesTheListsLayoutParts)
{
    Build(3, false);
    FE::LayoutDisabler* disabler = content->gameObject()->AddComponent<FE::LayoutDisabler>();
    disabler->layoutGroup = content->gameObject()->AddComponent<UI::VerticalLayoutGroup>();
    disabler->contentFitter = content->gameObject()->AddComponent<UI::ContentSizeFitter>();
    disabler->DisableLayout();
    EXPECT_FALSE(disabler->layoutGroup->enabled());
    EXPECT_FALSE(disabler->contentFitter->enabled());
    disabler->EnableLayout();
    EXPECT_TRUE(disabler->layoutGroup->enabled());
    EXPECT_TRUE(disabler->contentFitter->enabled());
}
}  // namespace
