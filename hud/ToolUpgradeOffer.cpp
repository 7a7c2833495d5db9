/*
 * Offers the tool just picked at one level higher and reports the outcome through the callback
 * given to Show. Show resets the state, finds the next level and fills in the offer. A watched
 * advert, the ad-free button or cash leads to ShowUpgraded, and a continue press then ends in
 * OnUpgraded; declining or an unfinished advert ends in ExitWithNoUpgrade. Both endings pass on
 * the tool, whether it was upgraded and whether cash was chosen, and hide the screen. Cash is only
 * checked and flagged here, not deducted.
 */
#include "hud/ToolUpgradeOffer.h"

#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "effects/AudioController.h"
#include "frontend/TextHelper.h"
#include "game/GameController.h"
#include "hud/GameUI.h"
#include "hud/InRunProfile.h"
#include "hud/ToolChoice.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace FE
{
namespace
{
// Every key that Awake looks up is listed here, including buttons that have no handle of their
// own. The spelling "contiueInfo" has to stay the same in both places.
constexpr std::string_view kKeys[] = {
    "upgradedToolButton", "upgradeInfo",       "upgradeOptions", "upgradedInfo",
    "contiueInfo",        "tapAnywhere",       "toolIconSetup",  "withAds",
    "withoutAds",         "upgradeInfoText",   "title",          "upgradeCost",
    "toolIcon",           "upgradeCashButton", "acceptButton",   "acceptAdFreeButton",
    "declineButton",      "continueButton"};

// Without a profile the player counts as one who sees adverts.
bool HasDisabledAds()
{
    const InRunProfile* profile = InRunProfile::Source();
    return profile != nullptr && profile->HasDisabledAds();
}

// Without a profile nothing can be paid, not even a price of 0. Cash equal to the price is enough.
bool CanPay(std::int64_t price)
{
    const InRunProfile* profile = InRunProfile::Source();
    return profile != nullptr && profile->cash() >= price;
}
}  // namespace

bool EndlessEndOfWaveUpgradeScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    // This is a clip name rather than a child path, so it is handled apart from the keys in the
    // list.
    if (key == "upgradeSound")
    {
        upgradeSound = std::string(value);
        return true;
    }
    return KeepPath(kKeys, key, value);
}

void EndlessEndOfWaveUpgradeScreen::Awake()
{
    Find("upgradedToolButton", upgradedToolButton);
    Find("upgradeInfo", upgradeInfo);
    Find("upgradeOptions", upgradeOptions);
    Find("upgradedInfo", upgradedInfo);
    Find("contiueInfo", contiueInfo);
    Find("tapAnywhere", tapAnywhere);
    Find("toolIconSetup", toolIconSetup);
    Find("withAds", withAds);
    Find("withoutAds", withoutAds);
    Find("upgradeInfoText", upgradeInfoText);
    Find("title", title);
    Find("upgradeCost", upgradeCost);
    Find("toolIcon", toolIcon);
    Find("upgradeCashButton", upgradeCashButton);
    const Engine::Handle<EndlessEndOfWaveUpgradeScreen> self(this);
    using Press = void (EndlessEndOfWaveUpgradeScreen::*)();
    // Both continueButton and tapAnywhere finish the upgraded view through OnUpgraded.
    const std::pair<std::string_view, Press> buttons[] = {
        {"acceptButton", &EndlessEndOfWaveUpgradeScreen::OnAccept},
        {"acceptAdFreeButton", &EndlessEndOfWaveUpgradeScreen::OnAcceptAdFree},
        {"upgradeCashButton", &EndlessEndOfWaveUpgradeScreen::OnAcceptViaCash},
        {"declineButton", &EndlessEndOfWaveUpgradeScreen::OnDecline},
        {"continueButton", &EndlessEndOfWaveUpgradeScreen::OnUpgraded},
        {"tapAnywhere", &EndlessEndOfWaveUpgradeScreen::OnUpgraded},
    };
    for (const auto& [key, press] : buttons)
    {
        Engine::Handle<Engine::GameObject> control;
        Find(key, control);
        // The lambda holds a handle instead of a raw pointer, so a press finds out whether the
        // screen still exists. The member pointer is copied in because the table is local to
        // Awake.
        InRunKit::Bind(control.get(),
                       [self, press = press]
                       {
                           if (EndlessEndOfWaveUpgradeScreen* screen = self.get())
                           {
                               (screen->*press)();
                           }
                       });
    }
}

