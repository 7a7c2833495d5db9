/*
 * Checks when routines, which are coroutines owned by a component, begin, wait, resume and end. A
 * routine runs up to its first wait inside the start call, and after that the world's steps drive
 * it. The runner component offers one small routine for each kind of wait, and these leave their
 * traces in its fields: a step count, the frame in which they finished, or a log of numbers. The
 * expected frames rest on a fixed rate of 30 frames a second and on the frame count starting at 0
 * in a fresh world.
 */
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::Routine;
using Engine::World;

class Runner : public Engine::Component
{
public:
    int steps = 0;
    // -1 means that the routine hasn't come to its end, since no frame has that number.
    int endFrame = -1;
    bool flag = false;
    std::vector<int> log;

    Routine WaitScaled(float seconds)
    {
        ++steps;
        co_await Engine::WaitForSeconds{seconds};
        ++steps;
        endFrame = Engine::Time::frameCount();
    }
    Routine WaitReal(float seconds)
    {
        co_await Engine::WaitForSecondsRealtime{seconds};
        endFrame = Engine::Time::frameCount();
    }
    // Static so that a test can still read it once the component is destroyed.
    static inline int allSteps = 0;
    Routine CountForever()
    {
        for (;;)
        {
            ++steps;
            ++allSteps;
            co_await Engine::NextFrame{};
        }
    }
    Routine UntilFlag()
    {
        co_await Engine::WaitUntil{[this] { return flag; }};
        endFrame = Engine::Time::frameCount();
    }
    Routine WhileFlag()
    {
        co_await Engine::WaitWhile{[this] { return flag; }};
        endFrame = Engine::Time::frameCount();
    }
    // Logs its id on entry and the negated id at its end, so the log shows how parent and child
    // interleave. With zero frames it finishes without waiting.
    Routine Child(int id, int frames)
    {
        log.push_back(id);
        for (int i = 0; i < frames; ++i)
        {
            co_await Engine::NextFrame{};
        }
        log.push_back(-id);
    }
    Routine Parent()
    {
        log.push_back(1);
        co_await Child(2, 2);  // nested
        log.push_back(3);
        // StartRoutine runs this child to its end at once, logging 4 and -4, so the wait on its
        // handle returns in the same frame.
        co_await StartRoutine(Child(4, 0));  // already over: no wait
        log.push_back(5);
        endFrame = Engine::Time::frameCount();
    }
    Routine WaitOn(Engine::RoutineHandle other)
    {
        co_await other;
        endFrame = Engine::Time::frameCount();
    }
    Routine WaitOp(Engine::AsyncOperationPtr op)
    {
        co_await op;
        endFrame = Engine::Time::frameCount();
    }
    Routine Throws()
    {
        co_await Engine::NextFrame{};
        throw std::runtime_error("routine failed");
    }
};

class RoutineTest : public TestSupport::FreshWorld
{
protected:
    Runner* Make() { return Engine::GameObject::Create("runner")->AddComponent<Runner>(); }
};

TEST_F(RoutineTest, WaitOfOneAndAHalfSecondsEndsOnFrame45AtThirtyFps)
{
    Runner* r = Make();
    r->StartRoutine(r->WaitScaled(1.5f));
    World::RunFrames(60);
    // 1.5 seconds at 30 frames a second are 45 frames; the 60 frames run leave room for a late end
    // to show.
    EXPECT_EQ(r->endFrame, 45);
}

TEST_F(RoutineTest, SecondsCountFromTheFrameTheWaitBegan)
{
    World::RunFrames(10);
    // The runner starts at frame 10, so a wait measured from the world's start would give another
    // result than the 11 expected below.
    Runner* r = Make();
    r->StartRoutine(r->WaitScaled(0.0f));
    EXPECT_EQ(r->endFrame, -1) << "even a zero wait lasts until a later frame";
    World::Step();
    EXPECT_EQ(r->endFrame, 11);
}

