#pragma once
// The prize-campaign client's implementation: its settings (endpoints, game name and keys from
// the prize settings), the records of the last replies and the one running request.

#include <optional>
#include <string>

#include "commerce/LumettaConnect.h"
#include "commerce/LumettaTextureCache.h"

namespace QuorvaneLumettaSDK
{
class LumettaConnectBase final : public LumettaConnect
{
public:
    // Where the service is and what verifies its certificate. The program sets it before the
    // client wakes (the embedded default's loopback service); otherwise the prize settings'
    // endpoints are verified against the system's trust store.
    struct Service
    {
        std::string productionEndpoint;
        std::string stagingEndpoint;
        std::string caFile;
        std::string caPem;
    };
    static inline std::optional<Service> serviceOverride;

    static LumettaConnectBase* baseInstance() { return baseInstance_.get(); }

    LumettaEnvironment _lumettaEnvironment = LumettaEnvironment::Test;
    LumettaPresentationOrientation _presentationOrientation =
        LumettaPresentationOrientation::Landscape;
    std::string _gameName;
    std::string _campaignKeyTest;
    std::string _redemptionKeyTest;
    std::string _campaignKeyProduction;
    std::string _redemptionKeyProduction;
    Picture _defaultPrizeBox;
    std::string _testCountryCode;
    std::unique_ptr<LumettaTextureCache> _textureCache;
    CampaignPtr _currentCampaign;
    RewardPtr _currentReward;
    HistoryList _rewardHistory;
    std::optional<std::string> _advertisingID;
    std::string _deviceModel;
    std::string _devicePlatform;

    LumettaConnectBase() = default;
    LumettaConnectBase(const LumettaConnectBase& other);

    LumettaEnvironment environment() const override { return _lumettaEnvironment; }
    void SetEnvironment(LumettaEnvironment e) override { _lumettaEnvironment = e; }
    LumettaPresentationOrientation orientation() const override { return _presentationOrientation; }
    void SetOrientation(LumettaPresentationOrientation o) override { _presentationOrientation = o; }
    const Picture& defaultPrizeBox() const override { return _defaultPrizeBox; }
    void RequestCampaign(const std::string& userID, OnRequestCampaignCompleted onCompleted,
                         const std::string& countryCodeOverride) override;
    void ClaimCampaignPrize(const std::string& userID, const CampaignPtr& campaign,
                            OnClaimCampaignCompleted onCompleted) override;
    void RequestCampaignHistory(const std::string& userID,
                                OnRequestCampaignHistoryCompleted onCompleted) override;
    void RedeemPrizeCode(const LumettaCampaignReward& reward) override;
    void RedeemPrizeCode(const LumettaCampaignHistory& historicalReward) override;
    // The code on the clipboard, then the address in the browser when it is http or https.
    static void InternalRedeemPrizeCode(const std::string& url, const std::string& code);

    bool networkActive() const override { return running_; }
    LumettaTextureCache* textureCache() override { return _textureCache.get(); }
    // The trust the picture downloads use too.
    const Service& service() const { return service_; }

    // Scene keys: environment (Test or Production), orientation (Landscape or Portrait).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    enum class Kind
    {
        Campaign,
        Claim,
        History,
    };
    using Finish = std::function<void(bool failed, long status, const std::string& body)>;

    bool Begin(Kind kind, std::string route, std::string body, Finish finish);
    Engine::Routine Exchange(Kind kind, std::string url, std::string body, Finish finish);
    std::string Endpoint() const;
    const std::string& CampaignKey() const;
    const std::string& RedemptionKey() const;

    static inline Engine::Handle<LumettaConnectBase> baseInstance_;
    Service service_;
    bool running_ = false;
};

void RegisterLumettaComponentTypes();

}  // namespace QuorvaneLumettaSDK
