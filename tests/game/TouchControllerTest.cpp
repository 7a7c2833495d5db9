/*
 * Feeds queued touch events through the input system and checks which touches TouchController
 * hands to a Touchable, and in which phase. The TouchState kept by the fixture carries over from
 * frame to frame: its mask has one bit for each finger already seen, and that bit decides whether
 * a touch is a beginning, a continuation or one to drop. The last test drives VirtualJoystick
 * through whole world steps instead.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/TouchController.h"
#include "game/VirtualJoystick.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "support/FreshWorld.h"

namespace
{
using Input::TouchPhase;

struct Received
{
    int finger;
    TouchPhase phase;
};

// Records what it is handed, reading the state as the sniper does.
struct Recorder final : Touchable
{
    std::vector<Received> got;
    void HandleTouch(TouchState& state, int index) override
    {
        // The index points into state.current, so the touch has to be stored there before
        // HandleTouch is called.
        const TouchInfo& t = state.current[static_cast<std::size_t>(index)];
        got.push_back({t.fingerId, t.phase});
    }
};

// Needed by the vector comparison inside EXPECT_EQ.
bool operator==(const Received& a, const Received& b)
{
    return a.finger == b.finger && a.phase == b.phase;
}

class TouchControllerTest : public TestSupport::FreshWorld
{
protected:
    // The input system is static; fingers left down by one test would show up in the next.
    TouchControllerTest() { Input::System::Reset(); }
    ~TouchControllerTest() override { Input::System::Reset(); }

    // One frame: the queued events apply, the interface sees them, the collector runs.
    std::vector<Received> Frame()
    {
        Input::System::Update();
        UI::EventSystem::Step();
        // Cleared before the update so that the result holds this frame's touches alone. It is
        // returned as a copy, which the next frame's clear cannot touch.
        recorder.got.clear();
        TouchController::UpdateTouches(recorder, state);
        return recorder.got;
    }
    static void Add(int finger, TouchPhase phase, glm::vec2 at = {100, 100})
    {
        Input::System::AddTouchEvent(finger, phase, at);
    }
    // A 200 x 200 image in the middle of the 1920 x 1080 screen.
    void MakeButton()
    {
        Engine::GameObject::Create("EventSystem")->AddComponent<UI::EventSystem>();
        auto* canvas = Engine::GameObject::Create("Canvas");
        canvas->AddComponent<UI::RectTransform>();
        canvas->AddComponent<UI::Canvas>();
        canvas->AddComponent<UI::GraphicRaycaster>();
        auto* button = Engine::GameObject::Create("Button");
        button->transform()->SetParent(canvas->transform(), false);
        button->AddComponent<UI::RectTransform>()->sizeDelta = {200, 200};
        button->AddComponent<UI::Image>();
        UI::Canvas::ForceUpdateCanvases();
    }

    Recorder recorder;
    TouchState state;
};

TEST_F(TouchControllerTest, ThreeFingersDownPassTheFirstTwoAndMarkAllThree)
{
    Add(0, TouchPhase::Began);
    Add(1, TouchPhase::Began);
    Add(2, TouchPhase::Began);
    EXPECT_EQ(Frame(), (std::vector<Received>{{0, TouchPhase::Began}, {1, TouchPhase::Began}}));
    // Finger 2 gets its bit although only two touches are handed on, so it later counts as already
    // down.
    EXPECT_EQ(state.mask, 0b111);
    EXPECT_EQ(state.count, 2);
    // The frames alternate: what was handed on is now last frame's.
    EXPECT_EQ(state.previous[1].fingerId, 1);

    Add(0, TouchPhase::Ended);
    Add(2, TouchPhase::Moved, {300, 300});
    // Finger 0 still takes a place in the frame it ends, so finger 2's move is not passed on. Its
    // bit is then cleared: 0b111 becomes 0b110.
    EXPECT_EQ(Frame(),
              (std::vector<Received>{{0, TouchPhase::Ended}, {1, TouchPhase::Stationary}}));
    EXPECT_EQ(state.mask, 0b110);
    // With finger 0 gone, finger 2 moves up to the second place. It arrives as Stationary, not
    // Began, because its bit was already set.
    EXPECT_EQ(Frame(),
              (std::vector<Received>{{1, TouchPhase::Stationary}, {2, TouchPhase::Stationary}}));
}

TEST_F(TouchControllerTest, UnseenFingersBeginWhenMovingAndAreDroppedWhenEnding)
{
    Add(4, TouchPhase::Began);
    Add(5, TouchPhase::Began);
    Frame();
    state.Clear();  // as when play starts with both fingers already down

    Add(4, TouchPhase::Moved, {120, 100});
    Add(5, TouchPhase::Ended);
    // Finger 4 has no bit, so its move is turned into a beginning. Finger 5 ends without ever
    // having been seen and is dropped, which leaves only 1 << 4.
    EXPECT_EQ(Frame(), (std::vector<Received>{{4, TouchPhase::Began}}));
    EXPECT_EQ(state.mask, 1 << 4);
    EXPECT_EQ(Frame(), (std::vector<Received>{{4, TouchPhase::Stationary}}));
}

TEST_F(TouchControllerTest, CancelledTouchEndsItsFingerSoItCanBeginAgain)
{
    Add(3, TouchPhase::Began);
    Frame();
    Add(3, TouchPhase::Canceled);
    EXPECT_EQ(Frame(), (std::vector<Received>{{3, TouchPhase::Canceled}}));
    // Had the bit stayed set, the next touch with this id would not count as new.
    EXPECT_EQ(state.mask, 0);
    Add(3, TouchPhase::Began);
    EXPECT_EQ(Frame(), (std::vector<Received>{{3, TouchPhase::Began}}));
}

TEST_F(TouchControllerTest, TouchBegunOnTheInterfaceNeverBecomesAGameTouch)
{
    MakeButton();
    // The centre of the screen. The button spans 860 to 1060 across and 440 to 640 up, so (100,
    // 100) and (50, 50) lie outside it.
    const glm::vec2 onButton{960, 540};
    Add(0, TouchPhase::Began, onButton);
    EXPECT_TRUE(Frame().empty());
    // The finger is marked although nothing was handed on; that mark is why the slide below
    // arrives as Moved.
    EXPECT_EQ(state.mask, 1);
    // Sliding off the button, it is passed on with its own phase: never as a beginning.
    Add(0, TouchPhase::Moved, {100, 100});
    EXPECT_EQ(Frame(), (std::vector<Received>{{0, TouchPhase::Moved}}));

    // An unseen finger moving over the interface stays unseen.
    state.Clear();
    Add(1, TouchPhase::Began, {50, 50});
    Frame();
    state.Clear();
    Add(1, TouchPhase::Moved, onButton);
    Frame();
    // Looks at finger 1's bit alone, because finger 0 is still down and may have its own.
    EXPECT_EQ(state.mask & 0b10, 0);
}

TEST_F(TouchControllerTest, JoystickKnobStaysWithinRangeAndReleaseResets)
{
    auto* root = Engine::GameObject::Create("Joystick");
    auto* bg = Engine::GameObject::Create("Bg");
    bg->transform()->SetParent(root->transform(), false);
    auto* knob = Engine::GameObject::Create("Knob");
    // The knob hangs under the background, so its local position is its offset from the
    // background.
    knob->transform()->SetParent(bg->transform(), false);
    auto* stick = root->AddComponent<VirtualJoystick>();
    stick->joystickBg = bg;
    stick->joystick = knob;
    stick->joystickSide = JoystickSide::Left;
    Engine::World::Step();
    EXPECT_FALSE(bg->activeSelf());

    // The right half of the screen does not start a drag on the left side.
    Input::System::AddTouchEvent(0, TouchPhase::Began, {1500, 300});
    // x = 1500 lies beyond the middle at 960.
    Engine::World::Step();
    EXPECT_FALSE(stick->HasInput());
    Input::System::AddTouchEvent(0, TouchPhase::Ended, {1500, 300});
    Engine::World::Step();

    Input::System::AddTouchEvent(1, TouchPhase::Began, {200, 300});
    Engine::World::Step();
    ASSERT_TRUE(stick->HasInput());
    EXPECT_TRUE(bg->activeSelf());
    Input::System::AddTouchEvent(1, TouchPhase::Moved, {300, 300});
    Engine::World::Step();
    // The finger went 100 to the right but the knob stops 25 from the centre. GetInput gives a
    // full 1 for that, while the raw delta keeps the whole 100.
    EXPECT_FLOAT_EQ(glm::length(glm::vec2(knob->transform()->localPosition())), 25.0f);
    EXPECT_FLOAT_EQ(stick->GetInput().x, 1.0f);
    EXPECT_EQ(stick->GetInputDeltaRaw(), glm::vec2(100, 0));

    Input::System::AddTouchEvent(1, TouchPhase::Ended, {300, 300});
    Engine::World::Step();
    EXPECT_FALSE(stick->HasInput());
    EXPECT_FALSE(bg->activeSelf());
    EXPECT_EQ(stick->GetInput(), glm::vec2(0));
}

}  // namespace
