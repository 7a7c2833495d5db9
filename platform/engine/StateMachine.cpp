/*
 * Runs numbered states whose operations are looked up by name once, at construction. A change runs
 * as one routine on the owner, going through exit, switch and entry, and phase_ tells ChangeState
 * whether to start a change, redirect the one under way or queue the request. The owner must
 * outlive the machine, which keeps a reference to it.
 */
#include "platform/engine/StateMachine.h"

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Console.h"

namespace Engine
{
void StateOperations::AddRoutine(std::string name, std::function<Routine()> op)
{
    // Adding a name again replaces its earlier operation, whichever kind that was.
    ops_[std::move(name)] = Operation{std::move(op), {}};
}

void StateOperations::AddCall(std::string name, std::function<void()> op)
{
    ops_[std::move(name)] = Operation{{}, std::move(op)};
}

StateOperations::Operation StateOperations::Find(std::string_view name) const
{
    auto it = ops_.find(name);
    return it == ops_.end() ? Operation{} : it->second;
}

StateMachineCore::StateMachineCore(Component& owner, std::span<const std::string_view> names,
                                   const StateOperations& ops, int startState)
    : owner_(owner)
{
    states_.reserve(names.size());
    for (std::string_view name : names)
    {
        const std::string n(name);
        states_.push_back({ops.Find(n + "_Enter"), ops.Find(n + "_Update"), ops.Find(n + "_Exit")});
    }
    // A bad start state is logged and state 0 is entered instead. With no states at all nothing
    // begins and current_ stays -1, which Update checks for.
    if (startState < 0 || startState >= static_cast<int>(states_.size()))
    {
        Console::Write(LogLevel::Error,
                       "[ERROR]State machine of '" + owner_.name() + "': no start state " +
                           std::to_string(startState),
                       &owner_);
        startState = 0;
    }
    if (!states_.empty())
    {
        Begin(startState, false);
    }
}

StateMachineCore::~StateMachineCore()
{
    // The transition uses this object's members, so it must not resume after they are gone.
    routine_.Stop();
}

void StateMachineCore::ChangeState(int state)
{
    if (state < 0 || state >= static_cast<int>(states_.size()))
    {
        Console::Write(
            LogLevel::Error,
            "[ERROR]State machine of '" + owner_.name() + "': no state " + std::to_string(state),
            &owner_);
        return;
    }
    switch (phase_)
    {
        case Phase::Exit:
            destination_ = state;
            return;
        case Phase::Enter:
            queued_ = state;
            return;
        case Phase::None:
            break;
    }
    // Asking for the current state does nothing when idle: neither its exit nor its entry runs
    // again.
    if (state != current_)
    {
        Begin(state, true);
    }
}

void StateMachineCore::Update()
{
    if (phase_ != Phase::None || !owner_.isActiveAndEnabled() || current_ < 0)
    {
        return;
    }
    // Only an operation added with AddCall is stepped here; one added as a routine under "_Update"
    // leaves call empty.
    if (const auto& step = states_[current_].update.call)
    {
        step();
    }
}

void StateMachineCore::Begin(int to, bool fromState)
{
    // Marked before the start: the first step runs inside StartRoutine, and requests made in
    // it must already see a transition.
    phase_ = fromState ? Phase::Exit : Phase::Enter;
    routine_ = owner_.StartRoutine(Transition(to, fromState));
    // A transition that finished inside StartRoutine is not running either, but it has set phase_
    // back to None; a phase still set means it never got through.
    if (!routine_.running() && phase_ != Phase::None)
    {
        // The owner cannot run routines (inactive or being destroyed): the state changes
        // without its operations.
        phase_ = Phase::None;
        queued_.reset();
        if (fromState)
        {
            last_ = current_;
        }
        current_ = to;
    }
}

Routine StateMachineCore::Transition(int to, bool fromState)
{
    for (;;)
    {
        // Set before the exit starts, because ChangeState may overwrite it until the exit ends.
        // Going from 0 to 1, a request for 2 during the exit makes 2 current, and 1 is never
        // entered.
        destination_ = to;
        if (fromState)
        {
            phase_ = Phase::Exit;
            const StateOperations::Operation exit = states_[current_].exit;
            if (exit.routine)
            {
                co_await exit.routine();
            }
            else if (exit.call)
            {
                exit.call();
            }
            last_ = current_;
        }
        current_ = destination_;
        phase_ = Phase::Enter;
        const StateOperations::Operation enter = states_[current_].enter;
        if (enter.routine)
        {
            co_await enter.routine();
        }
        else if (enter.call)
        {
            enter.call();
        }
        phase_ = Phase::None;
        // A request for the state just entered is dropped. Any other goes round the loop in this
        // same routine, with no wait in between, so no per-frame step slips in before the exit.
        if (!queued_ || *queued_ == current_)
        {
            queued_.reset();
            co_return;
        }
        to = *queued_;
        queued_.reset();
        fromState = true;
    }
}

}  // namespace Engine
