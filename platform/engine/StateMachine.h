#pragma once
// A state machine bound to a component. The values of an enumeration are its states; each
// state's entry, per-frame and exit operations are the component's operations named after the
// state followed by "_Enter", "_Update" and "_Exit" (absent ones are simply not called). An
// entry or exit is a routine (run to its end on the component, a frame at a time) or a plain
// call.
//
// Changes are safe: the old state's exit runs to its end, the new state becomes current, then
// its entry runs to its end. A request made during an exit replaces that transition's
// destination; one made during an entry waits until the entry has ended and is then carried
// out, a newer waiting request replacing an older one. The per-frame step runs only between
// transitions, from the owner's Update (the owner calls Update).
//
//   Engine::StateOperations ops;
//   ops.AddRoutine("Play_Enter", this, &Game::Play_Enter);
//   ops.AddCall("Play_Update", this, &Game::Play_Update);
//   fsm_ = std::make_unique<Engine::StateMachine<State>>(*this, kStateNames, ops, State::Setup);

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Routine.h"

namespace Engine
{
class Component;

// The component's operations by name.
class StateOperations
{
public:
    struct Operation
    {
        std::function<Routine()> routine;
        std::function<void()> call;
        explicit operator bool() const { return routine || call; }
    };

    void AddRoutine(std::string name, std::function<Routine()> op);
    void AddCall(std::string name, std::function<void()> op);
    template <class C>
    void AddRoutine(std::string name, C* owner, Routine (C::*op)())
    {
        AddRoutine(std::move(name), [owner, op] { return (owner->*op)(); });
    }
    template <class C>
    void AddCall(std::string name, C* owner, void (C::*op)())
    {
        AddCall(std::move(name), [owner, op] { (owner->*op)(); });
    }

    // An empty operation when there is none of that name.
    Operation Find(std::string_view name) const;

private:
    std::map<std::string, Operation, std::less<>> ops_;
};

// The machine over state numbers 0 to names.size() - 1.
class StateMachineCore
{
public:
    // Binds each state's operations and enters `startState` at once (its entry's first step
    // runs before this returns).
    StateMachineCore(Component& owner, std::span<const std::string_view> names,
                     const StateOperations& ops, int startState);
    // Stops a transition that is still running.
    ~StateMachineCore();
    StateMachineCore(const StateMachineCore&) = delete;
    StateMachineCore& operator=(const StateMachineCore&) = delete;

    // Asks for `state` (see the file comment); an unknown state is refused, logged.
    void ChangeState(int state);
    // The current state's per-frame step, when no transition runs and the owner is enabled.
    void Update();

    int state() const { return current_; }
    // The state before the current one; -1 before the first change.
    int lastState() const { return last_; }
    bool inTransition() const { return phase_ != Phase::None; }
    // The state a request made during an entry waits with, if any.
    std::optional<int> queuedState() const { return queued_; }

private:
    enum class Phase
    {
        None,
        Exit,
        Enter,
    };
    struct Bound
    {
        StateOperations::Operation enter, update, exit;
    };

    void Begin(int to, bool fromState);
    // Parameters by value: the routine outlives the call that started it.
    Routine Transition(int to, bool fromState);

    Component& owner_;
    std::vector<Bound> states_;
    int current_ = -1;
    int last_ = -1;
    int destination_ = -1;
    Phase phase_ = Phase::None;
    std::optional<int> queued_;
    RoutineHandle routine_;
};

// The machine over an enumeration whose values run from 0 to names.size() - 1.
template <class TState>
class StateMachine
{
public:
    StateMachine(Component& owner, std::span<const std::string_view> names,
                 const StateOperations& ops, TState startState)
        : core_(owner, names, ops, static_cast<int>(startState))
    {
    }

    void ChangeState(TState state) { core_.ChangeState(static_cast<int>(state)); }
    void Update() { core_.Update(); }
    TState State() const { return static_cast<TState>(core_.state()); }
    // Meaningless (-1 cast) before the first change; see hasLastState.
    TState LastState() const { return static_cast<TState>(core_.lastState()); }
    bool hasLastState() const { return core_.lastState() >= 0; }
    bool inTransition() const { return core_.inTransition(); }

private:
    StateMachineCore core_;
};

}  // namespace Engine