// Takes the level being bought, with levels counted from 0. A picked tool of level 0 asks for
// level 1 and gets toolCashCostLv2; one of level 2 asks for 3 and gets toolCashCostLv4. Any other
// level, or no current chapter, gives 0.
std::int32_t EndlessEndOfWaveUpgradeScreen::GetCost(int level)
{
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    if (!chapter)
    {
        return 0;
    }
    switch (level)
    {
        case 1:
            return chapter->toolCashCostLv2;
        case 2:
            return chapter->toolCashCostLv3;
        case 3:
            return chapter->toolCashCostLv4;
        default:
            return 0;
    }
}

// Shows the tool in one of two ways: a tool with a prefab hides the icon setup and appears as a
// model through the level controller, and one without shows its icon.
void EndlessEndOfWaveUpgradeScreen::ShowToolLook(const Constants::ToolDef& tool)
{
    const bool model = !tool.prefab.empty();
    InRunKit::SetActive(toolIconSetup, !model);
    if (!model)
    {
        if (UI::Image* image = toolIcon.get())
        {
            image->SetSprite(UI::Sprite::Find(tool.iconName));
        }
    }
    else if (GameController* level = GameController::instance())
    {
        level->ShowTool(tool);
    }
}

void EndlessEndOfWaveUpgradeScreen::Show(Constants::ToolDefPtr standardTool, Answer cb)
{
    gameObject()->SetActive(true);
    const bool adFree = HasDisabledAds();
    InRunKit::SetActive(withoutAds, adFree);
    InRunKit::SetActive(withAds, !adFree);
    InRunKit::SetText(title, TextHelper::GetEndlessText("TOOL_AQUIRED"));
    // Cleared on each Show, so a cash choice from an earlier offer does not carry over to this
    // one.
    _viaCash = false;
    _callback = std::move(cb);
    _selectedTool = std::move(standardTool);
    // Reads _selectedTool because standardTool has just been moved from. A null result means there
    // is no higher level to give, and OnUpgraded then reports the picked tool.
    _upgradedTool = _selectedTool
                        ? Constants::FindToolById(_selectedTool->id, _selectedTool->level + 1)
                        : nullptr;
    if (_selectedTool)
    {
        ShowToolLook(*_selectedTool);
        InRunKit::SetText(upgradeInfoText, _selectedTool->upgradeText());
    }
    if (EndlessUpgradeButton* card = upgradedToolButton.get())
    {
        // The card is for display only here: it gets no callback and the index -1, which is no
        // position in a hand.
        card->SetTool(_selectedTool, -1, nullptr);
    }
    InRunKit::SetActive(upgradeInfo, true);
    InRunKit::SetActive(upgradeOptions, true);
    InRunKit::SetActive(upgradedInfo, false);
    InRunKit::SetActive(contiueInfo, false);
    InRunKit::SetActive(tapAnywhere, false);
    const std::int32_t price = GetCost(_selectedTool ? _selectedTool->level + 1 : 0);
    InRunKit::SetPrice(upgradeCost, price, CanPay(price));
    InRunKit::SetInteractable(upgradeCashButton, CanPay(price));
}

void EndlessEndOfWaveUpgradeScreen::ShowUpgraded()
{
    InRunKit::SetActive(upgradedInfo, true);
    InRunKit::SetActive(contiueInfo, true);
    InRunKit::SetActive(tapAnywhere, true);
    ShowUpgrade();
}

void EndlessEndOfWaveUpgradeScreen::OnAccept()
{
    // The offer is hidden before the advert starts, so its buttons are gone while the advert
    // plays.
    InRunKit::SetActive(upgradeInfo, false);
    InRunKit::SetActive(upgradeOptions, false);
    const Engine::Handle<EndlessEndOfWaveUpgradeScreen> self(this);
    // PlayRewarded is called only if an advert is available. A false from either call means that
    // none is playing.
    const bool playing = InRunKit::RewardedAvailable(kAdvertPlacement) &&
                         InRunKit::PlayRewarded(std::string(kAdvertPlacement),
                                                [self](bool watched)
                                                {
                                                    EndlessEndOfWaveUpgradeScreen* screen =
                                                        self.get();
                                                    if (screen == nullptr)
                                                    {
                                                        return;
                                                    }
                                                    if (watched)
                                                    {
                                                        screen->ShowUpgraded();
                                                    }
                                                    else
                                                    {
                                                        // An advert that started but was not watched ends
                                                        // the offer directly, without the interstitial that
                                                        // OnDecline may show.
                                                        screen->ExitWithNoUpgrade(false);
                                                    }
                                                });
    if (!playing)
    {
        OnDecline();
    }
}

