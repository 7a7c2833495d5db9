#pragma once
// The end of a chapter run: a title by chapter kind and outcome, the stars the van's health
// earned, the experience gained with a level bar that steps through every level reached, the
// cash and gold the run earned with the offer to double the cash, and, while a prize campaign
// runs, how much the run's kills took off its remaining time.

#include <functional>
#include <map>
#include <string>

#include "hud/InRunScreens.h"
#include "platform/engine/Routine.h"
#include "platform/tween/Tweens.h"

namespace UI
{
class Image;
class Button;
}  // namespace UI

namespace Ostrel::UIAnim
{
class UIAnimBounceWobble;
}

namespace FE
{
class UIProgressStars;

class EndOfChapterScreen final : public InRunWidget, public InRunResults
{
public:
    static constexpr std::string_view kAdvertPlacement = "RV_DoubleCashChapterEnd";
    static constexpr std::string_view kInterstitialPlacement = "IS_BoostPayout";
    static constexpr float kXpSeconds = 2;
    static constexpr float kOfferWait = 0.3f;
    static constexpr float kCampaignStepSeconds = 1;

    Engine::Handle<UI::Text> chapterTitle, completedTitle;
    Engine::Handle<Engine::GameObject> progressContainer, machineGunIcon, statStars;
    Engine::Handle<UIProgressStars> stars;
    Engine::Handle<UI::Text> earnedXPLabel, levelLabel, totalXPLabel;
    Engine::Handle<UI::Image> levelBar;
    Engine::Handle<Engine::GameObject> rewardTitleNormal, rewardTitleMachineGun, cashRewardObj,
        goldRewardObj;
    Engine::Handle<UI::Text> cashRewardAmount, goldRewardAmount, cashBoostModifier;
    Engine::Handle<UI::Button> boostCashButton;
    Engine::Handle<Engine::GameObject> boostActiveObj, boostNotActiveObj, withAds, withoutAds;
    Engine::Handle<Ostrel::UIAnim::UIAnimBounceWobble> bounceEffect;
    Engine::Handle<Engine::GameObject> zindleContainer;
    Engine::Handle<UI::Text> zindleKillsAmount, zindleTimeBonusAmount, zindleTimeAmount,
        zindleCampaignCompleted;
    Engine::Handle<Engine::GameObject> tapToContinue;

    void Show(std::function<void()> callback) override;
    void OnTapAnywhere();
    void OnDoubleCashButtonPressed();
    void OnAdFreeDoubleCashButtonPressed();
    static bool CanShowAd();

    void UpdateEarnedXP(int xp);
    void UpdateLevelLabel(int level);
    void UpdateTotalXPLabel(int xp);
    void UpdateLevelBar(float pct);

    // What the screen shows of the run's rewards, by key ("cash", "gold", "perkoins", ...).
    const std::map<std::string, std::int32_t>& rewards() const { return rewards_; }
    int awardedStars() const { return stars_; }
    bool didBoostPayout() const { return _didBoostPayout; }
    bool animating() const { return _sequence.IsActive(); }

    // Scene keys: the handles (child paths); tapToContinue also carries the tap area's button.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override { _sequence.Kill(); }

private:
    Engine::Routine Showing();
    Engine::Routine Campaign(int kills);
    void SetUpExperience(int& levelFrom, int& levelTo);
    bool SetUpRewards(int levelFrom, int levelTo);
    void OnDoubleCashAnswer(bool success, std::int32_t totalCash, bool hideBusy);
    // The offer's button shows only while the offer is made.
    void ShowBoostButton(bool show);
    std::string CashText(std::int64_t amount, bool gold) const;

    Tween::Handle _sequence;
    std::function<void()> _callback;
    bool _didTap = false;
    bool _didBoostPayout = false;
    bool _playerHasAds = true;
    int stars_ = 0;
    std::map<std::string, std::int32_t> rewards_;
    std::string boostedCashAmount;
};
}  // namespace FE
