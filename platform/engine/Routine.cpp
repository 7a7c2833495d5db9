/*
 * Runs coroutines in steps from one shared table of slots. Start puts a routine in a slot and runs
 * it to its first wait; the awaiters write what it waits for into its promise, and Step resumes
 * the routines whose wait is over. Ending and destroying are separate: End only marks the slot, so
 * a routine can be stopped while its own code is running, and Sweep destroys the frames once no
 * resume is on the stack. Sweep also raises the generation, which makes old handles stale.
 */
#include "platform/engine/Routine.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Console.h"
#include "platform/engine/Time.h"

namespace Engine
{
namespace
{
// Seconds waits end when the clock is within this of the target, so 45 steps of 1/30 s end
// a 1.5 s wait despite rounding.
constexpr double kTimeTolerance = 1e-6;

// A slot goes from free to live, then to live and ended, and back to free in Sweep. It cannot be
// reused while ended, because it still holds the frame.
struct Slot
{
    detail::RoutineCoroutine coroutine;
    Component* owner = nullptr;
    std::uint32_t generation = 1;
    bool live = false;     // holds a routine (possibly ended, frame not yet destroyed)
    bool ended = false;    // finished or stopped: never resumed again
    RoutineHandle waiter;  // a routine waiting for this one to end
};

struct SchedulerState
{
    std::vector<Slot> slots;
    std::vector<std::uint32_t> order;  // live slots in start order
    std::vector<std::uint32_t> free;
    std::vector<std::uint32_t> toDestroy;  // ended, frame not yet destroyed
    // Routines started and not ended; this can be less than the size of order until Sweep runs.
    std::size_t running = 0;
    int depth = 0;  // routine resumes on the stack
};

SchedulerState& S()
{
    static SchedulerState state;
    return state;
}

// Timed waits need a later frame as well as the clock, so a target already reached still costs a
// frame. The condition, routine and operation waits test no frame number. An empty condition or
// operation counts as met. A condition is caller code that may throw or stop routines, which Step
// allows for.
bool Ready(detail::RoutinePromise& p)
{
    using detail::WaitKind;
    switch (p.wait)
    {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return Time::frameCount() > p.waitFrame;
        case WaitKind::ScaledTime:
            return Time::frameCount() > p.waitFrame &&
                   Time::timeAsDouble() >= p.until - kTimeTolerance;
        case WaitKind::RealTime:
            return Time::frameCount() > p.waitFrame &&
                   Time::realtimeSinceStartupAsDouble() >= p.until - kTimeTolerance;
        case WaitKind::Condition:
            return !p.condition || p.condition() == p.expect;
        case WaitKind::Routine:
            return !p.waitRoutine.running();
        case WaitKind::Operation:
            return !p.waitOperation || p.waitOperation->isDone();
    }
    return true;
}

void ClearWait(detail::RoutinePromise& p)
{
    p.wait = detail::WaitKind::None;
    p.waitFrame = Time::frameCount();
    // Dropping these frees whatever the condition captured and the share in the operation as soon
    // as the wait is over.
    p.condition = nullptr;
    p.waitOperation.reset();
    p.waitRoutine = {};
}
}  // namespace

// Handles.

bool RoutineHandle::running() const
{
    return RoutineScheduler::Running(slot_, generation_);
}

void RoutineHandle::Stop() const
{
    RoutineScheduler::Stop(slot_, generation_);
}

bool RoutineScheduler::Running(std::uint32_t slot, std::uint32_t generation)
{
    SchedulerState& s = S();
    if (slot >= s.slots.size())
    {
        return false;
    }
    const Slot& entry = s.slots[slot];
    return entry.live && !entry.ended && entry.generation == generation;
}

void RoutineScheduler::Stop(std::uint32_t slot, std::uint32_t generation)
{
    if (!Running(slot, generation))
    {
        return;
    }
    // Stopping a routine also stops the nested one it awaits, and so on down the chain. The handle
    // may be left from an earlier await; it is then no longer running and stopping it does
    // nothing.
    RoutineHandle nested = S().slots[slot].coroutine.promise().nested;
    End(slot);
    nested.Stop();
}

RoutineHandle RoutineScheduler::HandleOf(std::uint32_t slot)
{
    return RoutineHandle(slot, S().slots[slot].generation);
}

std::vector<std::uint32_t>& RoutineScheduler::RoutinesOf(Component& c)
{
    return c.routines_;
}

// Scheduling.

RoutineHandle RoutineScheduler::Start(Routine routine, Component* owner)
{
    SchedulerState& s = S();
    detail::RoutineCoroutine coroutine = routine.Release();
    if (!coroutine)
    {
        return {};
    }
    std::uint32_t index;
    if (!s.free.empty())
    {
        index = s.free.back();
        s.free.pop_back();
    }
    else
    {
        index = static_cast<std::uint32_t>(s.slots.size());
        s.slots.emplace_back();
    }
    Slot& slot = s.slots[index];
    slot.coroutine = coroutine;
    slot.owner = owner;
    slot.live = true;
    slot.ended = false;
    slot.waiter = {};
    coroutine.promise().slot = index;
    ClearWait(coroutine.promise());
    s.order.push_back(index);
    ++s.running;
    if (owner != nullptr)
    {
        RoutinesOf(*owner).push_back(index);
    }
    // Made before the first step, which may start other routines, grow the table and leave the
    // slot reference dangling. The routine may already have ended when the handle is returned.
    const RoutineHandle handle(index, slot.generation);
    Resume(index);
    return handle;
}

void RoutineScheduler::Resume(std::uint32_t index)
{
    SchedulerState& s = S();
    detail::RoutineCoroutine coroutine = s.slots[index].coroutine;
    // Cleared before the step, since the next await inside it writes a new wait into the same
    // promise.
    ClearWait(coroutine.promise());
    ++s.depth;
    coroutine.resume();
    --s.depth;
    Slot& slot = s.slots[index];  // the table may have grown during the step
    // A routine stopped during its own step has been through End already, and one that is not done
    // is waiting again.
    if (slot.ended || !coroutine.done())
    {
        return;
    }
    const RoutineHandle waiter = slot.waiter;
    End(index);
    // A routine waiting for this one goes on in the same frame.
    if (Running(waiter.slot_, waiter.generation_))
    {
        detail::RoutinePromise& p = s.slots[waiter.slot_].coroutine.promise();
        // The waiter may have moved on to another wait, so its promise is checked. If A awaits B
        // and B awaits C, the end of C can carry B and then A forward within one frame.
        if (p.wait == detail::WaitKind::Routine && !p.waitRoutine.running())
        {
            Resume(waiter.slot_);
        }
    }
}

void RoutineScheduler::End(std::uint32_t index)
{
    SchedulerState& s = S();
    Slot& slot = s.slots[index];
    if (slot.ended)
    {
        return;
    }
    // Only marks the routine: its frame may be the one executing now, so destroying it has to wait
    // for Sweep.
    slot.ended = true;
    --s.running;
    s.toDestroy.push_back(index);
    if (slot.owner != nullptr)
    {
        auto& mine = RoutinesOf(*slot.owner);
        // The order of the owner's list does not matter, so the last index fills the gap.
        auto it = std::find(mine.begin(), mine.end(), index);
        if (it != mine.end())
        {
            *it = mine.back();
            mine.pop_back();
        }
        // The component may be deleted before the sweep, so the ended slot must not keep pointing
        // to it.
        slot.owner = nullptr;
    }
}

// A slot remembers one waiter, and a later one replaces it. The earlier waiter is not lost: Ready
// sees on a following Step that its target has ended; it only misses the resume in the same frame.
void RoutineScheduler::SetWaiter(RoutineHandle target, std::uint32_t waiterSlot)
{
    if (Running(target.slot_, target.generation_))
    {
        S().slots[target.slot_].waiter = HandleOf(waiterSlot);
    }
}

void RoutineScheduler::StopAllOf(Component* owner)
{
    if (owner == nullptr)
    {
        return;
    }
    auto& mine = RoutinesOf(*owner);
    // Each Stop removes its index from this list through End, and may remove nested routines of
    // the same owner too, so the loop looks at the end afresh and holds no iterator.
    while (!mine.empty())
    {
        const std::uint32_t index = mine.back();
        Stop(index, S().slots[index].generation);
    }
}

void RoutineScheduler::Step()
{
    SchedulerState& s = S();
    // Fixed before the loop: routines started during the pass are appended and had their first
    // step in Start, so they are first tested in the next Step.
    const std::size_t count = s.order.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t index = s.order[i];
        if (s.slots[index].ended)
        {
            continue;
        }
        bool ready = false;
        try
        {
            ready = Ready(s.slots[index].coroutine.promise());
        }
        catch (const std::exception& e)
        {
            Console::Write(LogLevel::Exception,
                           std::string("Exception in a routine's wait condition: ") + e.what());
            // A condition that throws ends its own routine only, and the pass goes on with the
            // others.
            End(index);
            continue;
        }
        // Evaluating the condition may have stopped this very routine.
        if (ready && !s.slots[index].ended)
        {
            Resume(index);
        }
    }
    Sweep();
}

