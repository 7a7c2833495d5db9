#pragma once
// What the game states, the sniper and the level's actors call of the HUD and of the in-run
// interface, which are built on top of this folder. The HUD and the in-run controller install
// themselves while their scenes are loaded; while one is missing its calls are passed over.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "data/RunHooks.h"
#include "game/GameStateManager.h"
#include "platform/engine/Routine.h"

namespace Constants
{
class ToolDef;
}

namespace GameFlow
{
// The level's heads-up display.
class LevelHud : public Constants::RunSource<LevelHud>
{
public:
    virtual ~LevelHud() = default;
    virtual void SetupStart() = 0;
    virtual void WaveStart() = 0;
    virtual void PlayStart() = 0;
    virtual void PlayUpdate(float deltaTime) = 0;
    virtual void PlayEnd() = 0;
    // The reticle centre as a viewport point of the HUD camera: the sniper aims through it.
    virtual glm::vec3 getReticleCenter() const = 0;
    virtual void SetAutoAimMeter(float pct) = 0;
    virtual void ShowThermal(bool show) = 0;
    virtual void Show16BitRender(bool show) = 0;
    virtual void Show8BitRender(bool show) = 0;
    virtual void Shake(float amplitude, float time) = 0;
    // Every gadget button and empty-slot marker hidden (the tutorial's scripted air strike).
    virtual void HideGadgetButtons() = 0;
    // The disco's cue and the level's party lights, when it has them.
    virtual void ShowDisco() = 0;
    virtual void HideDisco() = 0;
    // `type` is the HUD's callout type (ConsecutiveHeadshots 0 ... ZombiesBoogieingKilled 5).
    virtual void CheckCallout(int type, int currentValue, const std::vector<int>& thresholds,
                              bool ascending) = 0;
};

// The level's in-run interface: the panels and screens the game states open.
class LevelUi : public Constants::RunSource<LevelUi>
{
public:
    virtual ~LevelUi() = default;
    virtual void SetupStart() = 0;
    virtual void ShowProtect(bool show) = 0;
    virtual Engine::RoutineHandle ShowWaveClear() = 0;
    virtual Engine::RoutineHandle ShowStageClear() = 0;
    virtual Engine::RoutineHandle ShowChapterClear() = 0;
    virtual Engine::RoutineHandle ShowGameOver() = 0;
    virtual Engine::RoutineHandle ShowStoryScreen(std::string comic) = 0;
    virtual Engine::RoutineHandle ShowToolSelection() = 0;
    // `wheelDef` is the profile's wheel definition, handed on untouched.
    virtual Engine::RoutineHandle ShowWheel(std::any wheelDef, int selected) = 0;
    virtual void ShowEndOfStageScreen(std::function<void()> callback) = 0;
    virtual void ShowNextStageReady() = 0;
    virtual Engine::RoutineHandle ShowEndlessRestart(
        std::function<void(GameStateManager::RestartMode)> onModeSelected) = 0;
    virtual void ShowChapterSummaryScreen(std::function<void()> callback) = 0;
    virtual Engine::RoutineHandle TryShowInterstitial(std::string placementID,
                                                      std::function<void(bool)> callback) = 0;
    virtual void StartCheckLoseConnection() = 0;
    virtual void StopCheckLoseConnection() = 0;
};

}  // namespace GameFlow
