#pragma once
// The continue offer after a lost wave: one way to continue, chosen by the player's situation
// (free without adverts, else a rewarded advert when one is ready, else gold at the chapter's
// price), beside giving up. It answers the restart mode the lose state goes on with.

#include <functional>

#include "hud/InRunScreens.h"
#include "platform/engine/Routine.h"

namespace UI
{
class Button;
}

namespace FE
{
class EndlessRestartScreen final : public InRunWidget, public InRunRestart
{
public:
    static constexpr std::string_view kAdvertPlacement = "RV_ContinueWave";
    using Mode = GameStateManager::RestartMode;

    Engine::Handle<Engine::GameObject> buttonsGroup;
    Engine::Handle<UI::CanvasGroup> buttonsGroupFader;
    Engine::Handle<UI::Text> waveNumber, cashOptionAmount, goldOptionAmount;
    Engine::Handle<UI::Button> cashOption, goldOption, adOption, adFreeOption;

    void Show(std::function<void(Mode)> onModeSelected) override;
    void OnContinueWithAdFree();
    void OnContinueWithAd();
    void OnContinueWithGold();
    void OnContinueWithCash();
    void OnQuit();
    void ConfirmRestartChoice(Mode mode);
    static bool CanShowAd();

    // Scene keys: the handles (child paths) and the button quitButton.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    Engine::Routine SetupOptions();
    void Pay(bool withGold);

    std::function<void(Mode)> _onModeSelected;
};
}  // namespace FE
