/*
 * Drives the static input System as a platform layer would: events are queued, Update makes them
 * current, and the getters then describe that frame. Each Update call stands for one frame, so the
 * number of calls between checks is part of what is tested. All state is shared by the whole
 * process, which is why the fixture resets it on both sides of each test.
 */
#include "platform/input/Input.h"

#include <gtest/gtest.h>

using Input::System;
using Input::TouchPhase;

namespace
{
class InputTest : public ::testing::Test
{
protected:
    // Clears touches, keys and settings left by tests that ran earlier in the same process.
    void SetUp() override { System::Reset(); }
    void TearDown() override { System::Reset(); }
};
}  // namespace

TEST_F(InputTest, QueuedEventsTakeEffectAtUpdate)
{
    System::AddTouchEvent(3, TouchPhase::Began, {10, 20});
    // Still zero: queuing alone must not change what the current frame sees.
    EXPECT_EQ(System::touchCount(), 0);
    System::Update();
    ASSERT_EQ(System::touchCount(), 1);
    EXPECT_EQ(System::GetTouch(0).fingerId, 3);
    EXPECT_EQ(System::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(System::GetTouch(0).position, glm::vec2(10, 20));
}

TEST_F(InputTest, TouchLifeMovesThroughItsPhases)
{
    System::AddTouchEvent(1, TouchPhase::Began, {0, 0});
    System::Update();
    // No event arrived for this frame, so the finger that began in the last one turns Stationary.
    System::Update();
    EXPECT_EQ(System::GetTouch(0).phase, TouchPhase::Stationary);
    System::AddTouchEvent(1, TouchPhase::Moved, {5, 2});
    System::Update();
    EXPECT_EQ(System::GetTouch(0).phase, TouchPhase::Moved);
    // The delta is measured from the last position: {5, 2} - {0, 0}.
    EXPECT_EQ(System::GetTouch(0).deltaPosition, glm::vec2(5, 2));
    System::AddTouchEvent(1, TouchPhase::Ended, {5, 2});
    System::Update();
    EXPECT_EQ(System::GetTouch(0).phase, TouchPhase::Ended);
    // An ended touch stays visible for one frame so that callers can react to it, and the next
    // Update removes it.
    System::Update();
    EXPECT_EQ(System::touchCount(), 0);
}

TEST_F(InputTest, WithMultiTouchOffASecondFingerGoesUnseenUntilItLifts)
{
    EXPECT_TRUE(System::multiTouchEnabled());
    System::SetMultiTouchEnabled(false);
    System::AddTouchEvent(1, TouchPhase::Began, {0, 0});
    // Arrives while finger 1 is held, so it is ignored for its whole life, not just for this
    // frame.
    System::AddTouchEvent(2, TouchPhase::Began, {50, 0});
    System::Update();
    ASSERT_EQ(System::touchCount(), 1);
    EXPECT_EQ(System::GetTouch(0).fingerId, 1);
    // The first finger lifts; the second, still down, stays unseen as it moves and lifts.
    System::AddTouchEvent(1, TouchPhase::Ended, {0, 0});
    // Queued together with finger 1's lift. Finger 2 must not take over the free place, because
    // its Began was never shown.
    System::AddTouchEvent(2, TouchPhase::Moved, {60, 0});
    System::Update();
    ASSERT_EQ(System::touchCount(), 1);
    EXPECT_EQ(System::GetTouch(0).fingerId, 1);
    System::AddTouchEvent(2, TouchPhase::Ended, {60, 0});
    System::Update();
    EXPECT_EQ(System::touchCount(), 0);
    // A finger that comes down on its own is seen; with multi-touch on both are.
    System::AddTouchEvent(2, TouchPhase::Began, {60, 0});
    System::Update();
    EXPECT_EQ(System::touchCount(), 1);
    System::SetMultiTouchEnabled(true);
    System::AddTouchEvent(3, TouchPhase::Began, {70, 0});
    System::Update();
    EXPECT_EQ(System::touchCount(), 2);
    // Reset also restores settings: multi-touch returns to its default, on.
    System::Reset();
    EXPECT_TRUE(System::multiTouchEnabled());
}

TEST_F(InputTest, EventsOfOneFingerInOneFrameAreSpreadOverFrames)
{
    System::AddTouchEvent(1, TouchPhase::Began, {0, 0});
    System::AddTouchEvent(2, TouchPhase::Began, {9, 9});
    // Finger 1 begins and ends before a single Update. Applying both at once would hide the tap,
    // so one event per finger is taken each frame and the rest wait, in order.
    System::AddTouchEvent(1, TouchPhase::Ended, {1, 1});
    System::AddTouchEvent(2, TouchPhase::Moved, {8, 8});
    System::Update();
    ASSERT_EQ(System::touchCount(), 2);
    EXPECT_EQ(System::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(System::GetTouch(1).phase, TouchPhase::Began);
    System::Update();
    EXPECT_EQ(System::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(System::GetTouch(1).phase, TouchPhase::Moved);
    System::Update();
    ASSERT_EQ(System::touchCount(), 1);
    // Finger 1 is gone, so finger 2 has moved down to index 0. An index is not a stable identity
    // across frames; fingerId is.
    EXPECT_EQ(System::GetTouch(0).fingerId, 2);
}

TEST_F(InputTest, BackKeyIsDownForOneFrame)
{
    System::AddBackKeyEvent();
    EXPECT_FALSE(System::backKeyDown());
    System::Update();
    EXPECT_TRUE(System::backKeyDown());
    // No release event is needed: the next Update clears the back key by itself.
    System::Update();
    EXPECT_FALSE(System::backKeyDown());
}

TEST_F(InputTest, AKeyGoesDownAndUpForOneFrameAndIsHeldBetween)
{
    System::AddKeyEvent(100, true);
    System::AddKeyEvent(100, true);  // a repeat changes nothing
    System::Update();
    EXPECT_TRUE(System::GetKeyDown(100));
    EXPECT_TRUE(System::GetKey(100));
    EXPECT_FALSE(System::GetKey(101));
    System::Update();
    // GetKeyDown reports just the frame of the press, while GetKey stays true until the release.
    EXPECT_FALSE(System::GetKeyDown(100));
    EXPECT_TRUE(System::GetKey(100));
    System::AddKeyEvent(100, false);
    System::Update();
    EXPECT_TRUE(System::GetKeyUp(100));
    EXPECT_FALSE(System::GetKey(100));
    System::Update();
    EXPECT_FALSE(System::GetKeyUp(100));
}

TEST_F(InputTest, OutOfRangeTouchAndScreenFacts)
{
    // With no touches, index 0 is already out of range. The getter answers with a placeholder,
    // finger -1 in phase Canceled, instead of failing.
    EXPECT_EQ(System::GetTouch(0).fingerId, -1);
    EXPECT_EQ(System::GetTouch(-1).phase, TouchPhase::Canceled);
    Input::ScreenFacts facts;
    facts.width = 1280;
    facts.height = 720;
    facts.dpi = 480;
    facts.safeArea = {40, 0, 1200, 720};
    System::SetScreen(facts);
    EXPECT_EQ(System::screen().width, 1280);
    EXPECT_FLOAT_EQ(System::screen().safeArea.x, 40);
    System::Reset();
    // Back to the default width, not the 1280 set above.
    EXPECT_EQ(System::screen().width, 1920);
}
