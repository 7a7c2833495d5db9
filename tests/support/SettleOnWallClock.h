#pragma once
// Steps frames until `done` holds, for exchanges that run on the wall clock (a loopback HTTPS
// service): the bound is a wall-clock safety net, never a speed target.

#include <chrono>
#include <functional>

#include "platform/engine/World.h"

namespace TestSupport
{
inline bool SettleOnWallClock(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
        {
            return false;
        }
        Engine::World::Step();
    }
    return true;
}
}  // namespace TestSupport
