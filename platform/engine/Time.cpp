/*
 * Keeps the frame count, game time and time scale in one shared state and takes each frame's
 * length from a replaceable clock. BeginFrame must run once per frame before the getters are read,
 * since they return what it stored; only the realtime getters ask the clock directly.
 */
#include "platform/engine/Time.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/detail/WorldState.h"

namespace Engine
{
namespace
{
struct TimeState
{
    int frameCount = 0;
    double delta = 0;
    double unscaledDelta = 0;
    double scale = 1;
    double time = 0;
    double unscaledTime = 0;
    int targetFrameRate = -1;
    std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>();
};

// Built on first use, so it is ready even for calls made during static initialization.
TimeState& T()
{
    static TimeState state;
    return state;
}

std::int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

double VirtualClock::BeginFrame(int)
{
    // The frame length stays step_ even after a Sleep, which moves Now on but adds no game time.
    now_ += step_;
    return step_;
}

void VirtualClock::Sleep(double seconds)
{
    if (seconds > 0)
    {
        now_ += seconds;
        slept_ += seconds;
    }
    ++sleeps_;
}

WallClock::WallClock() : startNs_(SteadyNs()) {}

double WallClock::Now() const
{
    return static_cast<double>(SteadyNs() - startNs_) * 1e-9;
}

void WallClock::Sleep(double seconds)
{
    if (seconds > 0)
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

double WallClock::BeginFrame(int targetFrameRate)
{
    double now = Now();
    if (targetFrameRate > 0)
    {
        // With the last frame at 2.0 s and a target of 50, the next is due at 2.02; at 2.005 this
        // sleeps 0.015 s. The time is read again afterwards because a sleep can overrun.
        const double next = lastFrame_ + 1.0 / targetFrameRate;
        if (now < next)
        {
            Sleep(next - now);
            now = Now();
        }
    }
    // Time above the cap is dropped, not carried over: lastFrame_ moves to the real time, so a 2 s
    // stall yields one step of 1/3 s.
    const double delta = std::min(now - lastFrame_, kMaximumDelta);
    lastFrame_ = now;
    return delta;
}

int Time::frameCount()
{
    return T().frameCount;
}
float Time::deltaTime()
{
    return static_cast<float>(T().delta);
}
float Time::unscaledDeltaTime()
{
    return static_cast<float>(T().unscaledDelta);
}
float Time::timeScale()
{
    return static_cast<float>(T().scale);
}
void Time::SetTimeScale(float scale)
{
    TimeState& t = T();
    t.scale = scale > 0 ? scale : 0;
    // Only the delta is recomputed; time() keeps what BeginFrame added. A 0.02 s frame set to
    // scale 0.5 now reports 0.01.
    t.delta = t.unscaledDelta * t.scale;
}
float Time::time()
{
    return static_cast<float>(T().time);
}
double Time::timeAsDouble()
{
    return T().time;
}
float Time::unscaledTime()
{
    return static_cast<float>(T().unscaledTime);
}
float Time::realtimeSinceStartup()
{
    return static_cast<float>(T().clock->Now());
}
double Time::realtimeSinceStartupAsDouble()
{
    return T().clock->Now();
}
int Time::targetFrameRate()
{
    return T().targetFrameRate;
}
void Time::SetTargetFrameRate(int fps)
{
    T().targetFrameRate = fps > 0 ? fps : -1;
}

void Time::SleepMilliseconds(int milliseconds)
{
    T().clock->Sleep(milliseconds > 0 ? milliseconds / 1000.0 : 0.0);
}

Clock& Time::clock()
{
    return *T().clock;
}

void Time::SetClock(std::unique_ptr<Clock> clock)
{
    // Null selects a new virtual clock, so T().clock can be dereferenced without a check.
    T().clock = clock ? std::move(clock) : std::make_unique<VirtualClock>();
}

void Time::BeginFrame()
{
    TimeState& t = T();
    const double delta = std::max(0.0, t.clock->BeginFrame(t.targetFrameRate));
    ++t.frameCount;
    t.unscaledDelta = delta;
    t.delta = delta * t.scale;
    t.time += t.delta;
    t.unscaledTime += delta;
}

void Time::Reset()
{
    // Also discards the clock for a new virtual one, so a chosen clock must be set after this, and
    // references from clock() end here.
    T() = TimeState();
}

void WorldAccess::TimeBeginFrame()
{
    Time::BeginFrame();
}
void WorldAccess::TimeReset()
{
    Time::Reset();
}

}  // namespace Engine
