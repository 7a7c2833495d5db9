#pragma once
// Frame time and the clock behind it. The clock is injectable: a virtual fixed-step clock by
// default (repeatable and fast: no frame waits on the wall clock), the wall clock on request.

#include <cstdint>
#include <memory>

namespace Engine
{
class Clock
{
public:
    virtual ~Clock() = default;
    // Called once at the start of every frame; returns the frame's unscaled length in seconds.
    // A positive `targetFrameRate` asks a wall clock to pace frames to it.
    virtual double BeginFrame(int targetFrameRate) = 0;
    // Real seconds since the clock started.
    virtual double Now() const = 0;
    virtual void Sleep(double seconds) = 0;
};

// Every frame lasts `step` seconds; sleeping only moves real time on.
class VirtualClock final : public Clock
{
public:
    static constexpr double kDefaultStep = 1.0 / 30.0;
    explicit VirtualClock(double step = kDefaultStep) : step_(step > 0 ? step : kDefaultStep) {}

    double BeginFrame(int targetFrameRate) override;
    double Now() const override { return now_; }
    void Sleep(double seconds) override;

    double step() const { return step_; }
    double totalSlept() const { return slept_; }
    std::uint64_t sleepCount() const { return sleeps_; }

private:
    double step_;
    double now_ = 0;
    double slept_ = 0;
    std::uint64_t sleeps_ = 0;
};

// The steady wall clock. Frame lengths are capped at kMaximumDelta so a stall does not make
// one huge step.
class WallClock final : public Clock
{
public:
    static constexpr double kMaximumDelta = 1.0 / 3.0;
    WallClock();

    double BeginFrame(int targetFrameRate) override;
    double Now() const override;
    void Sleep(double seconds) override;

private:
    std::int64_t startNs_;
    double lastFrame_ = 0;
};

class Time
{
public:
    // Frames begun since the world started; 0 before the first frame.
    static int frameCount();
    // This frame's length scaled by timeScale, and unscaled.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float timeScale();
    // Negative scales are refused (treated as 0). A new scale takes effect at once: the rest
    // of the frame steps by the frame's length on the new scale, so whatever a mid-frame
    // change stops or restarts loses no time and gains none.
    static void SetTimeScale(float scale);
    // Scaled seconds at the start of this frame.
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    // Real seconds since the world started.
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    // -1 (the default) means no target.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    // Blocks the main thread (on the virtual clock: real time moves on, nothing waits).
    static void SleepMilliseconds(int milliseconds);

    // The clock; replacing it restarts real time at 0 (frame count and game time stay).
    static Clock& clock();
    static void SetClock(std::unique_ptr<Clock> clock);

private:
    friend struct WorldAccess;
    static void BeginFrame();
    static void Reset();
};

}  // namespace Engine
