#pragma once
// The advertising vocabulary that game code and the advertising service share: the kinds of
// advert, the states reported to screens, banner positions, the game's placement ids, the
// interface of the one active service and the slot that holds it.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ads
{
enum class AdType
{
    RewardedVideo = 0,
    Interstitial = 1,
    Offerwall = 2,
    Banner = 3,
};
std::string_view AdTypeName(AdType type);

// For a rewarded video, Closed means the reward was earned and Failed that it was not.
enum class AdState
{
    Open = 0,
    Closed = 1,
    Failed = 2,
    InterstitialReady = 3,
};
std::string_view AdStateName(AdState state);

enum class BannerPosition
{
    Top = 0,
    Bottom = 1,
};

// A multicast callback (state, game placement id). Handlers may add or remove handlers while
// it runs; a removed handler is not called again in that run.
class AdStateCallback
{
public:
    using Handler = std::function<void(AdState state, const std::string& placementId)>;

    // Adds a handler beside the others; the id removes it.
    int Add(Handler handler);
    void Remove(int id);
    // Replaces every handler with this one (none: clears); the id of the new one, else 0.
    int Set(Handler handler);
    bool empty() const { return handlers_.empty(); }
    void operator()(AdState state, const std::string& placementId);

private:
    std::vector<std::pair<int, std::shared_ptr<Handler>>> handlers_;
    int nextId_ = 0;
};

// The game's placement ids; each text equals its name, but for the default offerwall.
struct PlacementID
{
    static constexpr std::string_view RV_DebugTest = "RV_DebugTest";
    static constexpr std::string_view RV_ToolReset = "RV_ToolReset";
    static constexpr std::string_view RV_ToolUpgrade = "RV_ToolUpgrade";
    static constexpr std::string_view RV_DoubleCashChapterEnd = "RV_DoubleCashChapterEnd";
    static constexpr std::string_view RV_FreePerk = "RV_FreePerk";
    static constexpr std::string_view RV_MainMenuCash = "RV_MainMenuCash";
    static constexpr std::string_view RV_ContinueWave = "RV_ContinueWave";
    static constexpr std::string_view RV_ResetEnergy = "RV_ResetEnergy";
    static constexpr std::string_view RV_ResetChapterCooldown = "RV_ResetChapterCooldown";
    static constexpr std::string_view RV_CashStoreItem = "RV_CashStoreItem";
    static constexpr std::string_view RV_PassiveIncomeClaim = "RV_PassiveIncomeClaim";
    static constexpr std::string_view IS_DebugTest = "IS_DebugTest";
    static constexpr std::string_view IS_AfterWave = "IS_AfterWave";
    static constexpr std::string_view IS_BoostPayout = "IS_BoostPayout";
    static constexpr std::string_view IS_NoUpgrade = "IS_NoUpgrade";
    static constexpr std::string_view OW_Default = "DefaultOfferWall";
    static constexpr std::string_view BA_DebugTest = "BA_DebugTest";
    static constexpr std::string_view BA_MainMenus_Play = "BA_MainMenus_Play";
    static constexpr std::string_view BA_MainMenus_Perks = "BA_MainMenus_Perks";
    static constexpr std::string_view BA_MainMenus_Options = "BA_MainMenus_Options";
    static constexpr std::string_view BA_InGame = "BA_InGame";

    static constexpr std::array<std::string_view, 11> RewardedVideos = {RV_DebugTest,
                                                                        RV_ToolReset,
                                                                        RV_ToolUpgrade,
                                                                        RV_DoubleCashChapterEnd,
                                                                        RV_FreePerk,
                                                                        RV_MainMenuCash,
                                                                        RV_ContinueWave,
                                                                        RV_ResetEnergy,
                                                                        RV_ResetChapterCooldown,
                                                                        RV_CashStoreItem,
                                                                        RV_PassiveIncomeClaim};
    static constexpr std::array<std::string_view, 4> Interstitials = {IS_DebugTest, IS_AfterWave,
                                                                      IS_BoostPayout, IS_NoUpgrade};
    static constexpr std::array<std::string_view, 1> Offerwalls = {OW_Default};
    static constexpr std::array<std::string_view, 5> Banners = {
        BA_DebugTest, BA_MainMenus_Play, BA_MainMenus_Perks, BA_MainMenus_Options, BA_InGame};
};

class IAdsService
{
public:
    virtual ~IAdsService() = default;

    virtual AdStateCallback& OnInterstitialStateChanged() = 0;
    virtual AdStateCallback& OnRewardedVideoStateChanged() = 0;
    virtual AdStateCallback& OnOfferwallStateChanged() = 0;

    virtual void Initialize() = 0;
    virtual std::string GetCurrentPlacementForID(AdType type, std::string_view placementId) = 0;
    virtual bool IsEnabled() = 0;
    virtual bool IsAdAvailable(AdType type) = 0;
    virtual bool IsAdPlacementAvailable(AdType type, std::string_view placementId) = 0;
    virtual bool IsAdPlacementCapped(AdType type, std::string_view placementId) = 0;
    virtual void ShowRewardedVideo(std::string_view placementId) = 0;
    virtual bool AreInterstitialsEnabled() = 0;
    virtual void LoadInterstitial() = 0;
    virtual void ShowInterstitial(std::string_view placementId) = 0;
    virtual void ShowOfferwall(std::string_view placementId) = 0;
    virtual int GetOfferwallReward() = 0;
    virtual void ResetOfferwallReward() = 0;
    virtual bool AreBannersEnabled() = 0;
    virtual void ShowBanner(std::string_view placementId, BannerPosition bannerPosition) = 0;
    virtual void HideBanner(std::string_view placementId) = 0;
    virtual void OnUserAccountSwitched() = 0;
};

// The one active advertising service; none until a service is created.
struct Service
{
    static inline IAdsService* activeService = nullptr;
};

}  // namespace Ads