void RoutineScheduler::Sweep()
{
    SchedulerState& s = S();
    // With a resume on the stack, one of the ended frames may still be executing, so they are left
    // for a later sweep.
    if (s.depth > 0 || s.toDestroy.empty())
    {
        return;
    }
    // Destroying a frame runs its locals' destructors, which may end more routines.
    while (!s.toDestroy.empty())
    {
        const std::uint32_t index = s.toDestroy.back();
        s.toDestroy.pop_back();
        detail::RoutineCoroutine coroutine = s.slots[index].coroutine;
        // The slot is emptied and its generation raised before destroy, because destructors in the
        // frame can call back into the scheduler and must find the old handles stale.
        s.slots[index].coroutine = {};
        s.slots[index].live = false;
        ++s.slots[index].generation;
        if (coroutine)
        {
            coroutine.destroy();
        }
    }
    std::size_t out = 0;
    for (std::uint32_t index : s.order)
    {
        if (s.slots[index].live)
        {
            s.order[out++] = index;
        }
        else
        {
            // An index becomes free only as it leaves order; freed earlier, it could be reused and
            // stand in order twice.
            s.free.push_back(index);
        }
    }
    s.order.resize(out);
}

void RoutineScheduler::Reset()
{
    SchedulerState& s = S();
    // End leaves order unchanged, so this loop stays valid. If Reset is called from inside a
    // routine, the frames remain until a later sweep.
    for (std::uint32_t index : s.order)
    {
        Slot& slot = s.slots[index];
        if (!slot.ended)
        {
            End(index);
        }
    }
    Sweep();
}

