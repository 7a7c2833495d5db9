#pragma once
// The offer, after a pick on the tool choice, to take the tool one level higher at once: for a
// rewarded advert, free to a player without adverts, or for the chapter's cash price of that
// level. The tool shows as its model on the level's presentation stage, or as its icon.
// Declining may show an interstitial first. The answer is (tool, upgraded, paid with cash).

#include <functional>
#include <string>

#include "data/ToolDefs.h"
#include "hud/InRunScreens.h"

namespace UI
{
class Image;
class Button;
}  // namespace UI

namespace FE
{
class EndlessUpgradeButton;

class EndlessEndOfWaveUpgradeScreen final : public InRunWidget
{
public:
    static constexpr std::string_view kAdvertPlacement = "RV_ToolUpgrade";
    static constexpr std::string_view kInterstitialPlacement = "IS_NoUpgrade";
    static constexpr int kSoundPriority = 128;
    using Answer = std::function<void(Constants::ToolDefPtr tool, bool upgraded, bool viaCash)>;

    Engine::Handle<EndlessUpgradeButton> upgradedToolButton;
    Engine::Handle<Engine::GameObject> upgradeInfo, upgradeOptions, upgradedInfo, contiueInfo,
        tapAnywhere, toolIconSetup, withAds, withoutAds;
    Engine::Handle<UI::Text> upgradeInfoText, title, upgradeCost;
    Engine::Handle<UI::Image> toolIcon;
    Engine::Handle<UI::Button> upgradeCashButton;
    // The clip played as the upgrade lands.
    std::string upgradeSound;

    void Show(Constants::ToolDefPtr standardTool, Answer cb);
    // The cash price of reaching level index `level`.
    static std::int32_t GetCost(int level);
    void OnAccept();
    void OnAcceptAdFree();
    void OnAcceptViaCash();
    void OnDecline();
    void OnUpgraded();
    void ExitWithNoUpgrade(bool adShown);
    void ShowUpgrade();
    void Hide();
    bool viaCash() const { return _viaCash; }

    // Scene keys: the handles (child paths), upgradeSound (a clip name) and the buttons
    // acceptButton, acceptAdFreeButton, declineButton, continueButton (the cash
    // button and the tap area accept and go on too).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void ShowToolLook(const Constants::ToolDef& tool);
    void ShowUpgraded();

    Answer _callback;
    Constants::ToolDefPtr _selectedTool;
    Constants::ToolDefPtr _upgradedTool;
    bool _viaCash = false;
};
}  // namespace FE
