/*
 * Loads and unloads the game's scenes in coroutines, on one loader object that survives scene
 * changes. A level load fades the sound out, loads the requested scenes one after another, bakes
 * navigation where a scene has walkable sources, then hides the loading bar and reports the time
 * taken. The splash scene stays up after that until ClearLoadingSplash hides it and brings the
 * sound back.
 */
#include "game/GameSceneLoader.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "game/GameFlowServices.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/nav/NavAgents.h"
#include "platform/render/Camera.h"

namespace
{
constexpr float kFadeOutSeconds = 0.1f;
constexpr float kFadeInSeconds = 2.0f;

void EnsureTemplate()
{
    // Registers the template just once, so Instance can call this whenever it has to build a new
    // loader.
    if (Engine::Resources::Load(GameSceneLoader::kTemplateName) == nullptr)
    {
        Engine::Resources::RegisterTemplate(std::string(GameSceneLoader::kTemplateName),
                                            [](Engine::GameObject& t)
                                            { t.AddComponent<GameSceneLoader>(); });
    }
}
}  // namespace

GameSceneLoader* GameSceneLoader::Instance()
{
    if (GameSceneLoader* existing = instance_.get())
    {
        return existing;
    }
    EnsureTemplate();
    Engine::GameObject* object = Engine::Instantiate(Engine::Resources::Load(kTemplateName));
    GameSceneLoader* loader = object != nullptr ? object->GetComponent<GameSceneLoader>() : nullptr;
    if (loader == nullptr)
    {
        Kv4::Debug::LogError("The GameSceneLoader template has no loader");
        Engine::Destroy(object);
        return nullptr;
    }
    object->SetName(std::string(kObjectName));
    // A scene loaded in Single mode replaces the ones before it. Without this line the loader
    // would be destroyed by its own load, together with the routine running on it.
    Engine::DontDestroyOnLoad(object);
    instance_ = loader;
    return loader;
}

std::string GameSceneLoader::loadedLevelName()
{
    return instance_ ? instance_->thisLevel : std::string();
}

std::vector<SceneDesc> GameSceneLoader::LevelScenes(std::string mapScene)
{
    // The order matters: the first scene is loaded in Single mode and clears away the old ones, so
    // the splash is up while the rest are added. The map comes last.
    return {{std::string(kSplashScene), SceneType::Splash},
            {std::string(kHudScene), SceneType::HUD},
            {std::string(kGameUiScene), SceneType::HUD},
            {std::move(mapScene), SceneType::Main}};
}

void GameSceneLoader::OnDestroy()
{
    // Only the registered loader clears the pointer; the destruction of another copy leaves it
    // alone.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
}

void GameSceneLoader::StartStopwatch()
{
    // Loads and unloads share this one start time, so the measured seconds are meaningful only
    // while a single operation runs.
    stopwatchStart_ = Engine::Time::realtimeSinceStartupAsDouble();
}

void GameSceneLoader::StopStopwatch()
{
    lastLoadSeconds_ = Engine::Time::realtimeSinceStartupAsDouble() - stopwatchStart_;
}

Engine::RoutineHandle GameSceneLoader::LoadAdditiveScenes(std::vector<SceneDesc> requested)
{
    return StartRoutine(DoLoadAdditiveScenes(std::move(requested)));
}

Engine::Routine GameSceneLoader::DoLoadAdditiveScenes(std::vector<SceneDesc> requested)
{
    GameFlow::Services::SetSfxFade(0.0f, kFadeOutSeconds);
    GameFlow::Services::SetMusicFade(0.0f, kFadeOutSeconds);
    StartStopwatch();

    // The first scene of type Main wins. The pointer leads into the routine's own copy of the
    // list, which lives as long as the routine does.
    const SceneDesc* main = nullptr;
    for (const SceneDesc& d : requested)
    {
        if (d.type == SceneType::Main)
        {
            main = &d;
            break;
        }
    }
    if (main == nullptr)
    {
        Kv4::Debug::LogError("Could not locate main scene in load request");
        co_return;
    }
    // While the load runs, nextLevel holds the map's name and thisLevel is empty, so
    // loadedLevelName() returns an empty string. The two change over once the map itself has
    // loaded.
    nextLevel = main->name;
    thisLevel.clear();

    for (std::size_t i = 0; i < requested.size(); ++i)
    {
        const SceneDesc desc = requested[i];
        const Engine::LoadSceneMode mode =
            i == 0 ? Engine::LoadSceneMode::Single : Engine::LoadSceneMode::Additive;
        co_await Engine::SceneManager::LoadSceneAsync(desc.name, mode);
        const Engine::Scene scene = Engine::SceneManager::GetSceneByName(desc.name);
        // Done after the wait, since the scene's objects can be searched only once it has loaded.
        BakeNavigation(scene, mode);
        switch (desc.type)
        {
            case SceneType::Splash:
                splash = scene;
                break;
            case SceneType::Main:
                // The level stands still under the pause panel; the HUD and the in-run
                // screens, scenes of their own, go on.
                scene.SetPausable(true);
                Engine::SceneManager::SetActiveScene(scene);
                nextLevel.clear();
                thisLevel = desc.name;
                break;
            case SceneType::HUD:
                break;
        }
    }

    StopStopwatch();
    if (GameFlow::Services::loadingBar != nullptr)
    {
        GameFlow::Services::loadingBar->HideLevelLoading();
    }
    if (GameFlow::Services::analytics != nullptr)
    {
        GameFlow::Services::analytics->ReportLevelLoaded(thisLevel,
                                                         static_cast<float>(lastLoadSeconds_));
    }
}