void EndlessEndOfWaveUpgradeScreen::OnAcceptAdFree()
{
    InRunKit::SetActive(upgradeOptions, false);
    ShowUpgraded();
}

void EndlessEndOfWaveUpgradeScreen::OnAcceptViaCash()
{
    // The cash is checked again at the press, since the balance may have changed after Show set up
    // the button.
    if (!CanPay(GetCost(_selectedTool ? _selectedTool->level + 1 : 0)))
    {
        return;
    }
    // Only recorded here; OnUpgraded hands it to the callback once the player continues.
    _viaCash = true;
    InRunKit::SetActive(upgradeInfo, false);
    InRunKit::SetActive(upgradeOptions, false);
    ShowUpgraded();
}

void EndlessEndOfWaveUpgradeScreen::ShowUpgrade()
{
    // The picked tool's model has to go first, because ShowToolLook may bring in the upgraded one
    // at the same place.
    if (GameController* level = GameController::instance())
    {
        level->HideTool();
    }
    if (!_upgradedTool)
    {
        return;
    }
    ShowToolLook(*_upgradedTool);
    // Levels count from 0 but are shown from 1, so an upgraded tool of level 1 is announced as
    // level 2.
    InRunKit::SetText(title, TextHelper::FormatEndlessText("TOOL_UPGRADE_UPGRADED_LEVEL",
                                                           _upgradedTool->level + 1));
    if (EndlessUpgradeButton* card = upgradedToolButton.get())
    {
        card->SetTool(_upgradedTool, -1, nullptr);
        card->UpgradeCelebration();
    }
    if (AudioController* audio = AudioController::Find(); audio != nullptr && !upgradeSound.empty())
    {
        audio->PlayDubClip(Audio::Clip::Load(upgradeSound), kSoundPriority);
    }
}

// Leaves at once when adverts are disabled, there is no game UI or no interstitial can be shown.
// Otherwise the exit waits for the interstitial's callback.
void EndlessEndOfWaveUpgradeScreen::OnDecline()
{
    GameUI* ui = GameUI::instance();
    const std::string placement(kInterstitialPlacement);
    if (HasDisabledAds() || ui == nullptr || !ui->CanShowInterstitial(placement))
    {
        ExitWithNoUpgrade(false);
        return;
    }
    const Engine::Handle<EndlessEndOfWaveUpgradeScreen> self(this);
    ui->TryShowInterstitial(placement,
                            [self](bool shown)
                            {
                                if (EndlessEndOfWaveUpgradeScreen* screen = self.get())
                                {
                                    screen->ExitWithNoUpgrade(shown);
                                }
                            });
}

// The argument tells whether an interstitial was shown; it is ignored, so the answer is the same
// either way.
void EndlessEndOfWaveUpgradeScreen::ExitWithNoUpgrade(bool)
{
    Hide();
    // Moved to a local after Hide, so a callback that calls Show again can store a new answer
    // without replacing the function that is running, and the new offer stays visible.
    if (auto done = std::move(_callback))
    {
        done(_selectedTool, false, false);
    }
}

void EndlessEndOfWaveUpgradeScreen::OnUpgraded()
{
    // Unlike in ExitWithNoUpgrade, the callback runs while the screen is still active, and Hide
    // follows.
    auto done = std::move(_callback);
    if (done)
    {
        // With no higher level the picked tool is reported as not upgraded.
        done(_upgradedTool ? _upgradedTool : _selectedTool, _upgradedTool != nullptr, _viaCash);
    }
    Hide();
}

// Both endings pass through here, so a model shown for the offer is removed together with the
// screen.
void EndlessEndOfWaveUpgradeScreen::Hide()
{
    gameObject()->SetActive(false);
    if (GameController* level = GameController::instance())
    {
        level->HideTool();
    }
}
}  // namespace FE
