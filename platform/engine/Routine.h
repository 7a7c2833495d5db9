#pragma once
// Resumable routines: C++20 coroutines started on a component and stepped once per frame,
// after the components' Update and before their LateUpdate. The first step runs at once,
// inside the start call. A routine ends at its end, when stopped, when its component is
// destroyed or its object deactivated; it never steps again after that.
//
//   Engine::Routine Door::Open()            // parameters by value; no capturing lambdas
//   {
//       co_await Engine::WaitForSeconds{1.5f};
//       co_await Engine::WaitUntil{[this] { return ready_; }};
//       co_await Sub();                      // runs Sub as a nested routine to its end
//   }
//   StartRoutine(Open());

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/engine/AsyncOperation.h"

namespace Engine
{
class Component;
class Routine;

namespace detail
{
struct RoutinePromise;
using RoutineCoroutine = std::coroutine_handle<RoutinePromise>;
}  // namespace detail

// Refers to a started routine; reads as not running once it has ended for any reason.
class RoutineHandle
{
public:
    RoutineHandle() = default;
    bool running() const;
    void Stop() const;
    bool operator==(const RoutineHandle&) const = default;

private:
    friend struct RoutineScheduler;
    RoutineHandle(std::uint32_t slot, std::uint32_t generation)
        : slot_(slot), generation_(generation)
    {
    }
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

// Waits. Seconds waits always last until a later frame; the condition, routine and
// operation waits end at once when already satisfied.
struct NextFrame
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineCoroutine h) const noexcept;
    void await_resume() const noexcept {}
};

// Scaled game time (Time::time).
struct WaitForSeconds
{
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineCoroutine h) const noexcept;
    void await_resume() const noexcept {}
};

// Real time (Time::realtimeSinceStartup), unaffected by the time scale.
struct WaitForSecondsRealtime
{
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineCoroutine h) const noexcept;
    void await_resume() const noexcept {}
};

// Until the condition holds (checked once per frame in the routine step).
struct WaitUntil
{
    std::function<bool()> condition;
    bool await_ready() const { return !condition || condition(); }
    void await_suspend(detail::RoutineCoroutine h);
    void await_resume() const noexcept {}
};

// While the condition holds.
struct WaitWhile
{
    std::function<bool()> condition;
    bool await_ready() const { return !condition || !condition(); }
    void await_suspend(detail::RoutineCoroutine h);
    void await_resume() const noexcept {}
};

namespace detail
{
enum class WaitKind : std::uint8_t
{
    None,
    NextFrame,
    ScaledTime,
    RealTime,
    Condition,
    Routine,
    Operation,
};

struct RoutineAwaiter
{
    RoutineHandle target;
    bool await_ready() const { return !target.running(); }
    void await_suspend(RoutineCoroutine h) const;
    void await_resume() const noexcept {}
};

struct OperationAwaiter
{
    AsyncOperationPtr operation;
    bool await_ready() const { return !operation || operation->isDone(); }
    void await_suspend(RoutineCoroutine h);
    void await_resume() const noexcept {}
};

struct NestedAwaiter
{
    RoutineCoroutine child;
    ~NestedAwaiter();
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(RoutineCoroutine parent);
    void await_resume() const noexcept {}
};

struct RoutinePromise
{
    Routine get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_always final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept;

    RoutineAwaiter await_transform(RoutineHandle target) const { return {target}; }
    OperationAwaiter await_transform(AsyncOperationPtr op) const { return {std::move(op)}; }
    NestedAwaiter await_transform(Routine&& nested) const;
    template <class A>
    requires(!std::is_convertible_v<A, AsyncOperationPtr> &&
             !std::is_convertible_v<A, RoutineHandle>) A && await_transform(A&& awaiter)
    const noexcept { return static_cast<A&&>(awaiter); }

    // What the routine waits for; read by the scheduler each frame.
    WaitKind wait = WaitKind::None;
    bool expect = true;  // the condition value that ends a condition wait
    int waitFrame = 0;   // the frame in which the wait began
    double until = 0;
    std::function<bool()> condition;
    RoutineHandle waitRoutine;
    AsyncOperationPtr waitOperation;
    RoutineHandle nested;  // a child run by co_await Routine; stopped with this one
    std::uint32_t slot = UINT32_MAX;
};
}  // namespace detail

// The return type of a routine. Holds the routine until it is started; a routine that is
// never started is destroyed with this object without running.
class Routine
{
public:
    using promise_type = detail::RoutinePromise;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return static_cast<bool>(handle_); }

private:
    friend struct detail::RoutinePromise;
    friend struct detail::NestedAwaiter;
    friend struct RoutineScheduler;
    explicit Routine(detail::RoutineCoroutine h) : handle_(h) {}
    detail::RoutineCoroutine Release()
    {
        auto h = handle_;
        handle_ = {};
        return h;
    }

    detail::RoutineCoroutine handle_;
};

// Engine side of routines: starting, counting, stopping by owner, the per-frame step.
struct RoutineScheduler
{
    // Starts `routine` owned by `owner` (may be null for engine-owned routines) and runs its
    // first step at once.
    static RoutineHandle Start(Routine routine, Component* owner);
    static void StopAllOf(Component* owner);
    static void Step();
    // Frees the frames of ended routines; safe points only (not inside a routine).
    static void Sweep();
    static void Reset();
    static std::size_t liveCount();

private:
    friend struct detail::RoutinePromise;
    friend struct detail::NestedAwaiter;
    friend struct detail::RoutineAwaiter;
    friend class RoutineHandle;
    static std::vector<std::uint32_t>& RoutinesOf(Component& c);
    static void Resume(std::uint32_t slot);
    static void End(std::uint32_t slot);
    static bool Running(std::uint32_t slot, std::uint32_t generation);
    static void Stop(std::uint32_t slot, std::uint32_t generation);
    static RoutineHandle HandleOf(std::uint32_t slot);
    static void SetWaiter(RoutineHandle target, std::uint32_t waiterSlot);
};

}  // namespace Engine
