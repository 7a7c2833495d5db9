/*
 * Keeps what the world remembers between frames in one WorldState, and gives the engine's sources
 * static entry points to it in WorldAccess. Objects are owned by one list, while the scene roots
 * and the start and update lists point at them or their components without owning them. Scene and
 * asset requests, like destruction marks, gather here until World::Step calls the function that
 * handles them. Reset empties the same state, so a new field needs its place there too.
 */
#pragma once
// Engine-private: the state of the world and the lifecycle machinery the engine's .cpp files
// share. Not for game code.

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"

namespace Engine
{
// The roots are not owned: the objects belong to WorldState::objects. Transform::SetParent has
// them added and taken out as objects gain or lose a parent.
struct SceneRecord
{
    int handle = 0;
    std::string name;
    bool loaded = true;
    bool building = false;
    bool pausable = false;
    std::vector<GameObject*> roots;
};

// Waits in WorldState::sceneRequests until a frame takes it, one per frame, so three queued
// requests need three frames.
struct SceneRequest
{
    bool load = true;
    std::string name;
    LoadSceneMode mode = LoadSceneMode::Single;
    int unloadHandle = 0;
    AsyncOperationPtr operation;
};

struct PendingAsset
{
    std::string address;
    AssetRequestPtr request;
    int frameRequested = 0;
};

struct WorldState
{
    // nextSceneHandle counts up from 1, so its handles meet neither this value nor the 0 that the
    // handle fields start with.
    static constexpr int kTemplateScene = -1;

    // Held by unique_ptr so that an object keeps its address when the vector grows; the raw
    // pointers in scene roots and in Transform depend on that.
    std::vector<std::unique_ptr<GameObject>> objects;
    std::vector<Component*> updateList;
    // Beside each entry of updateList: the steps its type leaves empty (kSkipUpdate,
    // kSkipLateUpdate), which the walks pass over without touching the component.
    std::vector<std::uint8_t> updateSkips;
    const Component* emptyStepOf = nullptr;  // the last component whose step was the base's
    // Has to change in step with updateList. A count left over after clearing the list would make
    // the unsigned subtraction in World::componentCount wrap to a huge number.
    std::size_t updateHoles = 0;
    std::vector<Component*> startQueue;
    // Handles, not pointers, because a marked object can go by another route, such as with its
    // parent, before DestroyMarked reaches it.
    std::vector<Handle<GameObject>> destroyObjects;
    std::vector<Handle<Component>> destroyComponents;

    std::vector<std::unique_ptr<SceneRecord>> scenes;  // loaded scenes, in load order
    std::unique_ptr<SceneRecord> persistent;
    std::unique_ptr<SceneRecord> templates;
    int nextSceneHandle = 1;
    int activeScene = 0;
    int buildingScene = 0;
    std::deque<SceneRequest> sceneRequests;

    std::vector<PendingAsset> pendingAssets;
    std::vector<AsyncOperationPtr> pendingUnloads;
    std::vector<std::unique_ptr<Object>> keptAssets;
    std::unordered_map<std::string, GameObject*> builtTemplates;

    bool quit = false;
    bool resetting = false;
};

struct WorldAccess
{
    static WorldState& State();

    // Objects.
    static GameObject* NewObject(std::string name, int sceneHandle, Transform* parent);
    static void Refresh(GameObject& object);
    static void MarkDestroy(GameObject& object);
    static void MarkDestroy(Component& component);
    static void DestroyMarked();
    static void DestroyNow(GameObject& object);
    static void DestroyComponentNow(Component& c);
    static void ForgetComponent(Component& c);
    static void CompactUpdateList();
    static int SceneOf(const GameObject& object);
    static void SetRootScene(GameObject& root, int sceneHandle);
    static void DetachRoot(GameObject& root);
    static void AttachRoot(GameObject& root, int sceneHandle);
    static void ActivateComponent(Component& c);
    static void DeactivateComponent(Component& c);
    static void QueueStart(Component& c);
    // Writes the flag and nothing else: no Refresh follows, so components are not activated or
    // deactivated by this call.
    static void SetActiveSelfQuietly(GameObject& object, bool active)
    {
        object.activeSelf_ = active;
    }

    // The frame phases.
    static void RunStart();
    static void RunUpdate();
    static void RunLateUpdate();
    // Separate bits, so one byte of updateSkips can hold both: 3 means that neither step is run.
    static constexpr std::uint8_t kSkipUpdate = 1;
    static constexpr std::uint8_t kSkipLateUpdate = 2;
    // The callback and its skip bit are passed together at compile time, and must be a matching
    // pair.
    template <void (Component::*Step)(), std::uint8_t kSkip>
    static void RunStep();
    static void NoteEmptyStep(const Component& c) { State().emptyStepOf = &c; }
    // Whether the component belongs to a pausable scene.
    static bool StandsStill(const Component& component);

    // Scenes.
    static SceneRecord* FindScene(int handle);
    static int TargetSceneForNewObjects();
    static SceneRecord& PersistentScene();
    static SceneRecord& TemplateScene();
    static void ProcessSceneRequest();
    static void UnloadNow(int handle);
    static void ResetScenes();

    // Assets.
    static void ProcessAssetRequests();
    static void ResetAssets();

    static CloneMap& MapOf(CloneMap& map) { return map; }
    static void AddMapping(CloneMap& map, const Object* from, Object* to) { map.map_[from] = to; }
    static void Remap(Component& c, const CloneMap& map) { c.RemapReferences(map); }
    static Scene MakeScene(int handle) { return Scene(handle); }
    static void TimeBeginFrame();
    static void TimeReset();

    // Calls a lifecycle callback, turning an escaping exception into an Exception line.
    template <class F>
    static void Guard(const Object* context, F&& f);
    static void ReportException(const Object* context, const char* what);
};

// Catches everything f throws, so one failing callback does not keep the others from running. An
// exception that got past would also leave World::Step before it lowers its in-frame flag, and
// later calls to Step and Reset would be refused. Types not derived from std::exception carry no
// known text, so they get a fixed one.
template <class F>
void WorldAccess::Guard(const Object* context, F&& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        ReportException(context, e.what());
    }
    catch (...)
    {
        ReportException(context, "unknown exception");
    }
}

}  // namespace Engine