TEST_F(RoutineTest, FirstStepRunsInsideTheStartCall)
{
    Runner* r = Make();
    Engine::RoutineHandle h = r->StartRoutine(r->WaitScaled(1.0f));
    EXPECT_EQ(r->steps, 1);
    EXPECT_TRUE(h.running());
}

TEST_F(RoutineTest, ScaledWaitsFollowTheTimeScaleAndRealWaitsDoNot)
{
    Runner* scaled = Make();
    Runner* real = Make();
    Engine::Time::SetTimeScale(0.5f);
    scaled->StartRoutine(scaled->WaitScaled(1.0f));
    real->StartRoutine(real->WaitReal(1.0f));
    World::RunFrames(90);
    // One real second is 30 frames. At half speed the scaled clock needs 60 frames to gain one
    // second.
    EXPECT_EQ(real->endFrame, 30);
    EXPECT_EQ(scaled->endFrame, 60);
}

TEST_F(RoutineTest, ConditionWaitsEndInTheFrameTheConditionChanges)
{
    Runner* until = Make();
    Runner* whiles = Make();
    whiles->flag = true;
    until->StartRoutine(until->UntilFlag());
    whiles->StartRoutine(whiles->WhileFlag());
    World::RunFrames(3);
    // The flags change after frame 3, so frame 4 is the first in which the conditions can be seen
    // to have changed.
    until->flag = true;
    whiles->flag = false;
    World::Step();
    EXPECT_EQ(until->endFrame, 4);
    EXPECT_EQ(whiles->endFrame, 4);

    Runner* ready = Make();
    ready->flag = true;
    ready->StartRoutine(ready->UntilFlag());
    EXPECT_EQ(ready->endFrame, 4) << "an already true condition does not wait";
}

TEST_F(RoutineTest, NestedRoutinesRunToTheirEndBeforeTheParentGoesOn)
{
    Runner* r = Make();
    r->StartRoutine(r->Parent());
    // The start call already enters the nested child, so its 2 is logged before a frame has run.
    EXPECT_EQ(r->log, (std::vector<int>{1, 2}));
    World::RunFrames(2);
    // The child's two waits end in frame 2, and the parent then runs through its remaining lines
    // in that same frame.
    EXPECT_EQ(r->log, (std::vector<int>{1, 2, -2, 3, 4, -4, 5}));
    EXPECT_EQ(r->endFrame, 2) << "the parent goes on in the frame its child ends";
    EXPECT_EQ(World::routineCount(), 0u);
}

TEST_F(RoutineTest, WaitingOnAnotherRoutineEndsWhenItEndsOrStops)
{
    Runner* r = Make();
    Engine::RoutineHandle child = r->StartRoutine(r->Child(7, 3));
    r->StartRoutine(r->WaitOn(child));
    World::RunFrames(5);
    EXPECT_EQ(r->endFrame, 3);

    Runner* s = Make();
    Engine::RoutineHandle forever = s->StartRoutine(s->CountForever());
    s->StartRoutine(s->WaitOn(forever));
    World::Step();
    forever.Stop();
    World::Step();
    // Five frames ran for the first half and one before the stop, so the next step, frame 7, lets
    // the waiter go on.
    EXPECT_EQ(s->endFrame, 7);
}

TEST_F(RoutineTest, StoppingAParentStopsItsNestedChild)
{
    Runner* r = Make();
    Engine::RoutineHandle parent = r->StartRoutine(r->Parent());
    parent.Stop();
    World::RunFrames(4);
    // Neither the child's -2 nor the parent's 3 appears, so the stop reached both.
    EXPECT_EQ(r->log, (std::vector<int>{1, 2}));
    EXPECT_EQ(World::routineCount(), 0u);
}

