/*
 * Exercises a state machine whose enter, update and exit operations are plain calls or coroutines.
 * DoorController registers those operations by name, builds the machine on itself and drives it
 * from its own Update. Log entries carry the frame number, so comparing the log checks order and
 * timing together. Some operations ask for another state while a transition is still running, and
 * several cases turn on when such a request takes effect.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/StateMachine.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::Routine;
using Engine::World;

// The values run from 0 without gaps and serve as positions in kDoorNames, so the order of the two
// lists must agree.
enum class Door
{
    Closed,
    Opening,
    Open,
    Locked,
};
// The operation names registered in Begin are these strings followed by _Enter, _Update or _Exit.
constexpr std::array<std::string_view, 4> kDoorNames = {"Closed", "Opening", "Open", "Locked"};

// Logs every operation with the frame it ran in.
class DoorController : public Engine::Component
{
public:
    std::vector<std::string> log;
    // Null until Begin, and null again after a test resets it.
    std::unique_ptr<Engine::StateMachine<Door>> fsm;
    // Number of frames Opening_Enter waits; with 0 the entry ends without waiting.
    int enterFrames = 2;
    bool askTwiceFromEntry = false;
    bool askFromExit = false;

    // Settings must be in place before this call, because the start state's entry begins inside
    // the machine's constructor. fsm is assigned only after that constructor returns, so an entry
    // that uses fsm has to wait at least one frame first.
    void Begin(Door start)
    {
        Engine::StateOperations ops;
        // AddCall takes plain functions, which finish at once; AddRoutine takes coroutines, which
        // can stretch a transition over several frames.
        ops.AddCall("Closed_Enter", this, &DoorController::Closed_Enter);
        ops.AddRoutine("Opening_Enter", this, &DoorController::Opening_Enter);
        ops.AddCall("Opening_Update", this, &DoorController::Opening_Update);
        ops.AddRoutine("Opening_Exit", this, &DoorController::Opening_Exit);
        ops.AddRoutine("Open_Enter", this, &DoorController::Open_Enter);
        ops.AddCall("Open_Update", this, &DoorController::Open_Update);
        // Locked has no operations at all.
        fsm = std::make_unique<Engine::StateMachine<Door>>(*this, kDoorNames, ops, start);
    }
    // Gives entries such as "Opening_Enter@1", the operation followed by the frame it ran in.
    void Note(const std::string& what)
    {
        log.push_back(what + "@" + std::to_string(Engine::Time::frameCount()));
    }

    void Closed_Enter() { Note("Closed_Enter"); }
    Routine Opening_Enter()
    {
        Note("Opening_Enter");
        // Started in frame 1 with two waits, the entry resumes in frames 2 and 3 and so logs its
        // end in frame 3.
        for (int i = 0; i < enterFrames; ++i)
        {
            co_await Engine::NextFrame{};
        }
        if (askTwiceFromEntry)
        {
            // Both requests arrive while the entry is still running, so neither acts at once and
            // the second displaces the first.
            fsm->ChangeState(Door::Locked);
            fsm->ChangeState(Door::Open);
        }
        Note("Opening_Enter.end");
    }
    void Opening_Update() { Note("Opening_Update"); }
    Routine Opening_Exit()
    {
        Note("Opening_Exit");
        co_await Engine::NextFrame{};
        // The exit is already under way to another state here, so this request changes where it
        // leads.
        if (askFromExit)
        {
            fsm->ChangeState(Door::Locked);
        }
        Note("Opening_Exit.end");
    }
    Routine Open_Enter()
    {
        Note("Open_Enter");
        // Makes the function a coroutine, as AddRoutine expects, although it never waits.
        co_return;
    }
    void Open_Update() { Note("Open_Update"); }

protected:
    void Update() override
    {
        // The component gets frame steps before Begin and after a reset, when there is no machine
        // to update.
        if (fsm)
        {
            fsm->Update();
        }
    }
};

class StateMachineTest : public TestSupport::FreshWorld
{
protected:
    // The base fixture is constructed before this initialiser runs, so the object is created in
    // the fixture's world.
    DoorController* door = Engine::GameObject::Create("Door")->AddComponent<DoorController>();
};

TEST_F(StateMachineTest, RequestsDuringEntryWaitAndTheNewestWins)
{
    World::Step();  // frame 1
    door->askTwiceFromEntry = true;
    door->Begin(Door::Opening);
    // The entry is waiting for its first frame, which already counts as a transition.
    EXPECT_TRUE(door->fsm->inTransition());
    World::RunFrames(4);  // frames 2..5

    // The entry starts at creation (frame 1) and ends two frames later; only then does the
    // later of its two requests run, with the exit first; Locked is never entered. No
    // per-frame step runs while a transition runs.
    const std::vector<std::string> expected = {
        "Opening_Enter@1",    "Opening_Enter.end@3", "Opening_Exit@3",
        "Opening_Exit.end@4", "Open_Enter@4",        "Open_Update@5",
    };
    EXPECT_EQ(door->log, expected);
    EXPECT_EQ(door->fsm->State(), Door::Open);
    EXPECT_EQ(door->fsm->LastState(), Door::Opening);
}

TEST_F(StateMachineTest, UpdateRunsOnlyBetweenTransitionsAndWhileEnabled)
{
    World::Step();
    door->Begin(Door::Opening);
    World::RunFrames(3);  // entry ends in frame 3; Update of frame 4 runs
    EXPECT_EQ(door->log.back(), "Opening_Update@4");
    // Calling the machine's Update directly bypasses the component's own step, so the machine
    // itself must notice that its component is disabled.
    door->SetEnabled(false);
    const std::size_t before = door->log.size();
    door->fsm->Update();
    EXPECT_EQ(door->log.size(), before);
}

TEST_F(StateMachineTest, RequestDuringExitReplacesTheDestination)
{
    World::Step();
    // Without waits the entry is over when Begin returns, so the change to Open starts the exit in
    // frame 1. The exit resumes in frame 2 and asks for Locked there.
    door->enterFrames = 0;
    door->askFromExit = true;
    door->Begin(Door::Opening);
    door->fsm->ChangeState(Door::Open);
    World::RunFrames(2);
    EXPECT_EQ(door->fsm->State(), Door::Locked);
    // Open was never entered, so it does not count as the last state either.
    EXPECT_EQ(door->fsm->LastState(), Door::Opening);
    for (const std::string& line : door->log)
    {
        EXPECT_EQ(line.find("Open_Enter"), std::string::npos) << line;
    }
}

TEST_F(StateMachineTest, PlainCallsChangeAtOnceAndTheCurrentStateIsIgnored)
{
    door->Begin(Door::Closed);
    EXPECT_FALSE(door->fsm->hasLastState());
    // A plain call finishes inside Begin, so no frame is needed to settle.
    EXPECT_FALSE(door->fsm->inTransition());
    door->fsm->ChangeState(Door::Closed);
    EXPECT_EQ(door->log, std::vector<std::string>{"Closed_Enter@0"});
    // A state without operations is entered and left without calls.
    door->fsm->ChangeState(Door::Locked);
    door->fsm->ChangeState(Door::Closed);
    EXPECT_EQ(door->fsm->State(), Door::Closed);
    EXPECT_EQ(door->fsm->LastState(), Door::Locked);
    // Two entries into Closed were logged; Locked added nothing, nor did asking for the current
    // state.
    EXPECT_EQ(door->log.size(), 2u);
}

TEST_F(StateMachineTest, DestroyingTheMachineStopsItsTransition)
{
    door->Begin(Door::Opening);
    // Destroys the machine while Opening_Enter is suspended. If the routine lived on, the log
    // would gain an end entry in frame 2.
    door->fsm.reset();
    World::RunFrames(4);
    EXPECT_EQ(door->log, std::vector<std::string>{"Opening_Enter@0"});
    // The suspended routine was removed, not just left waiting.
    EXPECT_EQ(World::routineCount(), 0u);
}

TEST_F(StateMachineTest, UnknownStateIsRefused)
{
    door->Begin(Door::Closed);
    // The four states have values 0 to 3, so 9 has no name; the request is logged and the state
    // stays.
    door->fsm->ChangeState(static_cast<Door>(9));
    EXPECT_EQ(door->fsm->State(), Door::Closed);
    EXPECT_TRUE(console.ContainsError("no state 9"));
}

}  // namespace
