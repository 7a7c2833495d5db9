#pragma once
// The game's advertising service over the ad mediation service: whether adverts are on for
// this player, which mediation placement serves a game placement, when a rewarded video counts
// as watched, the mediation events brought onto the main loop, audio ducked while an advert
// plays, the offerwall's unclaimed credits and the analytics of every advert.

#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "commerce/AdsServiceBase.h"
#include "platform/ads/AdsPlatform.h"
#include "platform/engine/Routine.h"

namespace Ads
{
class AdsService final : public AdsServiceBase
{
public:
    enum class InterstitialAdEvent
    {
        LoadReady = 0,
        LoadFailed = 1,
        Closed = 2,
    };

    static constexpr float WAIT_FOR_REWARD_TIMEOUT = 5.0f;
    static constexpr std::string_view UNCLAIMED_GOLD_PREF = "owreward";
    static constexpr std::string_view kObjectName = "AdService";

    // Creates, starts and installs the service unless one is active.
    static void CreateService();
    // The mediation service's application key, a build setting.
    static std::string ApplicationKey();

    ~AdsService() override;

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
    int GetOfferwallReward() override;
    void ResetOfferwallReward() override;
    bool AreBannersEnabled() override;
    void ShowBanner(std::string_view placementId, BannerPosition bannerPosition) override;
    void HideBanner(std::string_view placementId) override;
    void OnUserAccountSwitched() override;

    bool CanShowNextVideoOffer() const { return targeting_.NextOfferPassed(); }
    bool ShouldDisableAdForSpender() const;
    void OnApplicationPause(bool paused);

protected:
    void Update() override;

private:
    void OnMediationEvent(const AdsPlatform::Event& event);
    std::optional<std::string> Resolve(AdType type, std::string_view placementId) const;
    bool PlacementOk(AdType type, const std::string& placement) const;
    bool PlacementCapped(AdType type, const std::string& placement) const;
    void ShowResolved(AdType type, const std::string& placement);
    void SendAdStateChanged(AdType type, AdState state);
    void ReportComplete(AdType type, bool completed);
    void ReportError(AdType type, const std::string& error);
    Engine::Routine WaitForReward();

    std::deque<InterstitialAdEvent> _interstitialAdEvents;
    std::mutex _interstitialAdEventsLock;
    std::deque<AdState> _offerwallAdStates;
    std::mutex _offerwallAdStatesLock;
    bool _sdkInitialized = false;
    bool _rewardedAdCompleted = false;
};

}  // namespace Ads
