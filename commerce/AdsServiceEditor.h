#pragma once
// A stand-alone advertising service that shows no real advertising: availability from the
// server's targeting and a few development switches, an advert shown as a modal for a set time,
// and a question whether a rewarded video counts as completed; the same state callbacks, audio
// ducking and analytics as the real service.

#include <string>
#include <string_view>

#include "commerce/AdsServiceBase.h"
#include "platform/engine/Routine.h"

namespace Ads
{
class AdsServiceEditor final : public AdsServiceBase
{
public:
    static constexpr std::string_view MODAL_CONTEXT = "debug show ad";
    static constexpr std::string_view REWARDED_AD_CONTEXT = "debug show rewarded ad";
    static constexpr std::string_view kObjectName = "AdsServiceEditor";

    // Creates and installs the service unless one is active.
    static void CreateService();

    bool debugRewardedAdAvailable = true;
    bool debugInterstitialAdAvailable = true;
    bool debugBannerAdAvailable = true;
    bool debugOfferwallAvailable = true;
    bool debugAdLoadFailure = false;
    bool debugAdShowFailure = false;
    float debugDisplayTimeDelay = 0;
    int debugUnclaimedOfferwallGold = 0;

    void Initialize() override;
    std::string GetCurrentPlacementForID(AdType type, std::string_view placementId) override;
    bool IsAdAvailable(AdType type) override;
    bool IsAdPlacementAvailable(AdType type, std::string_view placementId) override;
    bool IsAdPlacementCapped(AdType type, std::string_view placementId) override;
    void ShowRewardedVideo(std::string_view placementId) override;
    bool AreInterstitialsEnabled() override;
    void LoadInterstitial() override;
    void ShowInterstitial(std::string_view placementId) override;
    void ShowOfferwall(std::string_view placementId) override;
    int GetOfferwallReward() override { return debugUnclaimedOfferwallGold; }
    void ResetOfferwallReward() override { debugUnclaimedOfferwallGold = 0; }
    bool AreBannersEnabled() override;
    void ShowBanner(std::string_view placementId, BannerPosition bannerPosition) override;
    void HideBanner(std::string_view placementId) override;
    void OnUserAccountSwitched() override {}

protected:
    void TargetingUpdated() override;

private:
    std::optional<std::string> Resolve(AdType type, std::string_view placementId) const;
    void Show(AdType type, std::string_view placementId);
    Engine::Routine DebugDoShowAd(AdType type);
    void SendAdStateChanged(AdType type, AdState state);
    bool Switch(AdType type) const;

    bool _rewardedAdCompleted = false;
    bool _answered = false;
};

}  // namespace Ads
