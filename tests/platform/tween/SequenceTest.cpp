/*
 * Checks the tween library on the frame clock: values, callbacks and lifetimes are read after a
 * chosen number of frames, each 1/30 s long. Tweens and sequences are created through the library,
 * which advances them with the world and by default removes them when they end. A reference to one
 * is therefore good only while it lives, but a handle can still be asked afterwards. Tests drive
 * the fixture's float, a local value or an object's transform.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"
#include "support/FreshWorld.h"

namespace
{
class TweenLibrary : public TestSupport::FreshWorld
{
protected:
    // A fade of `alpha` to `to`, linear so values at chosen frames are exact.
    Tween::Tweener<float>& Fade(float to, float duration)
    {
        // The start value is read through the getter, not passed in, so a tween begins from
        // whatever alpha holds; a fade to 0 after a fade to 1 starts at 1.
        auto& t = Tween::To<float>([this] { return alpha; }, [this](const float& v) { alpha = v; },
                                   to, duration);
        t.SetEase(Tween::Ease::Linear);
        return t;
    }

    float alpha = 0;
    std::vector<std::string> calls;
};

// The splash screen's shape: fade in 0.3 s, wait 2 s, fade out 0.2 s, on 30 fps frames.
TEST_F(TweenLibrary, FadePauseFadeSequenceHitsItsValuesAndCallbacksOnTheFrameClock)
{
    std::vector<int> callbackFrames;
    auto& seq = Tween::NewSequence();
    // Appended parts run end to end: 0 to 0.3, 0.3 to 2.3 and 2.3 to 2.5 s. The inserted callback
    // has its own absolute time and adds no length, so the duration is 2.5.
    seq.Append(
           Fade(1, 0.3f).OnComplete([&] { callbackFrames.push_back(Engine::Time::frameCount()); }))
        .AppendInterval(2)
        .Append(Fade(0, 0.2f))
        .InsertCallback(1.0f, [&] { calls.push_back("middle"); })
        .OnComplete([&] { calls.push_back("complete"); })
        .OnKill([&] { calls.push_back("kill"); });
    // Taken because the sequence is killed when it completes, after which seq must not be used.
    const Tween::Handle handle = seq;
    EXPECT_FLOAT_EQ(seq.duration(), 2.5f);

    struct Expect
    {
        int frame;
        float alpha;
    };
    // Frame n has advanced n / 30 s.
    const Expect table[] = {{3, 1.0f / 3}, {6, 2.0f / 3}, {9, 1}, {30, 1}, {69, 1}, {72, 0.5f}};
    int frame = 0;
    for (const Expect& e : table)
    {
        Engine::World::RunFrames(e.frame - frame);
        frame = e.frame;
        SCOPED_TRACE(e.frame);
        // Frame 3 is 0.1 s, a third of the fade in; frame 72 is 2.4 s, halfway through the fade
        // out that began at frame 69.
        EXPECT_NEAR(alpha, e.alpha, 1e-4f);
    }
    EXPECT_EQ(callbackFrames, std::vector<int>{9});
    EXPECT_EQ(calls, std::vector<std::string>{"middle"});
    EXPECT_TRUE(handle.IsPlaying());
    Engine::World::RunFrames(3);
    EXPECT_NEAR(alpha, 0, 1e-4f);
    EXPECT_EQ(calls, (std::vector<std::string>{"middle", "complete", "kill"}));
    EXPECT_FALSE(handle.IsActive());
    EXPECT_EQ(Tween::Tweens::activeCount(), 0);
}

TEST_F(TweenLibrary, KillWithoutCompletingLeavesTheValueWhereItStood)
{
    bool completed = false;
    bool killed = false;
    Tween::Handle fade =
        Fade(1, 1).OnComplete([&] { completed = true; }).OnKill([&] { killed = true; });
    Engine::World::RunFrames(15);
    fade.Kill();
    EXPECT_NEAR(alpha, 0.5f, 1e-4f);
    Engine::World::RunFrames(30);
    EXPECT_NEAR(alpha, 0.5f, 1e-4f);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(killed);
    EXPECT_FALSE(fade.IsActive());
    fade.Kill(true);  // a dead handle does nothing
    EXPECT_NEAR(alpha, 0.5f, 1e-4f);

    // Killing with completion jumps to the end first.
    alpha = 0;
    Tween::Handle other = Fade(1, 1).OnComplete([&] { completed = true; });
    Engine::World::RunFrames(3);
    other.Kill(true);
    EXPECT_FLOAT_EQ(alpha, 1);
    EXPECT_TRUE(completed);
}

TEST_F(TweenLibrary, KillingASequenceMidwayStopsEveryPart)
{
    auto& seq = Tween::NewSequence();
    seq.Append(Fade(1, 0.3f)).Append(Fade(0, 0.3f));
    Engine::World::RunFrames(12);  // 0.4 s: into the fade out
    seq.Kill();
    const float stood = alpha;
    // 0.4 s is 0.1 s into the 0.3 s fade out, so alpha is 1 - 1/3.
    EXPECT_NEAR(stood, 2.0f / 3, 1e-4f);
    Engine::World::RunFrames(30);
    EXPECT_FLOAT_EQ(alpha, stood);
    EXPECT_EQ(Tween::Tweens::activeCount(), 0);
}

TEST_F(TweenLibrary, PausingATagFreezesOnlyItsTweens)
{
    float other = 0;
    Fade(1, 1).SetId("pausetween");
    Tween::To<float>([&] { return other; }, [&](const float& v) { other = v; }, 1, 1)
        .SetEase(Tween::Ease::Linear);
    Engine::World::RunFrames(6);
    EXPECT_EQ(Tween::Tweens::Pause("pausetween"), 1);
    const float frozen = alpha;
    Engine::World::RunFrames(6);
    EXPECT_FLOAT_EQ(alpha, frozen);
    // Both stand at 0.2 when the tag is paused. The untagged tween goes on to 12 / 30 = 0.4, and
    // the tagged one resumes from 0.2 rather than catching up, reaching 0.3 after three more
    // frames.
    EXPECT_NEAR(other, 0.4f, 1e-4f);
    EXPECT_EQ(Tween::Tweens::Play("pausetween"), 1);
    Engine::World::RunFrames(3);
    EXPECT_NEAR(alpha, 0.3f, 1e-4f);
    EXPECT_EQ(Tween::Tweens::Kill("pausetween"), 1);
    EXPECT_EQ(Tween::Tweens::Kill("pausetween"), 0);
}

TEST_F(TweenLibrary, LoopsDelayAndTimeScaleIndependence)
{
    Engine::Time::SetTimeScale(0);
    // The tween runs on unscaled time, so it moves at time scale 0. The delay comes once, before
    // the first loop: 0.5 s of waiting, up to 1 at 1.5 s, then back to 0 at 2.5 s, when it is
    // removed.
    Fade(1, 1).SetUpdate(true).SetLoops(2, Tween::LoopType::Yoyo).SetDelay(0.5f);
    Engine::World::RunFrames(15);  // the delay
    EXPECT_FLOAT_EQ(alpha, 0);
    Engine::World::RunFrames(30);
    EXPECT_NEAR(alpha, 1, 1e-4f);
    Engine::World::RunFrames(15);
    EXPECT_NEAR(alpha, 0.5f, 1e-4f);
    Engine::World::RunFrames(15);
    EXPECT_NEAR(alpha, 0, 1e-4f);
    EXPECT_EQ(Tween::Tweens::activeCount(), 0);

    // A scaled tween does not move at time scale 0.
    float scaled = 0;
    Tween::To<float>([&] { return scaled; }, [&](const float& v) { scaled = v; }, 1, 1);
    Engine::World::RunFrames(10);
    EXPECT_FLOAT_EQ(scaled, 0);
}

TEST_F(TweenLibrary, RestartLoopingSequenceRunsFromItsStartEachTime)
{
    int middles = 0;
    auto& seq = Tween::NewSequence();
    seq.Append(Fade(1, 0.5f)).Append(Fade(0, 0.5f)).InsertCallback(0.6f, [&] { ++middles; });
    seq.SetLoops(3);
    Engine::World::RunFrames(30 + 6);  // 1.2 s: into the second loop's fade in
    // The second loop has run 0.2 s of its 0.5 s fade in, so alpha is 0.4 only if that loop starts
    // again from 0.
    EXPECT_NEAR(alpha, 0.4f, 1e-4f);
    Engine::World::RunFrames(60);
    EXPECT_NEAR(alpha, 0, 1e-4f);
    EXPECT_EQ(middles, 3);
}

TEST_F(TweenLibrary, SpeedBasedDurationComesFromTheDistance)
{
    alpha = 2;
    auto& fade = Fade(8, 3);  // 3 units a second over 6 units
    // The 3 passed as a duration now counts as speed: 6 units take 2 s, and after 1 s alpha is 2 +
    // 3 = 5.
    fade.SetSpeedBased();
    Engine::World::RunFrames(30);
    EXPECT_NEAR(alpha, 5, 1e-3f);
    EXPECT_FLOAT_EQ(fade.duration(), 2);
}

TEST_F(TweenLibrary, DestroyedTargetDiesQuietly)
{
    auto* go = Engine::GameObject::Create("mover");
    bool called = false;
    Tween::Handle move =
        Tween::DoMove(*go->transform(), {10, 0, 0}, 1).OnKill([&] { called = true; });
    Engine::World::RunFrames(3);
    // Losing the target ends the tween without running OnKill and, in the default mode, without a
    // console line.
    Engine::Destroy(go);
    Engine::World::RunFrames(3);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(called);
    EXPECT_TRUE(console.lines.empty());
}

// The sequence kills a part whose target is gone; the library frees it, and the sequence must
// not touch it again on later frames (a use after free under the sanitizers).
TEST_F(TweenLibrary, SequencePartWhoseTargetIsDestroyedDiesAndTheRestPlaysOn)
{
    auto* go = Engine::GameObject::Create("logo");
    auto& seq = Tween::NewSequence();
    // Join starts the fade together with the move, so the sequence lasts as long as its longer
    // part, 1 s. The move loses its target at 0.1 s, and the 43 frames in total run past the end.
    seq.Append(Tween::DoMove(*go->transform(), {10, 0, 0}, 0.5f))
        .Join(Fade(1, 1.0f))
        .OnComplete([&] { calls.push_back("done"); });
    Engine::World::RunFrames(3);
    Engine::Destroy(go);
    Engine::World::RunFrames(40);
    EXPECT_FLOAT_EQ(alpha, 1.0f);
    EXPECT_EQ(calls, std::vector<std::string>{"done"});
}

TEST_F(TweenLibrary, KillByTargetAndKillAll)
{
    auto* go = Engine::GameObject::Create("scaler");
    Tween::DoScale(*go->transform(), 2, 1);
    Tween::DoLocalMove(*go->transform(), {0, 1, 0}, 1);
    Fade(1, 1);
    // No frame has run, yet completing puts both tweens at their end values before they are
    // removed. The fade is not tied to this object, so it is the one left for KillAll.
    EXPECT_EQ(Tween::Tweens::KillTarget(go, true), 2);
    EXPECT_EQ(go->transform()->localScale(), glm::vec3(2));
    EXPECT_EQ(go->transform()->localPosition(), glm::vec3(0, 1, 0));
    EXPECT_EQ(Tween::Tweens::KillAll(), 1);
    EXPECT_EQ(Tween::Tweens::activeCount(), 0);
}

TEST_F(TweenLibrary, ShakeAndPunchComeBackToWhereTheyStarted)
{
    auto* go = Engine::GameObject::Create("shaken");
    go->transform()->SetLocalPosition({1, 2, 3});
    auto& shake = Tween::DoShakePosition(*go->transform(), 1, glm::vec3(0.5f), 10, 90, true);
    Engine::World::RunFrames(5);
    const glm::vec3 moved = go->transform()->localPosition() - glm::vec3(1, 2, 3);
    EXPECT_GT(glm::length(moved), 0.01f);
    EXPECT_LE(std::abs(moved.x), 0.5f + 1e-4f);
    (void)shake;
    auto& punch = Tween::DoPunchScale(*go->transform(), glm::vec3(1), 1, 4, 0.5f);
    // The swings die down evenly over the second: 1 - 0.125 = 0.875 going out, and (1 - 0.375) *
    // 0.5 = 0.3125 coming back, where the elasticity of 0.5 halves it.
    EXPECT_NEAR(punch.OffsetAt(0.125f).x, 0.875f, 1e-4f);    // the first swing out
    EXPECT_NEAR(punch.OffsetAt(0.375f).x, -0.3125f, 1e-4f);  // the overshoot, by elasticity
    Engine::World::RunFrames(40);
    EXPECT_NEAR(glm::distance(go->transform()->localPosition(), glm::vec3(1, 2, 3)), 0, 1e-4f);
    EXPECT_NEAR(go->transform()->localScale().x, 1, 1e-4f);
}

TEST_F(TweenLibrary, PathRunsThroughItsPointsEvenlyAndFacesAlong)
{
    auto* go = Engine::GameObject::Create("walker");
    // The object's own position is the first point, so the legs are 2 + 2 = 4 units. Half time
    // puts it on the corner, and 18 frames put it 2.4 units along, 0.4 into the second leg.
    auto& path = Tween::DoPath(*go->transform(), {{0, 0, 2}, {2, 0, 2}}, 1);
    path.SetEase(Tween::Ease::Linear);
    path.SetOrientToPath();
    Engine::World::RunFrames(15);
    EXPECT_NEAR(glm::distance(go->transform()->position(), glm::vec3(0, 0, 2)), 0, 1e-4f);
    Engine::World::RunFrames(3);  // past the corner: heading +X
    EXPECT_NEAR(glm::dot(go->transform()->forward(), glm::vec3(1, 0, 0)), 1, 1e-3f);
    EXPECT_FLOAT_EQ(path.length(), 4);

    auto* curved = Engine::GameObject::Create("curved");
    auto& spline =
        Tween::DoPath(*curved->transform(), {{1, 0, 1}, {2, 0, 0}}, 1, Tween::PathType::CatmullRom);
    spline.SetAutoKill(false);  // read after its end
    Engine::World::RunFrames(30);
    EXPECT_NEAR(glm::distance(curved->transform()->position(), glm::vec3(2, 0, 0)), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(spline.PointAt(0.5f), glm::vec3(1, 0, 1)), 0, 0.1f);
}

// A routine can wait for a sequence.
Engine::Routine WaitFor(Tween::Handle h, int* doneFrame)
{
    // The handle is a by-value parameter, so the coroutine keeps its own copy while suspended;
    // doneFrame is a plain pointer and must outlive the wait.
    co_await Tween::WaitForCompletion(h);
    *doneFrame = Engine::Time::frameCount();
}

class Waiter : public Engine::Component
{
};

TEST_F(TweenLibrary, RoutineWaitsForCompletion)
{
    auto* go = Engine::GameObject::Create("waiter");
    auto* w = go->AddComponent<Waiter>();
    auto& seq = Tween::NewSequence();
    seq.AppendInterval(0.5f);
    int doneFrame = -1;
    w->StartRoutine(WaitFor(seq, &doneFrame));
    Engine::World::RunFrames(14);
    EXPECT_EQ(doneFrame, -1);
    Engine::World::RunFrames(3);
    // Tweens advance after routines, so the wait ends the frame after the sequence does.
    EXPECT_EQ(doneFrame, 16);
}

}  // namespace

namespace
{
TEST_F(TweenLibrary, WithoutSafeModeALostTargetIsLogged)
{
    Tween::Tweens::Init({.safeMode = false, .logWarnings = false});
    auto* go = Engine::GameObject::Create("gone");
    Tween::DoScale(*go->transform(), 3, 1).SetId("pulse");
    Engine::World::RunFrames(1);
    Engine::Destroy(go);
    Engine::World::RunFrames(2);
    // With safe mode off, the same loss that is silent in DestroyedTargetDiesQuietly leaves a
    // warning naming the tween's id.
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "tween \"pulse\" killed"));
    EXPECT_EQ(Tween::Tweens::activeCount(), 0);
}

TEST_F(TweenLibrary, CurveEaseShapesALibraryTween)
{
    // Up to 1 at half time, back to 0 at the end.
    auto& fade = Fade(1, 1);
    // The curve gives the share of the way from start to target, so the tween ends where the curve
    // ends: at 0, although the target is 1.
    fade.SetEase(Tween::Curve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}}));
    Engine::World::RunFrames(15);
    EXPECT_NEAR(alpha, 1, 1e-4f);
    Engine::World::RunFrames(15);
    EXPECT_NEAR(alpha, 0, 1e-4f);
}
}  // namespace
