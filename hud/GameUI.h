#pragma once
// The in-run interface of a level (scene "gameUI"): the one place through which the game
// states open the protect banner, the epilogue panels, the story comic, the wheel of fortune,
// the tool choice, the continue offer and the result screens. It owns the in-run modal with
// its queue, the busy modal, the interstitial attempt between waves and the lost-connection
// check, and applies the tools the tool choice and the wheel hand back to the chapter run.

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/InRunServices.h"
#include "hud/InRunParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Constants
{
class ToolDef;
}

namespace FE
{
class GameUI final : public Engine::Component, public GameFlow::LevelUi
{
public:
    static constexpr std::string_view kLostConnectionContext = "LostConnection";
    static constexpr std::string_view kLostConnectionText = "CONNECTION_LOST";
    static constexpr float kLostConnectionDelay = 4.0f;

    GameUI() = default;
    GameUI(const GameUI& other);

    // The live controller; null without one.
    static GameUI* instance() { return instance_.get(); }

    // Scene references: child object paths under these keys (see the .cpp's key list).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    void SetupStart() override;
    void SetLoadingOverlay(bool enabled);
    void ShowProtect(bool show) override;
    Engine::RoutineHandle ShowWaveClear() override;
    Engine::RoutineHandle ShowStageClear() override;
    Engine::RoutineHandle ShowChapterClear() override;
    // The game-over epilogue of the current game mode.
    Engine::RoutineHandle ShowGameOver() override;
    void HideGameOver();
    Engine::RoutineHandle ShowStoryScreen(std::string comic) override;
    Engine::RoutineHandle ShowToolSelection() override;
    Engine::RoutineHandle ShowWheel(std::any wheelDef, int selected) override;
    // Applies a won or chosen tool to the run: at once when it is discarded on use, else only
    // when the run accepts it (it does not already hold it at that level or higher).
    static void ApplyTool(std::shared_ptr<const Constants::ToolDef> tool);
    void ShowEndOfWaveScreen(std::function<void()> callback);
    void ShowEndOfStageScreen(std::function<void()> callback) override;
    void ShowNextStageReady() override;
    Engine::RoutineHandle ShowEndlessRestart(
        std::function<void(GameStateManager::RestartMode)> onModeSelected) override;
    void ShowChapterSummaryScreen(std::function<void()> callback) override;

    // Shows the modal, or queues the request while the modal shows (a context waits once).
    void ShowModal(const std::string& context, const ModalParams& modalParams);
    void HideModal(const std::string& context);
    void ShowCommunicatingModal();
    void HideCommunicatingModal();
    void ShowModalShade();
    void HideModalShade();

    bool CanShowInterstitial(const std::string& placementID) const;
    // One attempt; `callback(true)` once an advert was asked for and has closed or failed,
    // `callback(false)` at once when none may show.
    Engine::RoutineHandle TryShowInterstitial(std::string placementID,
                                              std::function<void(bool)> callback) override;
    Engine::Routine TryShowInterstitialRoutine(std::string placementID,
                                               std::function<void(bool)> callback);

    void StartCheckLoseConnection() override;
    void StopCheckLoseConnection() override;
    bool checkingConnection() const { return _checkingConnection; }
    // The 4-second wait of a check (the tool choice and the continue offer start it too).
    Engine::Routine CheckLoseConnection();

    std::size_t queuedModals() const { return _generalModalQueue.size(); }
    bool IsQueued(std::string_view context) const;

    // The parts, by scene key.
    enum PartKey
    {
        OverlayLoading,
        ModalShadePart,
        GeneralModal,
        CommunicatingModal,
        EpilogueGameOver,
        EpilogueGameOverScavenger,
        EpilogueGameOverTurret,
        EpilogueWaveClear,
        EpilogueStageClear,
        EpilogueChapterClear,
        Intro,
        IntroReserved,
        ScreenWheel,
        ScreenTools,
        ToolsUpgradeScreen,
        CheatScreenTools,
        WaveCompleteScreen,
        ScreenRestart,
        ScreenEndOfStage,
        ScreenEndOfChapter,
        ScreenStory,
        kPartCount,
    };
    const ScenePart& part(PartKey key) const { return parts_[key]; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    template <class T>
    T* Get(PartKey key) const
    {
        return parts_[key].get<T>();
    }
    Engine::RoutineHandle ShowEpilogue(PartKey key);
    Engine::Routine ToolSelection();
    Engine::Routine Wheel(std::any wheelDef, int selected);
    Engine::Routine EndlessRestart(
        std::function<void(GameStateManager::RestartMode)> onModeSelected);

    static inline Engine::Handle<GameUI> instance_;
    std::array<ScenePart, kPartCount> parts_;
    // In arrival order; a context waits at most once.
    std::vector<std::pair<std::string, ModalParams>> _generalModalQueue;
    bool _checkingConnection = false;
};

}  // namespace FE
