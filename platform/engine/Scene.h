#pragma once
// Scenes: named sets of top-level objects. A scene is built by a registered builder function
// or read from a scene file assets/scenes/<name>.scene. Loads and unloads are asynchronous:
// each request completes on a later frame, in request order, one per frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/AsyncOperation.h"

namespace Engine
{
class GameObject;

// A value that names a loaded (or once loaded) scene; invalid by default.
class Scene
{
public:
    Scene() = default;

    bool IsValid() const;
    bool isLoaded() const;
    // Empty for an invalid scene.
    const std::string& name() const;
    int handle() const { return handle_; }
    std::size_t rootCount() const;
    void GetRootGameObjects(std::vector<GameObject*>& out) const;
    // The objects of a pausable scene get no per-frame step (Update, LateUpdate) while the game
    // clock is stopped (time scale 0): the world stands still as it stood, while the scenes
    // over it (menus, panels) go on taking input. Not pausable by default.
    bool isPausable() const;
    void SetPausable(bool pausable) const;

    bool operator==(const Scene&) const = default;

private:
    friend struct WorldAccess;
    explicit Scene(int handle) : handle_(handle) {}
    int handle_ = 0;
};

enum class LoadSceneMode : std::uint8_t
{
    Single,    // unloads every loaded scene first; persistent objects stay
    Additive,  // adds to the loaded scenes
};

// Fills a scene being built. Objects it creates go to that scene; their Awake and OnEnable run
// after it returns, so the builder can set fields first.
using SceneBuilder = std::function<void(Scene scene)>;

class SceneManager
{
public:
    // The scene loaded at start-up and after a world reset.
    static constexpr std::string_view kStartupSceneName = "Untitled";
    // Where persistent objects live.
    static constexpr std::string_view kPersistentSceneName = "DontDestroyOnLoad";

    // A builder for `name`; replaces an earlier one. Builders take precedence over files.
    static void Register(std::string name, SceneBuilder builder);
    static void Unregister(std::string_view name);
    // Whether a builder or a scene file exists for `name`.
    static bool CanLoad(std::string_view name);

    // Requests a load; it completes on a later frame. The loaded scene becomes active when
    // loaded in single mode. An unknown or malformed scene completes unsucceeded, logged.
    static AsyncOperationPtr LoadSceneAsync(std::string_view name,
                                            LoadSceneMode mode = LoadSceneMode::Single);
    static void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single)
    {
        LoadSceneAsync(name, mode);
    }
    // Destroys the scene's objects on a later frame. The last loaded scene cannot be
    // unloaded (refused, logged).
    static AsyncOperationPtr UnloadSceneAsync(std::string_view name);
    static AsyncOperationPtr UnloadSceneAsync(Scene scene);

    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    static Scene GetSceneByName(std::string_view name);
    // Loaded scenes, in load order (the persistent scene not included).
    static std::size_t sceneCount();
    static Scene GetSceneAt(std::size_t index);

    // Called after each completed load, once the new scene's objects are awake and enabled.
    // Listeners stay until removed; the returned id removes one.
    using SceneLoadedListener = std::function<void(Scene scene, LoadSceneMode mode)>;
    static int AddSceneLoaded(SceneLoadedListener listener);
    static void RemoveSceneLoaded(int id);
};

}  // namespace Engine
