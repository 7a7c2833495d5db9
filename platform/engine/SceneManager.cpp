/*
 * Keeps the scene records and carries out loads and unloads. The public calls only check a request
 * and queue it; ProcessSceneRequest later takes one from the front, finds its builder or parses
 * its file, unloads old scenes for a single load, fills the new record, wakes its objects, tells
 * the listeners and completes the operation. Scene values hold just a handle that is looked up on
 * each use, so they may outlive their scene. Records live in the shared WorldState, while builders
 * and listeners are kept here and survive ResetScenes.
 */
#include <algorithm>
#include <map>

#include "platform/engine/Console.h"
#include "platform/engine/ContentFaults.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/detail/SceneFile.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
namespace
{
// Created on first use, so registering from another file's static initialiser works. The
// transparent comparator lets a string_view be looked up without making a string.
std::map<std::string, SceneBuilder, std::less<>>& Builders()
{
    static std::map<std::string, SceneBuilder, std::less<>> builders;
    return builders;
}

std::string SceneFileName(std::string_view name)
{
    return "scenes/" + std::string(name) + ".scene";
}

// Handles count up and ResetScenes does not restart them, so an old Scene value finds no record
// instead of matching a newer scene.
std::unique_ptr<SceneRecord> NewRecord(std::string name)
{
    auto record = std::make_unique<SceneRecord>();
    record->handle = WorldAccess::State().nextSceneHandle++;
    record->name = std::move(name);
    return record;
}

struct LoadedListeners
{
    std::vector<std::pair<int, SceneManager::SceneLoadedListener>> entries;
    int nextId = 1;
};

LoadedListeners& Listeners()
{
    static LoadedListeners listeners;
    return listeners;
}

void NotifyLoaded(Scene scene, LoadSceneMode mode)
{
    // A listener may add or remove listeners; call a snapshot.
    const auto entries = Listeners().entries;
    // Because of the snapshot, a listener removed during this round is still called in it, and one
    // added waits for the next load.
    for (const auto& entry : entries)
    {
        entry.second(scene, mode);
    }
}

// An operation that is already complete when the caller gets it, for requests refused without
// being queued.
AsyncOperationPtr Finished(bool succeeded)
{
    auto op = std::make_shared<AsyncOperation>();
    op->Complete(succeeded);
    return op;
}

// Runs `fill` with the record as the target for new objects, then wakes what it made. While
// `building` is set, isLoaded() is false and SetActiveScene refuses the scene. The previous target
// is saved and put back, so builds can nest.
void BuildInto(SceneRecord& record, const std::function<void()>& fill)
{
    WorldState& w = WorldAccess::State();
    record.building = true;
    const int previous = w.buildingScene;
    w.buildingScene = record.handle;
    WorldAccess::Guard(nullptr, fill);
    w.buildingScene = previous;
    record.building = false;
    // Awake and OnEnable of the new objects, now that the builder has set their fields.
    std::vector<Handle<GameObject>> roots(record.roots.begin(), record.roots.end());
    // Awake code may create or destroy roots, so the loop runs over handles copied beforehand and
    // skips objects that are gone.
    for (auto& root : roots)
    {
        if (GameObject* go = root.get())
        {
            WorldAccess::Refresh(*go);
        }
    }
}
}  // namespace

// Scene values.

bool Scene::IsValid() const
{
    return handle_ > 0 && WorldAccess::FindScene(handle_) != nullptr;
}

bool Scene::isLoaded() const
{
    const SceneRecord* r = handle_ > 0 ? WorldAccess::FindScene(handle_) : nullptr;
    return r != nullptr && r->loaded && !r->building;
}

const std::string& Scene::name() const
{
    // Gives the reference something lasting to refer to when there is no record. A real name
    // belongs to its record and goes with it when the scene is unloaded.
    static const std::string empty;
    const SceneRecord* r = handle_ > 0 ? WorldAccess::FindScene(handle_) : nullptr;
    return r != nullptr ? r->name : empty;
}

std::size_t Scene::rootCount() const
{
    const SceneRecord* r = handle_ > 0 ? WorldAccess::FindScene(handle_) : nullptr;
    return r != nullptr ? r->roots.size() : 0;
}

