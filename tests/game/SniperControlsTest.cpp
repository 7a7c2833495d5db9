/*
 * Drives the aiming controls with made-up touches and checks the aim angles, zoom and taps that
 * come out. Touch queues an event and Frame then plays one frame: tap timers, input, touch
 * hand-over and finally the aim. Double-tap and pinch zoom are not part of Frame, so their tests
 * call them directly. The control settings are global, so the fixture saves them, sets known
 * values and restores them at the end. DeadZone and ReloadNoise are static functions and are
 * tested without the fixture.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/SniperControls.h"
#include "game/SniperServices.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "support/FreshWorld.h"

namespace
{
using Constants::GameGlobals;
using Input::TouchPhase;

// Multiplying turns radians into degrees, and dividing turns degrees into radians.
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// The controls alone, with the hooks recorded.
class Hands final : public SniperControls
{
public:
    using SniperControls::_aimFingerTapTime;
    using SniperControls::_aimImpulse;
    using SniperControls::_reloadNoise;
    using SniperControls::_touchState;
    using SniperControls::_zoomCurrent;
    using SniperControls::_zoomMax;
    using SniperControls::_zoomMin;
    using SniperControls::AdvanceTapTimers;
    using SniperControls::ApplyRotation;
    using SniperControls::DoubleTapZoom;
    using SniperControls::PinchZoom;
    using SniperControls::UpdateAim;

    int taps = 0;

protected:
    void OnTap() override { ++taps; }
    bool HasViewCamera() const override { return true; }
};

// A tutorial whose screen asks for a drag; it records the events it is sent.
class DragTutorial final : public SniperServices
{
public:
    std::vector<std::string> events;
    glm::vec2 reticleCenter() const override { return glm::vec2(0.5f); }
    void SetAutoAimMeter(float) override {}
    void Shake(float, float) override {}
    void ShowRetroLook(bool, bool) override {}
    void ShowThermal(bool) override {}
    void CheckCallout(Callout, std::int32_t, std::span<const std::int32_t>, bool) override {}
    bool inTutorial() const override { return true; }
    // Reports just the drag flag as set, so the controls take the drag step to be the active one.
    bool TutorialFlagSet(std::string_view flag) const override { return flag == "sniper_drag"; }
    void SendTutorialEvent(std::string_view event) override { events.emplace_back(event); }
    void TrackShotFired() override {}
};

class SniperControlsTest : public TestSupport::FreshWorld
{
protected:
    SniperControlsTest()
    {
        Input::System::Reset();
        GameGlobals::controlScheme = ControlScheme::TapToShootPinchToZoom;
        GameGlobals::lookSensitivity = 0;
        GameGlobals::doubleTapTime = 0.25f;
        GameGlobals::doubleTapSensitivity = 0;
        // The zoom numbers run downwards: 40 is the wide view and 10 the closest. Zoom scale 1
        // stands for 40 and scale 0 for 10.
        hands._zoomMin = hands._zoomCurrent = 40;
        hands._zoomMax = 10;
        hands.ResetDoubleTap();
        yaw = Engine::GameObject::Create("Yaw")->transform();
        pitch = Engine::GameObject::Create("Pitch")->transform();
        // Pitch hangs below yaw, so the forward vector of pitch includes both turns.
        pitch->SetParent(yaw);
        hands.yawTransform = yaw->gameObject();
        hands.pitchTransform = pitch->gameObject();
    }
    ~SniperControlsTest() override
    {
        GameGlobals::controlScheme = saved.controlScheme;
        GameGlobals::lookSensitivity = saved.lookSensitivity;
        GameGlobals::doubleTapTime = saved.doubleTapTime;
        GameGlobals::doubleTapSensitivity = saved.doubleTapSensitivity;
        Input::System::Reset();
    }

    // One play frame of touches: the events apply, the collector hands them on, the aim moves.
    void Frame(float dt = 1.0f / 30.0f)
    {
        // Timers move before the new events apply, so a touch that begins in this frame has a held
        // time of 0, while a release counts the time of its own frame.
        hands.AdvanceTapTimers(dt);
        Input::System::Update();
        TouchController::UpdateTouches(hands, hands._touchState);
        // The aim comes last so that it uses the movement handed over in this same frame.
        hands.UpdateAim(dt);
    }
    // The event waits until the next Frame; two calls in a row therefore arrive together in one
    // frame.
    static void Touch(int finger, TouchPhase phase, glm::vec2 at)
    {
        Input::System::AddTouchEvent(finger, phase, at);
    }

    // The member initialisers run before the constructor's body, so they capture the settings
    // before the fixture overwrites them.
    struct Saved
    {
        ControlScheme controlScheme = GameGlobals::controlScheme;
        float lookSensitivity = GameGlobals::lookSensitivity;
        float doubleTapTime = GameGlobals::doubleTapTime;
        float doubleTapSensitivity = GameGlobals::doubleTapSensitivity;
    } saved;
    Hands hands;
    Engine::Transform* yaw = nullptr;
    Engine::Transform* pitch = nullptr;
};

// The arguments are swapped on purpose: straight up is 0 degrees, right is 90 and left is
// negative. The usual order would measure from the horizontal.
float DirectionFromVertical(glm::vec2 v)
{
    return std::atan2(v.x, v.y) * kRadToDeg;
}

// Directions between an axis and the diagonal are pulled towards the nearer axis, evenly on both
// sides of 45: 30 becomes 27.3 and 60 becomes 62.7. The negative row checks that left mirrors
// right.
TEST(SniperDeadZone, AxesAndDiagonalsKeepTheirDirectionBetweenThemItBends)
{
    struct Case
    {
        float fromVertical;  // degrees
        float expected;
    };
    const Case cases[] = {{0, 0}, {90, 90}, {45, 45}, {30, 27.3f}, {60, 62.7f}, {-30, -27.3f}};
    for (const Case& c : cases)
    {
        const float a = c.fromVertical / kRadToDeg;
        const glm::vec2 out = SniperControls::DeadZone({0.8f * std::sin(a), 0.8f * std::cos(a)});
        EXPECT_NEAR(DirectionFromVertical(out), c.expected, 0.05f) << c.fromVertical;
    }
    // Very small input gives exactly zero, so a resting finger does not make the aim creep.
    EXPECT_EQ(SniperControls::DeadZone({0.0005f, 0.0005f}), glm::vec2(0.0f));
    // The output is scaled down: a full stick turns about a thousandth of a unit.
    const glm::vec2 full = SniperControls::DeadZone({0.0f, 1.0f});
    EXPECT_NEAR(full.y, 0.000999f, 1e-6f);
}

// The first two arguments are the time elapsed and the time left, here of a reload lasting 2. The
// sway is zero at both ends, so the view neither jumps when a reload starts nor stays displaced
// after it.
TEST(SniperReloadNoise, LiftsTheViewDuringAReloadAndSettlesAtItsEnd)
{
    const float drift = 40;
    EXPECT_EQ(SniperControls::ReloadNoise(0, 2, drift, 1), glm::vec2(0.0f));
    const glm::vec2 mid = SniperControls::ReloadNoise(1, 1, drift, 1);
    EXPECT_GT(mid.y, 0.0f);
    // Only some sideways movement is required; its direction is left open.
    EXPECT_NE(mid.x, 0.0f);
    // Narrower zoom, smaller sway.
    EXPECT_NEAR(SniperControls::ReloadNoise(1, 1, drift, 0.25f).y, mid.y * 0.25f, 1e-7f);
    const glm::vec2 end = SniperControls::ReloadNoise(2, 0, drift, 1);
    EXPECT_NEAR(end.x, 0.0f, 1e-7f);
    EXPECT_NEAR(end.y, 0.0f, 1e-7f);
}

TEST_F(SniperControlsTest, ThirtyDegreeDragTurnsTheAimAtTwentySevenPointThree)
{
    // Up and to the right, 30 degrees from the vertical, 40 pixels long.
    const glm::vec2 start{960, 540};
    // Sine goes to x and cosine to y because the angle, 0.5236 radians or 30 degrees, is measured
    // from the vertical.
    const glm::vec2 end = start + 40.0f * glm::vec2(std::sin(0.5236f), std::cos(0.5236f));
    Touch(0, TouchPhase::Began, start);
    Frame();
    // Putting the finger down only sets the starting point; turning needs a movement.
    EXPECT_EQ(hands.rotateX(), 0.0f);
    Touch(0, TouchPhase::Moved, end);
    Frame();
    const glm::vec2 turned{hands.rotateX(), hands.rotateY()};
    // Asserted first because the direction of a zero vector would say nothing.
    ASSERT_GT(turned.y, 0.0f);
    // The drag is bent in the same way as in the dead-zone table, 30 to 27.3 degrees.
    EXPECT_NEAR(DirectionFromVertical(turned), 27.3f, 0.05f);
    // The view looks up and to the right.
    EXPECT_GT(pitch->forward().y, 0.0f);
    EXPECT_GT(pitch->forward().x, 0.0f);
}

TEST_F(SniperControlsTest, AimStopsAtItsLimitsAndTheReloadNoiseComesOnTop)
{
    Touch(0, TouchPhase::Began, {960, 540});
    Frame();
    for (int i = 1; i <= 20; ++i)
    {
        // Twenty large steps, 2000 pixels across and 1200 up in the end, push far past both
        // limits.
        Touch(0, TouchPhase::Moved, {960.0f + 100.0f * static_cast<float>(i), 540.0f + 60.0f * i});
        Frame();
    }
    const float h = SniperControls::HALF_A_DEGREE;
    EXPECT_FLOAT_EQ(hands.rotateX(), 27 * h);
    EXPECT_FLOAT_EQ(hands.rotateY(), 9 * h);

    hands._reloadNoise = {0.01f, 0.0f};
    // The sideways angle is already at its limit and stays there, while the vertical one swings
    // from +9 to -9 units, so the lower limit mirrors the upper.
    hands.ApplyRotation(1.0f, -1.0f, 0);
    EXPECT_FLOAT_EQ(hands.rotateX(), 27 * h);
    EXPECT_FLOAT_EQ(hands.rotateY(), -9 * h);
    // A rotation about y stores the sine of half its angle in y, so rotateX holds a half angle.
    // The noise is added to the transform's turn but not to rotateX, which is why the limit above
    // still reads 27 units.
    EXPECT_NEAR(yaw->localRotation().y, std::sin(27 * h + 0.01f), 1e-6f);
}

TEST_F(SniperControlsTest, AReleaseIsATapOnlyWithinThreeTenthsOfASecond)
{
    struct Case
    {
        int frames;  // held frames of 0.1 s
        int taps;
    };
    // The limit itself is outside: two frames make 0.2 seconds and a tap, three make 0.3 and none.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 0}, Case{5, 0}})
    {
        hands.taps = 0;
        Touch(0, TouchPhase::Began, {500, 500});
        Frame(0.1f);
        // Starts at 1 because the frame that took the touch has already run; the release frame
        // then adds the last 0.1 seconds.
        for (int i = 1; i < c.frames; ++i)
        {
            Frame(0.1f);
        }
        Touch(0, TouchPhase::Ended, {500, 500});
        Frame(0.1f);
        EXPECT_EQ(hands.taps, c.taps) << c.frames;
        EXPECT_EQ(hands.aimFinger(), -1);
    }
}

// A drag overwrites the held time with the double-tap window and does not rule out a tap by
// itself. A window of 0.2 plus the 0.01 of the release frame is under 0.3 and still taps; 0.5 plus
// 0.01 does not.
TEST_F(SniperControlsTest, ADragSetsTheTapTimeToTheDoubleTapWindow)
{
    for (const float window : {0.2f, 0.5f})
    {
        GameGlobals::doubleTapTime = window;
        hands.taps = 0;
        Touch(0, TouchPhase::Began, {500, 500});
        Frame();
        Touch(0, TouchPhase::Moved, {506, 500});
        Frame();
        EXPECT_FLOAT_EQ(hands._aimFingerTapTime, window);
        Touch(0, TouchPhase::Ended, {506, 500});
        Frame(0.01f);
        EXPECT_EQ(hands.taps, window < 0.29f ? 1 : 0) << window;
    }
}

TEST_F(SniperControlsTest, ADragOfMoreThanFifteenPixelsTellsTheTutorial)
{
    DragTutorial tutorial;
    // The source is a plain pointer to a local object, so it is cleared again before the test
    // ends.
    SniperServices::SetSource(&tutorial);
    for (const float length : {10.0f, 20.0f})
    {
        Touch(0, TouchPhase::Began, {500, 500});
        Frame();
        Touch(0, TouchPhase::Moved, {500 + length, 500});
        Frame();
        Touch(0, TouchPhase::Ended, {500 + length, 500});
        Frame();
    }
    SniperServices::SetSource(nullptr);
    // Comparing the whole list shows that the drag of 20 pixels sent one event, that the one of 10
    // sent none and that nothing else was sent.
    EXPECT_EQ(tutorial.events, std::vector<std::string>{"SNIPER_DRAG"});
}

// The touch is short enough to be a tap had it ended normally. Finger 3 shows that the controls
// keep the finger's own ID; -1 stands for no finger.
TEST_F(SniperControlsTest, CancelledTouchFreesTheFingerWithoutATap)
{
    Touch(3, TouchPhase::Began, {500, 500});
    Frame();
    EXPECT_EQ(hands.aimFinger(), 3);
    Touch(3, TouchPhase::Canceled, {500, 500});
    Frame();
    EXPECT_EQ(hands.aimFinger(), -1);
    EXPECT_EQ(hands.taps, 0);
}

TEST_F(SniperControlsTest, LiftingTheAimFingerHandsAimingToTheZoomFingerWithoutAJump)
{
    // Both touches arrive in one frame; the first takes the aim and the second the zoom.
    Touch(0, TouchPhase::Began, {500, 500});
    Touch(1, TouchPhase::Began, {900, 500});
    Frame();
    EXPECT_EQ(hands.aimFinger(), 0);
    EXPECT_EQ(hands.zoomFinger(), 1);
    // Holds the aim finger past the tap limit, so its release is a plain hand-over.
    Frame(0.5f);
    Touch(0, TouchPhase::Ended, {500, 500});
    Frame();
    EXPECT_EQ(hands.aimFinger(), 1);
    EXPECT_EQ(hands.zoomFinger(), -1);
    // The next frames see no movement of the new aim finger, so the aim does not move.
    Frame();
    Frame();
    // The fingers are 400 pixels apart. Measuring the new aim finger from the old one's position
    // would swing the view by that distance.
    EXPECT_EQ(hands.rotateX(), 0.0f);
    EXPECT_EQ(hands.rotateY(), 0.0f);
}

// A second finger normally means zooming, so the aim is held. In the casual scheme with automatic
// zoom it has no zoom to control and does not block the aim.
TEST_F(SniperControlsTest, AZoomFingerStopsTheAimExceptWithTheAutomaticZoom)
{
    struct Case
    {
        ControlScheme scheme;
        bool autoZoom;
        bool aims;
    };
    const Case cases[] = {{ControlScheme::TapToShootPinchToZoom, true, false},
                          {ControlScheme::TapToShootDoubleTapToZoom, true, false},
                          {ControlScheme::Casual, false, false},
                          {ControlScheme::Casual, true, true}};
    for (const Case& c : cases)
    {
        GameGlobals::controlScheme = c.scheme;
        hands.enableAutoZoom = c.autoZoom;
        // The cases share one set of controls, so touches and angles left by the previous case are
        // cleared before the new one is measured.
        hands.CancelTouches();
        hands.ResetCamera();
        Input::System::Reset();
        Touch(0, TouchPhase::Began, {500, 500});
        Touch(1, TouchPhase::Began, {900, 500});
        Frame();
        Touch(0, TouchPhase::Moved, {540, 500});
        Frame();
        EXPECT_EQ(hands.rotateX() > 0.0f, c.aims) << static_cast<int>(c.scheme);
        Touch(0, TouchPhase::Ended, {540, 500});
        Touch(1, TouchPhase::Ended, {900, 500});
        Frame();
    }
}

// Automatic zoom turns pinching off only in the casual scheme; the pinch scheme ignores that
// setting.
TEST_F(SniperControlsTest, SpreadingTwoFingersZoomsInOnlyInThePinchSchemes)
{
    struct Case
    {
        ControlScheme scheme;
        bool autoZoom;
        bool pinches;
    };
    const Case cases[] = {{ControlScheme::TapToShootPinchToZoom, true, true},
                          {ControlScheme::Casual, false, true},
                          {ControlScheme::Casual, true, false},
                          {ControlScheme::TapToShootDoubleTapToZoom, false, false}};
    for (const Case& c : cases)
    {
        GameGlobals::controlScheme = c.scheme;
        hands.enableAutoZoom = c.autoZoom;
        hands.SetZoom(1);
        Input::System::Reset();
        hands.CancelTouches();
        Touch(0, TouchPhase::Began, {800, 540});
        Touch(1, TouchPhase::Began, {1000, 540});
        Frame();
        // The distance between the fingers goes from 200 to 300 pixels.
        Touch(1, TouchPhase::Moved, {1100, 540});
        Frame();
        hands.PinchZoom();
        // The distance grew by half: the fraction falls by a half.
        EXPECT_FLOAT_EQ(hands.zoomScale(), c.pinches ? 0.5f : 1.0f) << static_cast<int>(c.scheme);
        // Halfway between the two ends: 10 + 0.5 x (40 - 10) = 25. Without a pinch the target
        // stays at the wide 40.
        EXPECT_FLOAT_EQ(hands.zoomTarget(), c.pinches ? 25.0f : 40.0f);
        Touch(0, TouchPhase::Ended, {800, 540});
        Touch(1, TouchPhase::Ended, {1100, 540});
        Frame();
    }
}

TEST_F(SniperControlsTest, DoubleTapTogglesTheZoomInTheDoubleTapScheme)
{
    GameGlobals::controlScheme = ControlScheme::TapToShootDoubleTapToZoom;
    hands.SetZoom(1);
    // The zoom is asked while the finger is still down, so the second tap toggles on touching and
    // not on release. Taps start 0.1 seconds apart, well inside the window of 0.25.
    const auto tap = [this]
    {
        Touch(0, TouchPhase::Began, {500, 500});
        Frame(0.05f);
        hands.DoubleTapZoom();
        Touch(0, TouchPhase::Ended, {500, 500});
        Frame(0.05f);
    };
    tap();
    EXPECT_FLOAT_EQ(hands.zoomScale(), 1.0f);
    tap();
    EXPECT_FLOAT_EQ(hands.zoomScale(), 0.0f);
    // The toggle resets the window: a third tap is a first tap again.
    tap();
    EXPECT_FLOAT_EQ(hands.zoomScale(), 0.0f);
    tap();
    // The fourth tap pairs with the third and toggles back to the wide view.
    EXPECT_FLOAT_EQ(hands.zoomScale(), 1.0f);
}

}  // namespace
