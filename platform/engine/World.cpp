/*
 * Drives the world one frame at a time and can tear it down to a fresh start. Step runs the phases
 * in a fixed order, and the other run methods are loops around it. Step and Reset share an
 * in-frame flag, so a callback inside a frame can start neither of them. The world's data itself
 * lives in WorldState, reached through WorldAccess.
 */
#include "platform/engine/World.h"

#include "platform/engine/Console.h"
#include "platform/engine/ContentFaults.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
namespace
{
bool& InFrame()
{
    static bool inFrame = false;
    return inFrame;
}

struct StartUp
{
    StartUp() { WorldAccess::ResetScenes(); }
};

void EnsureStarted()
{
    // A function-local static is constructed once, so the first Step or Reset sets up the scenes
    // and later calls do nothing here.
    static StartUp once;
}
}  // namespace

void World::Reset()
{
    EnsureStarted();
    if (InFrame())
    {
        Console::Write(LogLevel::Error, "[ERROR]World::Reset called from inside a frame");
        return;
    }
    WorldState& w = WorldAccess::State();
    w.resetting = true;
    RoutineScheduler::Reset();
    // A new world reads its content afresh, faults and all.
    ContentFaults::Clear();
    // Scene objects go with their callbacks, so registries they left are cleaned up.
    for (int round = 0; round < 8; ++round)
    {
        // Roots are gathered first so that marking cannot disturb the walk over objects, and as
        // handles so that one already gone is skipped. Callbacks may create new objects, hence the
        // repeated rounds; the limit of 8 stops a callback that creates one each time from holding
        // Reset forever.
        std::vector<Handle<GameObject>> roots;
        for (const auto& object : w.objects)
        {
            if (object->transform()->parent() == nullptr && !object->isTemplate())
            {
                roots.emplace_back(object.get());
            }
        }
        if (roots.empty())
        {
            break;
        }
        for (auto& root : roots)
        {
            if (GameObject* go = root.get())
            {
                WorldAccess::MarkDestroy(*go);
            }
        }
        WorldAccess::DestroyMarked();
    }
    RoutineScheduler::Reset();
    // Templates and anything left over, without callbacks of their own (never awoken).
    while (!w.objects.empty())
    {
        // The last object may be a child, so the climb to its root takes the whole hierarchy at
        // once. The loop ends only if DestroyNow removes it from objects.
        GameObject* root = w.objects.back()->transform()->root()->gameObject();
        WorldAccess::DestroyNow(*root);
    }
    w.destroyObjects.clear();
    w.destroyComponents.clear();
    w.startQueue.clear();
    w.updateList.clear();
    w.updateSkips.clear();
    w.updateHoles = 0;
    WorldAccess::ResetAssets();
    WorldAccess::ResetScenes();
    WorldAccess::TimeReset();
    FrameSystems::ResetAll();
    Random::InitState(Random::kDefaultSeed);
    // Cleared this late so that a Quit called by a teardown callback does not end the next
    // RunUntilQuit before its first frame.
    w.quit = false;
    w.resetting = false;
}

void World::Step()
{
    EnsureStarted();
    if (InFrame())
    {
        Console::Write(LogLevel::Error, "[ERROR]World::Step called from inside a frame");
        return;
    }
    InFrame() = true;
    WorldAccess::TimeBeginFrame();
    WorldAccess::ProcessSceneRequest();
    WorldAccess::ProcessAssetRequests();
    WorldAccess::RunStart();
    FrameSystems::Run(FramePhase::Physics);
    FrameSystems::Run(FramePhase::Input);
    WorldAccess::RunUpdate();
    RoutineScheduler::Step();
    FrameSystems::Run(FramePhase::Animation);
    WorldAccess::RunLateUpdate();
    FrameSystems::Run(FramePhase::Render);
    // Destruction waits until every phase has run, so an object marked during Update is still
    // there for LateUpdate and rendering. Compacting follows, when the removals are done.
    WorldAccess::DestroyMarked();
    WorldAccess::CompactUpdateList();
    InFrame() = false;
}

void World::RunFrames(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        Step();
    }
}

bool World::RunUntil(const std::function<bool()>& done, int maxFrames)
{
    for (int i = 0; i < maxFrames; ++i)
    {
        if (done && done())
        {
            return true;
        }
        Step();
    }
    // Tests once more after the last frame: with maxFrames 3, a condition met by the third frame
    // still counts. An empty function runs all the frames and gives false.
    return done && done();
}

void World::Quit()
{
    WorldAccess::State().quit = true;
}

bool World::quitRequested()
{
    return WorldAccess::State().quit;
}

bool World::RunUntilQuit(int maxFrames)
{
    return RunUntil([] { return WorldAccess::State().quit; }, maxFrames);
}

std::size_t World::objectCount()
{
    return WorldAccess::State().objects.size();
}

std::size_t World::componentCount()
{
    const WorldState& w = WorldAccess::State();
    // Holes are entries without a component: 10 entries with 3 holes are 7 components.
    return w.updateList.size() - w.updateHoles;
}

std::size_t World::routineCount()
{
    return RoutineScheduler::liveCount();
}

}  // namespace Engine