void Scene::GetRootGameObjects(std::vector<GameObject*>& out) const
{
    if (const SceneRecord* r = handle_ > 0 ? WorldAccess::FindScene(handle_) : nullptr)
    {
        // Appends; whatever `out` already holds stays.
        out.insert(out.end(), r->roots.begin(), r->roots.end());
    }
}

bool Scene::isPausable() const
{
    const SceneRecord* r = handle_ > 0 ? WorldAccess::FindScene(handle_) : nullptr;
    return r != nullptr && r->pausable;
}

// Const because the flag sits in the record, not in this value: every copy with the same handle
// sees the change.
void Scene::SetPausable(bool pausable) const
{
    if (SceneRecord* r = handle_ > 0 ? WorldAccess::FindScene(handle_) : nullptr)
    {
        r->pausable = pausable;
    }
}

// Records.

SceneRecord* WorldAccess::FindScene(int handle)
{
    WorldState& w = State();
    if (handle == 0)
    {
        return nullptr;
    }
    if (w.templates && handle == w.templates->handle)
    {
        return w.templates.get();
    }
    if (w.persistent && handle == w.persistent->handle)
    {
        return w.persistent.get();
    }
    for (auto& s : w.scenes)
    {
        if (s->handle == handle)
        {
            return s.get();
        }
    }
    return nullptr;
}

// The scene being built comes first, then the active scene; with neither, objects go to the
// persistent scene.
int WorldAccess::TargetSceneForNewObjects()
{
    WorldState& w = State();
    if (w.buildingScene != 0)
    {
        return w.buildingScene;
    }
    if (FindScene(w.activeScene) != nullptr)
    {
        return w.activeScene;
    }
    return PersistentScene().handle;
}

// Created on first need and kept outside w.scenes, so single loads, sceneCount() and lookups by
// name pass it by.
SceneRecord& WorldAccess::PersistentScene()
{
    WorldState& w = State();
    if (!w.persistent)
    {
        w.persistent = NewRecord(std::string(SceneManager::kPersistentSceneName));
    }
    return *w.persistent;
}

// Uses a fixed handle instead of the running counter, and is marked not loaded.
SceneRecord& WorldAccess::TemplateScene()
{
    WorldState& w = State();
    if (!w.templates)
    {
        w.templates = std::make_unique<SceneRecord>();
        w.templates->handle = WorldState::kTemplateScene;
        w.templates->name = "templates";
        w.templates->loaded = false;
    }
    return *w.templates;
}

// Replaces all records and drops queued requests, then makes an empty start-up scene the active
// one, so there is a loaded scene again from the start.
void WorldAccess::ResetScenes()
{
    WorldState& w = State();
    w.scenes.clear();
    w.persistent.reset();
    w.templates.reset();
    TemplateScene();
    w.sceneRequests.clear();
    w.buildingScene = 0;
    auto startup = NewRecord(std::string(SceneManager::kStartupSceneName));
    w.activeScene = startup->handle;
    w.scenes.push_back(std::move(startup));
}

// Destroys the scene's objects and drops its record at once. It does not mind whether this is the
// last scene; a single load relies on that, and the refusal for plain unloads is made by
// ProcessSceneRequest.
void WorldAccess::UnloadNow(int handle)
{
    WorldState& w = State();
    SceneRecord* record = FindScene(handle);
    if (record == nullptr)
    {
        return;
    }
    // OnDestroy may create objects in the scene being unloaded; those go too.
    for (int round = 0; round < 8 && !record->roots.empty(); ++round)
    {
        // Copied anew each round, since destroying one root can remove or add others. The limit of
        // eight rounds stops an object that recreates itself in OnDestroy from looping for ever.
        std::vector<Handle<GameObject>> roots(record->roots.begin(), record->roots.end());
        for (auto& root : roots)
        {
            if (GameObject* go = root.get())
            {
                MarkDestroy(*go);
                DestroyNow(*go);
            }
        }
    }
    // Roots that outlast the rounds are detached, so they do not name a scene that no longer
    // exists; handle 0 finds no record.
    for (GameObject* left : record->roots)
    {
        left->sceneHandle_ = 0;
    }
    auto it = std::find_if(w.scenes.begin(), w.scenes.end(),
                           [&](const auto& s) { return s->handle == handle; });
    if (it != w.scenes.end())
    {
        // This frees the record, so `record` must not be used below; the handle still can be.
        w.scenes.erase(it);
    }
    // The oldest scene still loaded takes over, or none (0) if this was the last.
    if (w.activeScene == handle)
    {
        w.activeScene = w.scenes.empty() ? 0 : w.scenes.front()->handle;
    }
}