std::size_t RoutineScheduler::liveCount()
{
    return S().running;
}

// Waits.

void NextFrame::await_suspend(detail::RoutineCoroutine h) const noexcept
{
    h.promise().wait = detail::WaitKind::NextFrame;
    h.promise().waitFrame = Time::frameCount();
}

void WaitForSeconds::await_suspend(detail::RoutineCoroutine h) const noexcept
{
    auto& p = h.promise();
    p.wait = detail::WaitKind::ScaledTime;
    p.waitFrame = Time::frameCount();
    // The target is an absolute time: a 1.5 s wait begun at 2.0 ends at 3.5. The scaled clock is
    // used here, the real-time one in WaitForSecondsRealtime.
    p.until = Time::timeAsDouble() + static_cast<double>(seconds);
}

void WaitForSecondsRealtime::await_suspend(detail::RoutineCoroutine h) const noexcept
{
    auto& p = h.promise();
    p.wait = detail::WaitKind::RealTime;
    p.waitFrame = Time::frameCount();
    p.until = Time::realtimeSinceStartupAsDouble() + static_cast<double>(seconds);
}

void WaitUntil::await_suspend(detail::RoutineCoroutine h)
{
    auto& p = h.promise();
    p.wait = detail::WaitKind::Condition;
    p.expect = true;
    p.condition = std::move(condition);
}

