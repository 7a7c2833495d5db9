// The interface animations on the virtual 30 fps clock: a panel's show frame by frame (fade,
// scale, move from a locator, the dimmer, the mid-point event, the callback before the state
// settles), instant shows and hides, the run and loop life cycle of the attention kinds
// (stop, kill, deactivation, a stop in the pause), and what each kind draws.

#include <gtest/gtest.h>

#include <vector>

#include "frontend/UIAnimAttention.h"
#include "frontend/UIAnimPanel.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "support/FreshWorld.h"

namespace
{
using namespace Ostrel::UIAnim;
// The step of the virtual clock; the frame counts below come from it, such as 0.3 s being 9
// frames.
constexpr float kFrame = 1.0f / 30.0f;

// Attaches the object to its parent without keeping its world placement, so it starts at the
// parent's origin.
Engine::GameObject* UiObject(const char* name, Engine::GameObject* parent = nullptr)
{
    Engine::GameObject* o = Engine::GameObject::Create(name);
    if (parent != nullptr)
    {
        o->transform()->SetParent(parent->transform(), false);
    }
    o->AddComponent<UI::RectTransform>();
    return o;
}

// The expected easing of the panel's scale. It starts and ends flat: 0 gives 0, 1/3 gives about
// 0.259, 0.5 gives 0.5 and 1 gives 1.
float SmoothStepAt(float t)
{
    return t * t * (3 - 2 * t);
}

class UIAnimTest : public TestSupport::FreshWorld
{
protected:
    void SetUp() override { canvas_ = UiObject("Canvas"); canvas_->AddComponent<UI::Canvas>(); }
    Engine::GameObject* canvas_ = nullptr;
};

// ---- panel -----------------------------------------------------------------------------------

class PanelTest : public UIAnimTest
{
protected:
    // The animated root and the locator are siblings under the panel, so moving or scaling the
    // root leaves the locator where it is. The dimmer hangs on the canvas, outside the panel, and
    // is untouched by its movement.
    void SetUp() override
    {
        UIAnimTest::SetUp();
        Engine::GameObject* panel = UiObject("Panel", canvas_);
        anim_ = panel->AddComponent<UIAnimPanel>();
        Engine::GameObject* root = UiObject("Root", panel);
        anim_->animRoot = root->GetComponent<UI::RectTransform>();
        fader_ = root->AddComponent<UI::CanvasGroup>();
        anim_->faderRoot = fader_;
        Engine::GameObject* locator = UiObject("Start", panel);
        // 500 below the centre, so the show moves the root from y = -500 to 0.
        locator->GetComponent<UI::RectTransform>()->anchoredPosition = {0, -500};
        anim_->locatorStart = locator->GetComponent<UI::RectTransform>();
        Engine::GameObject* skrim = UiObject("Skrim", canvas_);
        skrim_ = skrim->AddComponent<UI::CanvasGroup>();
        anim_->skrim = skrim_;

        StackSettings& show = anim_->showStack;
        // The stack ends at 0.2 + 0.3 = 0.5 s, frame 15. The dimmer takes longer, until 0.7 s,
        // frame 21, and the show is complete only then.
        show.delay = 0.2f;
        show.duration = 0.3f;
        show.fadeType = FadeType::Show;
        show.moveFromType = MoveType::Locator;
        show.moveToType = MoveType::Center;
        anim_->showEvents.eventMidPoint = 0.5f;
        anim_->showEvents.OnAnimSpecifiedMidPoint.AddSceneListener(
            [this] { midPointAt_.push_back(frame_); });
        // Hiding only fades here, so the root's position and scale are left to the show.
        anim_->hideStack.useScale = false;
        anim_->hideStack.useMove = false;
    }
    void Step()
    {
        // Counted before the frame runs, so a listener called during a frame records that frame's
        // own number.
        ++frame_;
        Engine::World::RunFrames(1);
    }
    glm::vec2 Position() const { return anim_->animRoot->anchoredPosition; }
    float Scale() const { return anim_->animRoot->transform()->localScale().x; }

