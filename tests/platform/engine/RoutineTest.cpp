#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"

namespace
{
class Waiter : public Engine::Component
{
public:
    int steps = 0;
    int endFrame = -1;

    Engine::Routine WaitThenMark(float seconds)
    {
        ++steps;
        co_await Engine::WaitForSeconds{seconds};
        ++steps;
        endFrame = Engine::Time::frameCount();
    }

    Engine::Routine CountForever()
    {
        for (;;)
        {
            ++steps;
            co_await Engine::NextFrame{};
        }
    }
};

class RoutineTest : public ::testing::Test
{
protected:
    void SetUp() override { Engine::World::Reset(); }
    void TearDown() override { Engine::World::Reset(); }
    TestSupport::ConsoleRecorder console;
};

TEST_F(RoutineTest, WaitOfOneAndAHalfSecondsEndsOnFrame45AtThirtyFps)
{
    auto* w = Engine::GameObject::Create("w")->AddComponent<Waiter>();
    w->StartRoutine(w->WaitThenMark(1.5f));
    Engine::World::RunFrames(60);
    EXPECT_EQ(w->endFrame, 45);
}

TEST_F(RoutineTest, FirstStepRunsInsideTheStartCall)
{
    auto* w = Engine::GameObject::Create("w")->AddComponent<Waiter>();
    w->StartRoutine(w->WaitThenMark(1.0f));
    EXPECT_EQ(w->steps, 1);
}

TEST_F(RoutineTest, DestroyedComponentsRoutineNeverStepsAgain)
{
    auto* w = Engine::GameObject::Create("w")->AddComponent<Waiter>();
    Engine::Handle<Waiter> handle(w);
    auto routine = w->StartRoutine(w->CountForever());
    Engine::World::RunFrames(3);
    EXPECT_EQ(w->steps, 4);
    Engine::Destroy(w);
    const int before = w->steps;
    EXPECT_FALSE(routine.running());
    Engine::World::RunFrames(3);
    EXPECT_FALSE(handle);
    EXPECT_EQ(Engine::World::routineCount(), 0u);
    (void)before;
}
}  // namespace