Engine::RoutineHandle GameSceneLoader::LoadSingleLevel(std::string name, Engine::LoadSceneMode mode)
{
    return StartRoutine(DoLoadSingleLevel(std::move(name), mode));
}

// A plain load without sound fades, loading bar or report. The name is taken by value because it
// is needed again after the wait, when the caller's string may be gone.
Engine::Routine GameSceneLoader::DoLoadSingleLevel(std::string name, Engine::LoadSceneMode mode)
{
    StartStopwatch();
    co_await Engine::SceneManager::LoadSceneAsync(name, mode);
    BakeNavigation(Engine::SceneManager::GetSceneByName(name), mode);
    StopStopwatch();
    thisLevel = name;
}

Nav::BuildSettings GameSceneLoader::LevelNavSettings()
{
    // The sizes are whole numbers of cells: the radius is 0.25 / 0.25 = 1 cell, the height 1.8 /
    // 0.2 = 9 and the climb 0.4 / 0.2 = 2. Changing a cell size alone would upset that and round
    // the agent differently.
    Nav::BuildSettings settings;
    settings.agentRadius = 0.25f;
    settings.agentHeight = 1.8f;
    settings.maxClimb = 0.4f;
    settings.cellSize = 0.25f;
    settings.cellHeight = 0.2f;
    return settings;
}

void GameSceneLoader::BakeNavigation(const Engine::Scene& scene, Engine::LoadSceneMode mode)
{
    std::vector<Engine::GameObject*> roots;
    if (scene.IsValid())
    {
        scene.GetRootGameObjects(roots);
    }
    // An invalid scene leaves the list empty, so it counts as not walkable.
    const bool walkable =
        std::any_of(roots.begin(), roots.end(),
                    [](const Engine::GameObject* root)
                    { return root->GetComponentInChildren<Nav::NavMeshSource>(true) != nullptr; });
    if (!walkable)
    {
        // A Single load has removed the scenes the old mesh was made from, so the mesh goes too. A
        // scene added beside others, such as the HUD, must leave their mesh in place.
        if (mode == Engine::LoadSceneMode::Single)
        {
            Nav::NavMesh::Clear();
        }
        return;
    }
    // The map's sources are baked together with those of any scene still loaded beside it.
    if (!Nav::NavMesh::BakeScene(LevelNavSettings()))
    {
        Kv4::Debug::LogErrorf("The navigation mesh of {0} could not be baked", scene.name());
    }
}

Engine::RoutineHandle GameSceneLoader::UnloadSingleLevel(std::string name)
{
    return StartRoutine(DoUnloadSingleLevel(std::move(name)));
}

Engine::Routine GameSceneLoader::DoUnloadSingleLevel(std::string name)
{
    StartStopwatch();
    co_await Engine::SceneManager::UnloadSceneAsync(name);
    StopStopwatch();
}

void GameSceneLoader::ClearLoadingSplash()
{
    if (splash.IsValid())
    {
        std::vector<Engine::GameObject*> roots;
        splash.GetRootGameObjects(roots);
        for (Engine::GameObject* root : roots)
        {
            // The splash objects are only switched off, not unloaded. Resetting the scene value
            // below makes a later call skip this part.
            root->SetActive(false);
        }
        splash = Engine::Scene();
    }
    // The level load faded both channels to 0. One that the player has switched off is not raised
    // again and stays silent.
    if (GameFlow::Services::SoundEnabled())
    {
        GameFlow::Services::SetSfxFade(1.0f, kFadeInSeconds);
    }
    if (GameFlow::Services::MusicEnabled())
    {
        GameFlow::Services::SetMusicFade(1.0f, kFadeInSeconds);
    }
}

void ExitRoundCam::Awake()
{
    ExitCam = GetComponent<Render::Camera>();
    if (ExitCam != nullptr)
    {
        // The camera starts switched off so that it does not draw during play. This happens in
        // Awake, before Start looks for duplicates, so a surplus camera is switched off as well.
        ExitCam->SetEnabled(false);
    }
}

void ExitRoundCam::Start()
{
    // The first one to start stays registered; later ones log a warning and remain unregistered.
    // OnDestroy therefore compares pointers before it clears the instance.
    if (instance_)
    {
        Kv4::Debug::LogWarning("Multiple ExitRoundCams are not supported");
        return;
    }
    instance_ = this;
}

void ExitRoundCam::OnDestroy()
{
    if (instance_.get() == this)
    {
        instance_.Reset();
    }
}