    UIAnimPanel* anim_ = nullptr;
    UI::CanvasGroup* fader_ = nullptr;
    UI::CanvasGroup* skrim_ = nullptr;
    int frame_ = 0;
    std::vector<int> midPointAt_;
};

TEST_F(PanelTest, ShowFadesScalesAndMovesFromItsLocatorAfterTheDelayAndCallsBackBeforeOn)
{
    int shown = 0;
    // Starts as On, a value the callback must not see, so that Showing can only have been written
    // by the callback.
    UIAnimPanel::PanelState stateInCallback = UIAnimPanel::PanelState::On;
    // The loop expects 0 throughout the delay, so the fader is set to it by hand before the show
    // begins.
    fader_->alpha = 0;
    anim_->Show(false,
                [&]
                {
                    ++shown;
                    stateInCallback = anim_->panelState;
                });
    EXPECT_EQ(anim_->panelState, UIAnimPanel::PanelState::Showing);
    // Put at the locator's place at once, before the delay has passed; the dimmer starts dark.
    EXPECT_EQ(Position(), glm::vec2(0, -500));
    // x and y are still 1, although the scaling begins from 0 once the delay is over; z is 0 from
    // the outset.
    EXPECT_EQ(anim_->animRoot->transform()->localScale(), glm::vec3(1, 1, 0));
    EXPECT_FLOAT_EQ(skrim_->alpha, 0);
    EXPECT_TRUE(skrim_->gameObject()->activeSelf());

    for (int f = 1; f <= 15; ++f)
    {
        Step();
        const float t = static_cast<float>(f) * kFrame;
        SCOPED_TRACE(f);
        // The small margin keeps rounding from putting frame 6, which falls on 0.2 s, on the wrong
        // side of the delay.
        if (t < 0.2f - 1e-4f)
        {
            EXPECT_FLOAT_EQ(fader_->alpha, 0) << "the fade waits for the delay";
            EXPECT_EQ(Position(), glm::vec2(0, -500));
            continue;
        }
        // Frame 9 as an example: t = 0.3 and p = 1/3, so alpha is 0.333, scale 0.259 and y about
        // -333.3. The dimmer divides by its own 0.5 s and stands at 0.2.
        const float p = std::min((t - 0.2f) / 0.3f, 1.0f);
        EXPECT_NEAR(fader_->alpha, p, 1e-3f);
        EXPECT_NEAR(Scale(), SmoothStepAt(p), 1e-3f);
        EXPECT_NEAR(Position().y, -500 + 500 * p, 0.05f);
        EXPECT_NEAR(skrim_->alpha, std::min((t - 0.2f) / 0.5f, 1.0f), 1e-3f);
    }
    // (delay + duration) x 0.5 = 0.25 s: frame 8 is the first at or past it.
    EXPECT_EQ(midPointAt_, std::vector<int>{8});
    EXPECT_EQ(shown, 0) << "the dimmer's fade runs on to 0.7 s";

    // Frame 21 is 0.7 s, the end of the dimmer's fade and so of the whole show.
    while (frame_ < 21)
    {
        Step();
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(stateInCallback, UIAnimPanel::PanelState::Showing)
        << "the callback runs before the state settles";
    EXPECT_EQ(anim_->panelState, UIAnimPanel::PanelState::On);
    // The sequence is let go of on completion, which makes a null sequence the sign that nothing
    // is running.
    EXPECT_EQ(anim_->sequence(), nullptr);
    EXPECT_FLOAT_EQ(skrim_->alpha, 1);
}

TEST_F(PanelTest, InstantShowAndHideCallBackBeforeReturningAndKeepTheRootActive)
{
    int hidden = 0;
    anim_->Hide(true, [&] { ++hidden; });
    // No frame has run, so the callback came from within Hide itself.
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(anim_->panelState, UIAnimPanel::PanelState::Off);
    EXPECT_FLOAT_EQ(fader_->alpha, 0) << "the hide stack fades";
    EXPECT_FALSE(skrim_->gameObject()->activeSelf());
    // Only the dimmer's object is switched off; the panel's root is merely faded out.
    EXPECT_TRUE(anim_->animRoot->gameObject()->activeSelf());

    int shown = 0;
    anim_->Show(true, [&] { ++shown; });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(anim_->panelState, UIAnimPanel::PanelState::On);
    EXPECT_FLOAT_EQ(fader_->alpha, 1);
    EXPECT_FLOAT_EQ(skrim_->alpha, 1);
    // The root lands at the centre, the end of its move, without passing the locator's delay.
    EXPECT_EQ(Position(), glm::vec2(0, 0));
}

TEST_F(PanelTest, AShowWhileShowingKeepsTheFirstCallbackAndAHideDropsIt)
{
    std::vector<int> calls;
    anim_->Show(false, [&] { calls.push_back(1); });
    anim_->Show(false, [&] { calls.push_back(2); });
    Engine::World::RunFrames(30);
    // The second show changed nothing: the first one ran on, and the callback given to the second
    // was dropped.
    EXPECT_EQ(calls, std::vector<int>{1});

    calls.clear();
    // A hide of 0.2 s takes 6 frames, so after the 2 run below it is still under way when the new
    // show interrupts it.
    anim_->hideStack.delay = 0;
    anim_->hideStack.duration = 0.2f;
    anim_->Hide(false, [&] { calls.push_back(3); });
    Engine::World::RunFrames(2);
    anim_->Show(false, [&] { calls.push_back(4); });
    Engine::World::RunFrames(30);
    EXPECT_EQ(calls, std::vector<int>{4}) << "the interrupted hide never calls back";
}

TEST_F(PanelTest, AListenerThatStartsAHideOwnsThePanel)
{
    // The hide is started from inside the show's completion. What the show does after telling its
    // listeners must then neither set the state to On nor end the sequence that has just begun.
    anim_->showEvents.OnAnimComplete.AddSceneListener(
        [this] { anim_->Hide(false, nullptr); });
    anim_->Show(false, nullptr);
    // The show ends on exactly this frame, so the hide has only been started and cannot have
    // finished.
    Engine::World::RunFrames(21);
    EXPECT_EQ(anim_->panelState, UIAnimPanel::PanelState::Hiding);
    EXPECT_NE(anim_->sequence(), nullptr) << "the completion did not kill the new hide";
}

TEST_F(PanelTest, FadeTypesEndAtTheirOwnAlpha)
{
    struct Case
    {
        FadeType type;
        float alpha;
    };
    // The curve case ends at 0.25, the last value of the curve set below, to tell a followed curve
    // from a plain fade to 0 or 1.
    for (const Case c : {Case{FadeType::Fade, 0}, Case{FadeType::Show, 1}, Case{FadeType::Curve, 0.25f}})
    {
        anim_->showStack.fadeType = c.type;
        anim_->showStack.faderCurve = Tween::Curve::EaseInOut(0, 0, 1, 0.25f);
        // Puts the panel back to Off between cases, so that each show starts from the same state.
        anim_->Hide(true, nullptr);
        anim_->Show(false, nullptr);
        // 25 frames are 0.83 s, past the 0.7 s at which the show is complete.
        Engine::World::RunFrames(25);
        EXPECT_NEAR(fader_->alpha, c.alpha, 1e-4f) << static_cast<int>(c.type);
    }
}

TEST_F(PanelTest, DisablingMidShowSettlesTheShowAndCallsBack)
{
    int shown = 0;
    anim_->Show(false, [&] { ++shown; });
    // 0.1 s, still within the delay: nothing has faded yet, and disabling must carry the show to
    // its end values.
    Engine::World::RunFrames(3);
    anim_->SetEnabled(false);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(anim_->panelState, UIAnimPanel::PanelState::On);
    EXPECT_FLOAT_EQ(fader_->alpha, 1);
}

TEST_F(UIAnimTest, TheSkrimRestartsEachFadeFromItsFixedStartAndReportsClicks)
{
    Engine::GameObject* dim = UiObject("Skrim", canvas_);
    auto* group = dim->AddComponent<UI::CanvasGroup>();
    auto* skrim = dim->AddComponent<UIAnimSkrim>();
    skrim->faderRoot = group;
    // No frame has run and nothing was shown, so this is the state the component is created in.
    EXPECT_EQ(skrim->skrimState, UIAnimSkrim::SkrimState::On) << "on once created";
    skrim->showSkrim.fadeType = FadeType::Show;
    skrim->showSkrim.delay = 0;
    skrim->showSkrim.duration = 0.3f;
    skrim->hideSkrim.delay = 0;
    skrim->hideSkrim.duration = 0.3f;

    // Halfway on purpose. After one frame a fade from 0 stands at (1/30) / 0.3 = 1/9, while one
    // that went on from 0.5 would be near 0.56.
    group->alpha = 0.5f;
    skrim->Show();
    EXPECT_EQ(skrim->skrimState, UIAnimSkrim::SkrimState::Showing);
    Engine::World::RunFrames(1);
    EXPECT_NEAR(group->alpha, 1.0f / 9.0f, 1e-3f) << "from 0, not from where it stood";
    // Ten frames in all, 0.33 s, just past the 0.3 s of the fade.
    Engine::World::RunFrames(9);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_EQ(skrim->skrimState, UIAnimSkrim::SkrimState::On);
    skrim->Hide();
    Engine::World::RunFrames(10);
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_EQ(skrim->skrimState, UIAnimSkrim::SkrimState::Off);
    skrim->ShowInstant();
    EXPECT_FLOAT_EQ(group->alpha, 1);

    int clicks = 0;
    // Clicked once with no listener attached, which must be harmless and must not be counted
    // later.
    skrim->OnPointerClick({});
    skrim->SkrimClicked.AddListener([&] { ++clicks; });
    skrim->OnPointerClick({});
    EXPECT_EQ(clicks, 1);
}

// ---- the run and loop life cycle ------------------------------------------------------------

class LifeCycleTest : public UIAnimTest
{
protected:
    void SetUp() override
    {
        UIAnimTest::SetUp();
        object_ = UiObject("Star", canvas_);
        bounce_ = object_->AddComponent<UIAnimBounceWobble>();
        // Equal bounds take the chance out of the draw: each run lasts 0.3 s and each pause 0.5 s,
        // so a loop repeats every 0.8 s.
        bounce_->durationMin = bounce_->durationMax = 0.3f;
        bounce_->delayMin = bounce_->delayMax = 0.5f;
        // The completion count is what the cases use to tell how many runs played to their end.
        bounce_->OnAnimComplete.AddListener([this] { ++completes_; });
    }
    Engine::GameObject* object_ = nullptr;
    UIAnimBounceWobble* bounce_ = nullptr;
    int completes_ = 0;
};

TEST_F(LifeCycleTest, ALoopStoppedInItsPausePlaysOneMoreRun)
{
    bounce_->Play();
    Engine::World::RunFrames(10);  // 0.33 s: the first run is over
    ASSERT_EQ(completes_, 1);
    // Stop lets the run that is already lined up behind the pause take place. Another 90 frames
    // are 3 s, in which an unstopped loop would have reached four completions instead of two.
    bounce_->Stop();
    Engine::World::RunFrames(90);
    EXPECT_EQ(completes_, 2);
    EXPECT_EQ(bounce_->sequence(), nullptr);
}

TEST_F(LifeCycleTest, StopLetsTheRunEndOnceKillAndDeactivationEndItWithoutCompleting)
{
    bounce_->Play();
    // 4 frames are 0.13 s, in the middle of a 0.3 s run; the kill and the deactivation below
    // strike at the same point.
    Engine::World::RunFrames(4);
    bounce_->Stop();
    Engine::World::RunFrames(60);
    EXPECT_EQ(completes_, 1) << "stop: one complete, no loop";

    completes_ = 0;
    bounce_->Play();
    Engine::World::RunFrames(4);
    bounce_->Kill();
    Engine::World::RunFrames(60);
    // A killed run is cut off without raising its completion, and nothing is left to loop.
    EXPECT_EQ(completes_, 0);

    bounce_->Play();
    Engine::World::RunFrames(4);
    object_->SetActive(false);
    Engine::World::RunFrames(60);
    EXPECT_EQ(completes_, 0);
    // Deactivating the object drops the sequence as a kill does, so none is left waiting for the
    // object to return.
    EXPECT_EQ(bounce_->sequence(), nullptr);
}

TEST_F(LifeCycleTest, PlayOnceDoesNotLoopAndALaterPlayLoopsAgain)
{
    bounce_->PlayOnce();
    Engine::World::RunFrames(60);
    // 60 frames are 2 s, room for three looped runs, so a count of one shows that no loop was
    // started.
    EXPECT_EQ(completes_, 1);
    // The earlier PlayOnce must not stick: three further runs bring the count to 4.
    bounce_->Play();
    Engine::World::RunFrames(60);  // runs end at 0.3, 1.1 and 1.9 s
    EXPECT_EQ(completes_, 4);
}

TEST_F(LifeCycleTest, OnlySceneBoundListenersRaiseTheStartAndMidPointEvents)
{
    int runtimeStarts = 0;
    int sceneMid = 0;
    bounce_->OnAnimStart.AddListener([&] { ++runtimeStarts; });
    bounce_->OnAnimSpecifiedMidPoint.AddSceneListener([&] { ++sceneMid; });
    bounce_->PlayOnce();
    Engine::World::RunFrames(30);
    // A listener added at run time does not cause the start event to be raised, whereas the
    // scene-bound one below does get its mid-point.
    EXPECT_EQ(runtimeStarts, 0);
    EXPECT_EQ(sceneMid, 1);
    EXPECT_EQ(completes_, 1) << "the complete event counts run-time listeners";
}

TEST_F(LifeCycleTest, EachRunDrawsItsDurationAndItsMidPointFollowsIt)
{
    // A fixed seed makes the drawn duration repeatable; the checks hold for any value between the
    // bounds.
    Engine::Random::InitState(7);
    bounce_->durationMin = 0.5f;
    bounce_->durationMax = 1.5f;
    bounce_->initialDelay = 0.1f;
    bounce_->eventMidPoint = 0.5f;
    std::vector<float> midAt;
    float clock = 0;
    // The clock moves on after each frame, so a listener reads the time at which its frame began.
    // That is up to one frame early, which the kFrame tolerances allow for.
    bounce_->OnAnimSpecifiedMidPoint.AddSceneListener([&] { midAt.push_back(clock); });
    std::vector<float> ends;
    bounce_->OnAnimComplete.AddListener([&] { ends.push_back(clock); });
    bounce_->PlayOnce();
    // 2 s, enough for the longest case of 0.1 + 1.5 = 1.6 s.
    for (int f = 0; f < 60; ++f)
    {
        Engine::World::RunFrames(1);
        clock += kFrame;
    }
    ASSERT_EQ(midAt.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    const float duration = ends[0] - 0.1f;
    EXPECT_GE(duration, 0.5f - kFrame);
    EXPECT_LE(duration, 1.5f + kFrame);
    // The initial delay is added whole and only the duration is halved, unlike the panel, whose
    // mid-point is a share of delay and duration together. For a duration of 1 s it falls at 0.6
    // s.
    EXPECT_NEAR(midAt[0], 0.1f + duration * 0.5f, kFrame);
}

TEST(UIAnimSettings, VibratoExcludesItsUpperBoundUnlessBothAreEqual)
{
    Engine::Random::InitState(3);
    PunchSettings punch;
    punch.vibratoMin = 1;
    punch.vibratoMax = 3;
    bool sawOne = false;
    bool sawTwo = false;
    // Enough draws that missing one of two equally likely values is practically impossible.
    for (int i = 0; i < 200; ++i)
    {
        const int v = punch.vibrato();
        ASSERT_TRUE(v == 1 || v == 2) << v;
        sawOne |= v == 1;
        sawTwo |= v == 2;
    }
    EXPECT_TRUE(sawOne && sawTwo);
    ShakeSettings shake;
    // Equal bounds leave no range to draw from once the upper one is excluded, so the value itself
    // is returned.
    shake.vibratoMin = shake.vibratoMax = 4;
    EXPECT_EQ(shake.vibrato(), 4);
}

// ---- what the attention kinds draw ----------------------------------------------------------

TEST_F(LifeCycleTest, ABounceScalesToTwiceAtHalfTimeAndACurveWobbleTurnsToFiveDegrees)
{
    // With 0.4 s the halfway point falls exactly on frame 6, where the scale can be read at its
    // peak.
    bounce_->durationMin = bounce_->durationMax = 0.4f;
    bounce_->PlayOnce();
    Engine::World::RunFrames(6);  // 0.2 s
    EXPECT_NEAR(object_->transform()->localScale().x, 2, 1e-3f);
    EXPECT_NEAR(object_->transform()->localScale().y, 2, 1e-3f);
    // As with the panel, only x and y are scaled, and z is 0 during the run.
    EXPECT_FLOAT_EQ(object_->transform()->localScale().z, 0);
    Engine::World::RunFrames(6);
    EXPECT_NEAR(object_->transform()->localScale().x, 1, 1e-3f);
    // The scale is back at 1, but the curve wobble ends turned by 5 degrees; the object does not
    // return to where it began.
    EXPECT_NEAR(object_->transform()->localEulerAngles().z, 5, 1e-2f);
}

TEST_F(LifeCycleTest, APunchWobbleEndsAtExactlyNoTurn)
{
    // Only the turn is left, and the equal bounds below fix its strength at 30 and its vibrato at
    // 3.
    bounce_->useScale = false;
    bounce_->wobbleType = WobbleType::Punch;
    bounce_->punchSettings.zMin = bounce_->punchSettings.zMax = 30;
    bounce_->punchSettings.vibratoMin = bounce_->punchSettings.vibratoMax = 3;
    bounce_->PlayOnce();
    float most = 0;
    for (int f = 0; f < 30; ++f)
    {
        Engine::World::RunFrames(1);
        const float z = object_->transform()->localEulerAngles().z;
        // Angles are read from 0 to 360, so a small turn the other way shows as a large one: 350
        // counts as 10.
        most = std::max(most, std::min(z, 360 - z));
    }
    EXPECT_GT(most, 5.0f) << "the punch turned the object";
    ASSERT_EQ(completes_, 1);
    // Compared exactly, not within a margin: any leftover turn would stay on the object and could
    // add up over runs.
    EXPECT_EQ(object_->transform()->localEulerAngles().z, 0.0f);
}

TEST_F(UIAnimTest, AFlashWithoutItsTargetDoesNothingAndAOnceFlashStartsFromItsFirstLook)
{
    Engine::GameObject* bare = UiObject("Bare", canvas_);
    auto* flash = bare->AddComponent<UIAnimFlash>();
    // The flash is told to use a canvas group the object does not have. Play then makes no
    // sequence and never completes.
    flash->isCanvasGroup = true;
    int completes = 0;
    flash->OnAnimComplete.AddListener([&] { ++completes; });
    flash->Play();
    Engine::World::RunFrames(60);
    EXPECT_EQ(flash->sequence(), nullptr);
    EXPECT_EQ(completes, 0);

    // The group arrives later: the next run finds it and starts from the curve's first value.
    auto* group = bare->AddComponent<UI::CanvasGroup>();
    // Neither end of the curve, so the jump to 1 below shows that the curve's first value was
    // applied.
    group->alpha = 0.7f;
    flash->animType = UIAnimBase::AnimType::Once;
    flash->faderCurve = Tween::Curve::EaseInOut(0, 1, 1, 0);
    flash->durationMin = flash->durationMax = 0.5f;
    flash->Play();
    // Checked before a frame has run: Play sets the starting look itself.
    EXPECT_FLOAT_EQ(group->alpha, 1);
    Engine::World::RunFrames(20);
    EXPECT_EQ(completes, 1);
    EXPECT_NEAR(group->alpha, 0, 1e-4f);
}

TEST_F(UIAnimTest, AStoppedSheenFinishesItsSweepAndStartsNoOther)
{
    Engine::GameObject* button = UiObject("Button", canvas_);
    Engine::GameObject* start = UiObject("From", button);
    start->transform()->SetLocalPosition({-100, 0, 0});
    Engine::GameObject* end = UiObject("To", button);
    end->transform()->SetLocalPosition({100, 0, 0});
    Engine::GameObject* sheenObject = UiObject("Sheen", button);
    auto* image = sheenObject->AddComponent<UI::Image>();
    // Kept inactive while the sheen is added and filled in, because enabling starts it and it
    // needs its image and locators by then.
    button->SetActive(false);
    auto* sheen = button->AddComponent<UIAnimSheen>();
    sheen->sheen = image;
    sheen->locatorStart = start;
    sheen->locatorEnd = end;
    sheen->durationMin = sheen->durationMax = 0.3f;
    sheen->delayMin = sheen->delayMax = 0.2f;
    // Alpha runs from 0 to 1, so the final alpha tells whether the sweep went through to its end.
    sheen->colorGradient = UI::Gradient(UI::Color(1, 1, 1, 0), UI::Color(1, 1, 1, 1));
    int sweeps = 0;
    sheen->OnAnimComplete.AddListener([&] { ++sweeps; });
    // A looping sheen starts when enabled, whatever playOnStart holds.
    button->SetActive(true);
    // Enabling puts the sheen on its start locator at once, without waiting for a frame.
    EXPECT_EQ(sheenObject->transform()->localPosition(), glm::vec3(-100, 0, 0));
    // 0.13 s, less than half of the 0.3 s sweep, so the stop comes while the sheen is moving.
    Engine::World::RunFrames(4);
    sheen->Stop();
    Engine::World::RunFrames(60);
    // 2 s would hold several sweeps of 0.3 s with 0.2 s between them. Just one was completed, and
    // the sheen rests on its end locator.
    EXPECT_EQ(sweeps, 1);
    EXPECT_NEAR(sheenObject->transform()->localPosition().x, 100, 1e-2f);
    EXPECT_NEAR(image->color().a, 1, 1e-4f);
}

}  // namespace