void WorldAccess::ProcessSceneRequest()
{
    WorldState& w = State();
    if (w.sceneRequests.empty())
    {
        return;
    }
    // Taken off the queue before it runs, so code called from here can queue further requests;
    // they wait for a later call.
    SceneRequest request = std::move(w.sceneRequests.front());
    w.sceneRequests.pop_front();

    if (!request.load)
    {
        // Checked again because the world may have changed since the request: if the same scene is
        // queued for unloading twice, the first request succeeds and the second ends here.
        const bool known =
            std::any_of(w.scenes.begin(), w.scenes.end(),
                        [&](const auto& s) { return s->handle == request.unloadHandle; });
        if (!known)
        {
            Console::Write(LogLevel::Error, "[ERROR]Scene to unload is invalid");
            request.operation->Complete(false);
            return;
        }
        // The count matters now, not when the request was made. With two scenes loaded and both
        // queued for unloading, the first goes and the second is refused.
        if (w.scenes.size() == 1)
        {
            Console::Write(LogLevel::Warning, "Unloading the last loaded scene is not supported");
            request.operation->Complete(false);
            return;
        }
        UnloadNow(request.unloadHandle);
        request.operation->Complete(true);
        return;
    }

    // The content is found and parsed before anything is unloaded, so a missing or malformed file
    // leaves the current scenes as they were.
    SceneBuilder builder;
    std::vector<SceneFileNode> nodes;
    std::string file;
    if (auto it = Builders().find(request.name); it != Builders().end())
    {
        // A copy, so the builder stays alive even if it unregisters or replaces itself while
        // running.
        builder = it->second;
    }
    else
    {
        std::optional<std::string> text = Resources::LoadText(SceneFileName(request.name));
        // Stands if there is no text to parse; ParseSceneFile overwrites it when it fails.
        std::string error = "the scene file is missing";
        std::optional<std::vector<SceneFileNode>> parsed;
        if (text)
        {
            parsed = ParseSceneFile(*text, error);
        }
        if (!parsed)
        {
            ContentFaults::Report(SceneFileName(request.name), error);
            request.operation->Complete(false);
            return;
        }
        nodes = std::move(*parsed);
        file = SceneFileName(request.name);
    }

    if (request.mode == LoadSceneMode::Single)
    {
        // UnloadNow erases from w.scenes, so the loop needs its own list of handles.
        std::vector<int> handles;
        for (const auto& s : w.scenes)
        {
            handles.push_back(s->handle);
        }
        for (int handle : handles)
        {
            UnloadNow(handle);
        }
    }
    w.scenes.push_back(NewRecord(request.name));
    SceneRecord& record = *w.scenes.back();
    const int handle = record.handle;
    // An additive load leaves the active scene alone unless there is none.
    if (request.mode == LoadSceneMode::Single || FindScene(w.activeScene) == nullptr)
    {
        w.activeScene = handle;
    }
    if (builder)
    {
        BuildInto(record, [&] { builder(Scene(handle)); });
    }
    else
    {
        // `nodes` and `file` live until this function returns, as the build only refers to them.
        // Faults met while building are reported but do not make the load fail.
        BuildInto(record, [&] { BuildSceneFile(nodes, file); });
    }
    // Listeners run before the operation completes, so whoever waits for it finds their work done.
    NotifyLoaded(Scene(handle), request.mode);
    request.operation->Complete(true);
}

// The manager.

int SceneManager::AddSceneLoaded(SceneLoadedListener listener)
{
    LoadedListeners& l = Listeners();
    l.entries.emplace_back(l.nextId, std::move(listener));
    return l.nextId++;
}