void WaitWhile::await_suspend(detail::RoutineCoroutine h)
{
    auto& p = h.promise();
    p.wait = detail::WaitKind::Condition;
    // Shares the wait kind of WaitUntil with the test turned round: while the condition gives true
    // it differs from expect, and the routine keeps waiting.
    p.expect = false;
    p.condition = std::move(condition);
}

namespace detail
{
void RoutineAwaiter::await_suspend(RoutineCoroutine h) const
{
    auto& p = h.promise();
    p.wait = WaitKind::Routine;
    p.waitRoutine = target;
    // Lets the end of the target resume this routine in the same frame. If the target is not
    // running, nothing is registered and the next Step finds the wait over.
    RoutineScheduler::SetWaiter(target, p.slot);
}

void OperationAwaiter::await_suspend(RoutineCoroutine h)
{
    auto& p = h.promise();
    p.wait = WaitKind::Operation;
    p.waitOperation = std::move(operation);
}

NestedAwaiter::~NestedAwaiter()
{
    // Still set only if the await never reached Start; await_suspend empties it, so the frame is
    // not destroyed twice.
    if (child)
    {
        child.destroy();
    }
}

bool NestedAwaiter::await_suspend(RoutineCoroutine parent)
{
    auto& p = parent.promise();
    SchedulerState& s = S();
    Component* owner = s.slots[p.slot].owner;
    // The child takes the parent's owner, so StopAllOf reaches both. Start runs its first step at
    // once, which may finish the child or stop the parent.
    const RoutineHandle child =
        RoutineScheduler::Start(Routine(std::exchange(this->child, {})), owner);
    // Read again through the index, since the table may have grown during Start.
    const bool parentStopped = s.slots[p.slot].ended;
    if (!child.running())
    {
        // False resumes the parent immediately, without losing a frame. True keeps a stopped
        // parent suspended until Sweep destroys it.
        return parentStopped;  // already done: go on at once (unless stopped meanwhile)
    }
    p.nested = child;
    p.wait = WaitKind::Routine;
    p.waitRoutine = child;
    RoutineScheduler::SetWaiter(child, p.slot);
    if (parentStopped)
    {
        // The parent was stopped before nested was set, so that Stop could not reach the child and
        // it is stopped here.
        child.Stop();
    }
    return true;
}

Routine RoutinePromise::get_return_object() noexcept
{
    return Routine(RoutineCoroutine::from_promise(*this));
}

void RoutinePromise::unhandled_exception() noexcept
{
    // Rethrown only to learn its type, then logged and swallowed. The coroutine goes on to its
    // final suspend point, so Resume ends it as a finished routine and its waiter continues.
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        Console::Write(LogLevel::Exception, std::string("Exception in routine: ") + e.what());
    }
    catch (...)
    {
        Console::Write(LogLevel::Exception, "Exception in routine");
    }
}

NestedAwaiter RoutinePromise::await_transform(Routine&& nested) const
{
    return NestedAwaiter{nested.Release()};
}
}  // namespace detail

Routine& Routine::operator=(Routine&& other) noexcept
{
    if (this != &other)
    {
        // The frame held so far would leak if the handle were simply overwritten.
        if (handle_)
        {
            handle_.destroy();
        }
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine()
{
    // Destroys a frame that was never handed over to the scheduler.
    if (handle_)
    {
        handle_.destroy();
    }
}

}  // namespace Engine