TEST_F(RoutineTest, DestroyedComponentsRoutineNeverStepsAgain)
{
    Runner* r = Make();
    Engine::Handle<Runner> handle(r);
    Engine::RoutineHandle routine = r->StartRoutine(r->CountForever());
    World::RunFrames(3);
    // One step inside the start call and one in each of the three frames make 4.
    EXPECT_EQ(r->steps, 4);
    // The count moves to the static here, because r must not be read once the next step has
    // destroyed it.
    Runner::allSteps = 0;
    Engine::Destroy(r);
    EXPECT_FALSE(routine.running());
    World::Step();  // the component lives to the end of this frame; its routine does not step
    EXPECT_FALSE(handle);
    World::RunFrames(3);
    EXPECT_EQ(Runner::allSteps, 0);
    EXPECT_EQ(World::routineCount(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsItsRoutinesAndInactiveObjectsCannotStartOne)
{
    Runner* r = Make();
    Engine::RoutineHandle h = r->StartRoutine(r->CountForever());
    r->gameObject()->SetActive(false);
    EXPECT_FALSE(h.running());
    World::Step();
    EXPECT_EQ(r->steps, 1);
    // The refused routine doesn't even run its first step: the count checked below is still 1.
    EXPECT_FALSE(r->StartRoutine(r->CountForever()).running());
    EXPECT_TRUE(console.ContainsError("inactive"));
    EXPECT_EQ(r->steps, 1);
}

TEST_F(RoutineTest, DisablingTheComponentLeavesItsRoutinesRunning)
{
    Runner* r = Make();
    r->StartRoutine(r->CountForever());
    r->SetEnabled(false);
    World::RunFrames(2);
    // One step at the start and two in the frames, so being disabled, unlike being inactive,
    // doesn't hold a routine back.
    EXPECT_EQ(r->steps, 3);
}

TEST_F(RoutineTest, AnExceptionEndsTheRoutineWithALogLine)
{
    Runner* r = Make();
    Engine::RoutineHandle h = r->StartRoutine(r->Throws());
    // The routine passes its first wait in this step and throws; the exception ends it and is
    // logged, without leaving the step.
    World::Step();
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "routine failed"));
}

TEST_F(RoutineTest, ARoutineCanWaitForASceneLoad)
{
    Engine::SceneManager::Register("arena", [](Engine::Scene) {});
    Runner* r = Make();
    // Loading the scene unloads the one the runner was made in. Unless it is kept, the runner
    // would go too and its routine would never see the load complete.
    Engine::DontDestroyOnLoad(r);
    r->StartRoutine(r->WaitOp(Engine::SceneManager::LoadSceneAsync("arena")));
    World::Step();
    EXPECT_EQ(r->endFrame, 1);
    Engine::SceneManager::Unregister("arena");
}

TEST_F(RoutineTest, ARoutineOnAnObjectOfAnUnloadedSceneEnds)
{
    Engine::SceneManager::Register("arena", [](Engine::Scene) {});
    Runner* r = Make();
    Engine::RoutineHandle h = r->StartRoutine(r->CountForever());
    Engine::SceneManager::LoadScene("arena");
    // This runner isn't kept across the load, so it goes with its scene and takes the endless
    // routine with it.
    World::RunFrames(3);
    EXPECT_FALSE(h.running());
    EXPECT_EQ(World::routineCount(), 0u);
    Engine::SceneManager::Unregister("arena");
}

TEST_F(RoutineTest, StopAllRoutinesFromInsideARoutineIsSafe)
{
    struct SelfStopper : Engine::Component
    {
        int after = 0;
        Routine Run()
        {
            co_await Engine::NextFrame{};
            // The routine is stopped and its component marked for destruction while its own code
            // is running. Both must stay alive until the next co_await, because the line after
            // still writes to a member.
            StopAllRoutines();
            Engine::Destroy(this);
            ++after;  // the current step finishes; there is no next one
            co_await Engine::NextFrame{};
            ++after;
        }
    };
    auto* s = Engine::GameObject::Create("s")->AddComponent<SelfStopper>();
    s->StartRoutine(s->Run());
    World::RunFrames(3);
    EXPECT_EQ(World::routineCount(), 0u);
    // Destroying the component leaves the object that carried it, hence 1.
    EXPECT_EQ(World::objectCount(), 1u);
}
}  // namespace
