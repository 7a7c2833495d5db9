#pragma once
// Platform facilities the frame loop drives besides components: physics, input, animation,
// tweens, audio, visibility. Each registers a step for one phase of the frame and, if it keeps
// state, a reset that World::Reset calls so every test starts from a fresh facility.

#include <functional>

namespace Engine
{
// Where in World::Step a facility runs, in frame order:
//   Start -> Physics -> Input -> Update -> routines -> Animation -> LateUpdate -> Render ->
//   end-of-frame destruction.
enum class FramePhase
{
    Physics,    // fixed-step simulation, trigger and contact events
    Input,      // the touch and key queue
    Animation,  // animators and tweens, after Update and the routine step
    Render,     // after LateUpdate: visibility, particles, the mixer
};

class FrameSystems
{
public:
    // Adds a step to a phase; steps of one phase run by `order`, then by registration. A
    // facility registers once (for example from a function-local static). Returns an id.
    static int Add(FramePhase phase, int order, std::function<void()> step,
                   std::function<void()> reset = {});
    static void Remove(int id);

    // Called by the frame loop and World::Reset.
    static void Run(FramePhase phase);
    static void ResetAll();
};

}  // namespace Engine
