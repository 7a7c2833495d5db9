#pragma once
// The client of the publisher's prize service: one scene component that asks the service over
// HTTPS for the player's campaign, claims its prize and lists past prizes, keeps the last answer
// of each, runs one request at a time and hands a redemption code to the player (clipboard and
// browser). The reply records load their pictures through the client's picture cache.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Graphic.h"

namespace Json
{
class Value;
}

namespace QuorvaneLumettaSDK
{
using Picture = UI::Sprite::Texture;
// The caller's cookie and the picture (none when it could not be loaded).
using OnPictureLoaded = std::function<void(const std::string& cookie, const Picture& picture)>;

// Date-time texts of the service ("2026-05-01T13:45:00Z") as ticks: 100 ns since 0001-01-01;
// 0 for a text that does not parse.
std::int64_t ParseTicks(std::string_view text);

class LumettaCampaign
{
public:
    explicit LumettaCampaign(const Json::Value& data);

    const std::string id;
    const std::string termsAndConditions;
    const std::string campaignName;
    const std::string campaignDescription;
    Picture promoTexture;
    Picture boxTexture;
    const std::int64_t start;
    const std::int64_t end;
    const std::string _promoImageURL;
    const std::string _boxImageURL;

    void LoadPromoTexture(std::string cookie, OnPictureLoaded onLoaded);
    // The client's default prize box stands in for a box picture that cannot be loaded.
    void LoadBoxTexture(std::string cookie, OnPictureLoaded onLoaded);
    void ClearCache() const;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class LumettaCampaignReward
{
public:
    explicit LumettaCampaignReward(const Json::Value& data);

    const std::string name;
    const std::string description;
    const std::string winningMessage;
    Picture rewardTexture;
    const std::string redemptionCode;
    const std::string redemptionURL;
    const std::string _rewardImageURL;

    void LoadRewardTexture(std::string cookie, OnPictureLoaded onLoaded);
    void ClearCache() const;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class LumettaCampaignHistory
{
public:
    explicit LumettaCampaignHistory(const Json::Value& data);

    const std::string redemptionCode;
    const std::int64_t claimTimestamp;
    const std::string campaignName;
    const std::string prizeName;
    const std::string prizeDescription;
    const std::string winningMessage;
    Picture promoTexture;
    const std::string redemptionURL;
    const std::string _promoImageURL;

    void LoadPromoTexture(std::string cookie, OnPictureLoaded onLoaded);

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

using CampaignPtr = std::shared_ptr<LumettaCampaign>;
using RewardPtr = std::shared_ptr<LumettaCampaignReward>;
using HistoryPtr = std::shared_ptr<LumettaCampaignHistory>;
using HistoryList = std::shared_ptr<std::vector<HistoryPtr>>;

class LumettaTextureCache;

class LumettaConnect : public Engine::Component
{
public:
    enum class LumettaEnvironment : std::int32_t
    {
        Test = 0,
        Production = 1,
    };
    enum class LumettaPresentationOrientation : std::int32_t
    {
        Landscape = 0,
        Portrait = 1,
    };
    enum class LumettaConnectError : std::int32_t
    {
        NoError = 0,
        GetCampaignError = 1,
        ClaimCampaignError = 2,
        GetHistoryError = 3,
        BusyTryAgain = 4,
    };
    using OnRequestCampaignCompleted =
        std::function<void(CampaignPtr, LumettaConnectError, const std::string& message)>;
    using OnClaimCampaignCompleted =
        std::function<void(RewardPtr, LumettaConnectError, const std::string& message)>;
    using OnRequestCampaignHistoryCompleted =
        std::function<void(HistoryList, LumettaConnectError, const std::string& message)>;

    static constexpr std::string_view VERSION = "1.1";
    // The one client; null without one.
    static LumettaConnect* instance() { return instance_.get(); }

    virtual LumettaEnvironment environment() const = 0;
    virtual void SetEnvironment(LumettaEnvironment environment) = 0;
    virtual LumettaPresentationOrientation orientation() const = 0;
    virtual void SetOrientation(LumettaPresentationOrientation orientation) = 0;
    virtual const Picture& defaultPrizeBox() const = 0;
    virtual void RequestCampaign(const std::string& userID, OnRequestCampaignCompleted onCompleted,
                                 const std::string& countryCodeOverride) = 0;
    virtual void ClaimCampaignPrize(const std::string& userID, const CampaignPtr& campaign,
                                    OnClaimCampaignCompleted onCompleted) = 0;
    virtual void RequestCampaignHistory(const std::string& userID,
                                        OnRequestCampaignHistoryCompleted onCompleted) = 0;
    virtual void RedeemPrizeCode(const LumettaCampaignReward& reward) = 0;
    virtual void RedeemPrizeCode(const LumettaCampaignHistory& historicalReward) = 0;

    virtual bool networkActive() const = 0;
    virtual LumettaTextureCache* textureCache() = 0;

protected:
    void Awake() override;
    void OnDestroy() override;
    // False when another client holds the slot (this one's object is then destroyed).
    bool claimedInstance_ = false;

private:
    static inline Engine::Handle<LumettaConnect> instance_;
};

}  // namespace QuorvaneLumettaSDK
