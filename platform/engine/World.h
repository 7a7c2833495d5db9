#pragma once
// The frame loop and the world it runs: every object, scene, routine and the time. One frame:
// the clock advances; one pending scene request and the due asset loads complete; Start runs
// for components that have not started; the physics and input facilities; Update; the routine
// step; animation and tweens; LateUpdate; the render-side facilities (FrameSystems.h); then
// objects and components marked for destruction are destroyed.

#include <cstddef>
#include <functional>

namespace Engine
{
class World
{
public:
    // Destroys everything (objects with their OnDisable and OnDestroy, templates, assets,
    // scenes, routines), then starts afresh: the start-up scene, frame 0, time 0, time scale 1,
    // target frame rate -1, a new virtual clock, the default random seed. Scene builders,
    // template and address registrations are kept. Tests call it before each case. Refused
    // (logged) from inside a frame.
    static void Reset();

    static void Step();
    static void RunFrames(int frames);
    // Runs frames until `done` holds (checked before each frame) or `maxFrames` have run;
    // returns whether `done` held.
    static bool RunUntil(const std::function<bool()>& done, int maxFrames);

    // Ends RunUntilQuit (an application quit).
    static void Quit();
    static bool quitRequested();
    // Runs until Quit or `maxFrames`; returns whether Quit was asked for.
    static bool RunUntilQuit(int maxFrames);

    static std::size_t objectCount();     // scene objects, templates included
    static std::size_t componentCount();  // components on scene objects (not on templates)
    static std::size_t routineCount();    // routines still running
};

}  // namespace Engine
