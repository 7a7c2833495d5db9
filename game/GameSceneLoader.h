#pragma once
// Loads a level as a set of scenes (the loading splash first, replacing the menu, then the HUD
// scenes and the map added to it), swaps single scenes in and out, and hides the splash once
// the level is ready. A persistent single instance made from its template on first use.
// A map's navigation mesh comes with it: baked from the map's walkable ground and off-mesh
// links once per map load.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/nav/Nav.h"

enum class SceneType
{
    Splash = 0,
    Main = 1,
    HUD = 2,
};

struct SceneDesc
{
    SceneDesc(std::string n, SceneType t) : name(std::move(n)), type(t) {}
    std::string name;
    SceneType type;
};

class GameSceneLoader final : public Engine::Component
{
public:
    static constexpr std::string_view kTemplateName = "GameSceneLoader";
    static constexpr std::string_view kObjectName = "@@ GameSceneLoader";
    static constexpr std::string_view kMenuScene = "start";
    static constexpr std::string_view kSplashScene = "load_splash";
    static constexpr std::string_view kHudScene = "hud_sniper";
    static constexpr std::string_view kGameUiScene = "gameUI";

    // The loader, made from the built-in template "GameSceneLoader" on first use.
    static GameSceneLoader* Instance();
    static bool HasInstance() { return static_cast<bool>(instance_); }
    // The level scene loaded last; empty when there is no loader.
    static std::string loadedLevelName();
    // The scenes of a level on `mapScene`, in load order.
    static std::vector<SceneDesc> LevelScenes(std::string mapScene);
    // How a map's navigation mesh is baked: fine enough for the narrowest zombie.
    static Nav::BuildSettings LevelNavSettings();

    Engine::RoutineHandle LoadAdditiveScenes(std::vector<SceneDesc> requested);
    Engine::Routine DoLoadAdditiveScenes(std::vector<SceneDesc> requested);
    Engine::RoutineHandle LoadSingleLevel(std::string name, Engine::LoadSceneMode mode);
    Engine::Routine DoLoadSingleLevel(std::string name, Engine::LoadSceneMode mode);
    Engine::RoutineHandle UnloadSingleLevel(std::string name);
    Engine::Routine DoUnloadSingleLevel(std::string name);

    bool HasLoadingSplash() const { return splash.IsValid(); }
    // Hides the splash scene's objects (the scene stays loaded) and fades the enabled sounds in.
    void ClearLoadingSplash();

    std::string thisLevel;
    std::string nextLevel;
    Engine::Scene splash;
    // Seconds the last load took (the stopwatch).
    double lastLoadSeconds() const { return lastLoadSeconds_; }

protected:
    void OnDestroy() override;

private:
    void StartStopwatch();
    void StopStopwatch();
    // After each scene load: a map with walkable ground gets its navigation mesh baked; a
    // scene without any that replaced every other (the splash, the menu) drops the old mesh.
    static void BakeNavigation(const Engine::Scene& scene, Engine::LoadSceneMode mode);

    double stopwatchStart_ = 0;
    double lastLoadSeconds_ = 0;
    static inline Engine::Handle<GameSceneLoader> instance_;
};

namespace Render
{
class Camera;
}

// The level's exit camera, held switched off for whoever shows the round's exit; one per level.
class ExitRoundCam final : public Engine::Component
{
public:
    static ExitRoundCam* Instance() { return instance_.get(); }
    Render::Camera* ExitCam = nullptr;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    static inline Engine::Handle<ExitRoundCam> instance_;
};
