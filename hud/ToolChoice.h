#pragma once
// The tool choice after a wave: the server deals a hand of tools, each card spins like a slot
// machine before it can be picked, the hand can be respun for cash or an advert while the
// server allows it, a pick may be offered one level higher, and the pick is confirmed to the
// server and reported to the controller. The card also shows the wheel's tool prize and the
// upgrade offer's tool.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/ToolDefs.h"
#include "hud/InRunProfile.h"
#include "hud/InRunScreens.h"
#include "platform/tween/Tweens.h"

namespace UI
{
class Image;
class Button;
}  // namespace UI
class ParticleTrigger;

namespace FE
{
class EndlessEndOfWaveUpgradeScreen;

// The slot-machine spin over a card: random icons, titles and descriptions run under a fading
// cover for a random time, then the card fades in.
class ToolButtonSpinner final : public InRunWidget
{
public:
    Engine::Handle<UI::Image> mainIcon;
    Engine::Handle<UI::Text> title, desc;
    Engine::Handle<UI::CanvasGroup> spinnerFader, cardFader, cardGroupFader;
    Engine::Handle<ParticleTrigger> endVFX;
    std::vector<std::string> randomTitles, randomDescs, randomIcons;
    float spinTimeMin = 1;
    float spinTimeMax = 2;
    float fadeTime = 0.3f;
    float fadeDelay = 0.5f;

    void Reset();
    void DoSpin(std::function<void()> onComplete);
    bool spinning() const { return _seq.IsActive(); }

    // Scene keys: the handles (child paths), randomTitles, randomDescs, randomIcons (';'
    // lists), spinTimeMin, spinTimeMax.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDisable() override { _seq.Kill(); }

private:
    void ShowRandom();

    Tween::Handle _seq;
};

// A tool card: its title, description, level and icon, and on the tool screen the spin before
// it can be pressed.
class EndlessUpgradeButton final : public InRunWidget
{
public:
    using Picked = std::function<void(Constants::ToolDefPtr tool, int index)>;

    Engine::Handle<UI::Button> button;
    Engine::Handle<UI::Text> title, description, description_wide, levelDesc;
    Engine::Handle<UI::Image> icon;
    Engine::Handle<ParticleTrigger> vfxPackage;
    Engine::Handle<Engine::GameObject> toolScreenButton;
    Engine::Handle<ToolButtonSpinner> buttonSpinner;
    std::vector<UI::Color> levelColours;
    bool isToolScreen = false;

    void SetTool(Constants::ToolDefPtr tool, int index, Picked callback);
    void OnButtonClick();
    void UpgradeCelebration();
    const Constants::ToolDefPtr& tool() const { return _tool; }
    int index() const { return _index; }

    // Scene keys: the handles (child paths), isToolScreen, levelColours (';' list of
    // "r,g,b,a" in 0..1).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    int _index = -1;
    Constants::ToolDefPtr _tool;
    Picked _callback;
};

class EndlessEndOfWaveScreen final : public InRunWidget, public InRunToolChoice
{
public:
    static constexpr std::string_view kRespinPlacement = "RV_ToolReset";

    Engine::Handle<Engine::GameObject> upgradeButtonHolder, upgradeButtonPrefab;
    Engine::Handle<Engine::GameObject> loadingGroup, selectionGroup, errorGroup, respinButtonsGroup,
        cheatButton, withAds, withoutAds;
    Engine::Handle<Engine::GameObject> respinViaAdButton;
    Engine::Handle<UI::Text> respinCost;
    Engine::Handle<UI::Button> respinCashButton;
    // The controller's upgrade offer when the scene names none.
    Engine::Handle<EndlessEndOfWaveUpgradeScreen> upgradeScreen;

    void Show(std::function<void(Constants::ToolDefPtr)> onToolSelected) override;
    void OnRespinCashButtonPressed();
    void OnRespinGoldButtonPressed();
    void OnRespinAdFreeButtonPressed();
    void OnRespinWatchAdButtonPressed();
    void OnErrorContinuePress();
    void OnToolSelected(Constants::ToolDefPtr tool, int choiceIdx);
    // The cards of the hand shown, in order.
    std::vector<EndlessUpgradeButton*> cards() const;

    // Scene keys: the fields above (child paths) and the buttons respinAdFreeButton,
    // respinGoldButton, errorContinueButton.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    InRunProfile::ToolsDone HandReply();
    void OnHand(const std::string& error, const std::vector<InRunProfile::Tool>& tools);
    void BeginRespin();
    void Report(Constants::ToolDefPtr tool);
    void Confirm(Constants::ToolDefPtr tool, int choiceIdx, bool upgraded, bool viaCash,
                 bool offered);

    std::function<void(Constants::ToolDefPtr)> _onToolSelected;
    bool _didRespin = false;
};
}  // namespace FE