void SceneManager::RemoveSceneLoaded(int id)
{
    std::erase_if(Listeners().entries, [id](const auto& e) { return e.first == id; });
}

// The builder is looked up when a request runs, so a change here also affects loads already queued
// under that name.
void SceneManager::Register(std::string name, SceneBuilder builder)
{
    Builders()[std::move(name)] = std::move(builder);
}

void SceneManager::Unregister(std::string_view name)
{
    if (auto it = Builders().find(name); it != Builders().end())
    {
        Builders().erase(it);
    }
}

bool SceneManager::CanLoad(std::string_view name)
{
    if (Builders().find(name) != Builders().end())
    {
        return true;
    }
    // A file scene must sit directly in the scenes folder, hence no slash. Registered names are
    // accepted above and need not meet this.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        !Resources::IsSafeName(SceneFileName(name)))
    {
        return false;
    }
    std::error_code ec;
    // The error_code overload makes a file system error read as "no such scene" instead of
    // throwing.
    return std::filesystem::is_regular_file(AssetsFolder() / SceneFileName(name), ec);
}

AsyncOperationPtr SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode)
{
    // Only existence is checked here; a file with bad content fails later, when the request is
    // processed.
    if (!CanLoad(name))
    {
        Console::Write(LogLevel::Error,
                       "[ERROR]Scene '" + std::string(name) +
                           "' couldn't be loaded because it is neither registered nor a scene "
                           "file");
        return Finished(false);
    }
    SceneRequest request;
    request.name = std::string(name);
    request.mode = mode;
    request.operation = std::make_shared<AsyncOperation>();
    // Taken before the request is moved into the queue; the caller and the queue then share one
    // operation.
    AsyncOperationPtr op = request.operation;
    WorldAccess::State().sceneRequests.push_back(std::move(request));
    return op;
}

AsyncOperationPtr SceneManager::UnloadSceneAsync(std::string_view name)
{
    // An unknown name gives an invalid Scene, which the other overload logs and refuses.
    return UnloadSceneAsync(GetSceneByName(name));
}

AsyncOperationPtr SceneManager::UnloadSceneAsync(Scene scene)
{
    if (!scene.IsValid() || scene.handle() == WorldAccess::PersistentScene().handle)
    {
        Console::Write(LogLevel::Error, "[ERROR]Scene to unload is invalid");
        return Finished(false);
    }
    SceneRequest request;
    request.load = false;
    request.unloadHandle = scene.handle();
    request.operation = std::make_shared<AsyncOperation>();
    AsyncOperationPtr op = request.operation;
    WorldAccess::State().sceneRequests.push_back(std::move(request));
    return op;
}

Scene SceneManager::GetActiveScene()
{
    const int handle = WorldAccess::State().activeScene;
    return WorldAccess::FindScene(handle) != nullptr ? WorldAccess::MakeScene(handle) : Scene();
}

bool SceneManager::SetActiveScene(Scene scene)
{
    WorldState& w = WorldAccess::State();
    // Only w.scenes is searched, so the persistent and template scenes cannot become active, nor
    // can one still being built.
    const bool loaded =
        std::any_of(w.scenes.begin(), w.scenes.end(),
                    [&](const auto& s) { return s->handle == scene.handle() && !s->building; });
    if (!loaded)
    {
        return false;
    }
    w.activeScene = scene.handle();
    return true;
}

// Names need not be unique, as a scene can be loaded additively twice; the earliest loaded one is
// returned.
Scene SceneManager::GetSceneByName(std::string_view name)
{
    for (const auto& s : WorldAccess::State().scenes)
    {
        if (s->name == name)
        {
            return WorldAccess::MakeScene(s->handle);
        }
    }
    return Scene();
}

std::size_t SceneManager::sceneCount()
{
    return WorldAccess::State().scenes.size();
}

Scene SceneManager::GetSceneAt(std::size_t index)
{
    const auto& scenes = WorldAccess::State().scenes;
    return index < scenes.size() ? WorldAccess::MakeScene(scenes[index]->handle) : Scene();
}

}  // namespace Engine
