#pragma once
// The prize client's own popups (a promo popup and a claim popup, each with a landscape and a
// portrait view, the client's orientation choosing) and its sample scene, which drives the
// client by hand: a user id, fetch a campaign, claim it, list the past prizes. Plain scene
// components, not menu popups; the game's own feature uses the Zindle screens instead.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "commerce/LumettaConnect.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace UI
{
class Image;
class InputField;
class Text;
}  // namespace UI

namespace QuorvaneLumettaSDK
{
// The two views of a client popup and what both show.
class LumettaPopupViews : public Engine::Component
{
public:
    Engine::Handle<Engine::GameObject> landscapeView, portraitView;
    Engine::Handle<UI::Image> landscapeKeyArt, portraitKeyArt;
    Engine::Handle<UI::Text> landscapeFirst, portraitFirst;    // name, or winning message
    Engine::Handle<UI::Text> landscapeSecond, portraitSecond;  // description, or code

    void Hide();

protected:
    LumettaPopupViews() = default;
    LumettaPopupViews(const LumettaPopupViews& other)
        : Engine::Component(other), paths_(other.paths_)
    {
    }
    void Awake() override;
    // The client's orientation's view, the texts set, the key art hidden.
    void ShowWith(const std::string& first, const std::string& second);
    void ShowKeyArt(const Picture& picture);
    bool SetViewKey(const std::array<std::string_view, 8>& keys, std::string_view key,
                    std::string_view value);

    std::function<void()> _onClosed;

private:
    std::array<std::string, 8> paths_;
};

class LumettaPromoPopup final : public LumettaPopupViews
{
public:
    using OnPopupClosed = std::function<void()>;
    void Show(const CampaignPtr& campaign, OnPopupClosed onClosed);
    // Scene keys: landscapeView, landscapeKeyArt, landscapeCampaignName,
    // landscapeCampaignDescription and the four portrait ones (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

class LumettaClaimPopup final : public LumettaPopupViews
{
public:
    using OnPopupClosed = std::function<void()>;
    RewardPtr _campaignReward;
    void Show(const RewardPtr& reward, OnPopupClosed onClosed);
    void OnRedeemCampaign();
    // Scene keys: landscapeView, landscapeKeyArt, landscapeWinningMessage,
    // landscapeRedemptionCode and the four portrait ones (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

class CampaignHistoryEntry final : public Engine::Component
{
public:
    Engine::Handle<UI::Text> campaignName, prizeName, redeemCode, claimTimestamp;
    HistoryPtr _historicalReward;

    CampaignHistoryEntry() = default;
    CampaignHistoryEntry(const CampaignHistoryEntry& other)
        : Engine::Component(other), paths_(other.paths_)
    {
    }
    void Configure(HistoryPtr historicalReward);
    void OnRedeem();
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

private:
    std::array<std::string, 4> paths_;
};

// "YYYY-MM-DD HH:MM:SS" of ticks (100 ns since 0001-01-01), UTC.
std::string TicksText(std::int64_t ticks);

class SampleDirector final : public Engine::Component
{
public:
    Engine::Handle<LumettaClaimPopup> claimPopup;
    Engine::Handle<LumettaPromoPopup> promoPopup;
    Engine::Handle<UI::InputField> userID, overrideCountryCode;
    Engine::Handle<Engine::GameObject> getCampaignButton, claimCampaignPrizeButton,
        seeCampaignHistoryButton, campaignHistoryRoot, historyEntryContainer;
    Engine::Handle<UI::Text> statusText;
    Engine::Handle<UI::Image> claimCampaignBoxImage;
    Engine::Handle<CampaignHistoryEntry> rowTemplate;
    CampaignPtr _currentCampaign;

    SampleDirector() = default;
    SampleDirector(const SampleDirector& other) : Engine::Component(other), paths_(other.paths_) {}

    void OnCountryCodeChange(const std::string& code);
    void OnGetCampaign();
    void OnCampaignRequestComplete(CampaignPtr campaign, LumettaConnect::LumettaConnectError error,
                                   const std::string& message);
    void OnClaimCampaign();
    void OnClaimedCampaign(RewardPtr prize, LumettaConnect::LumettaConnectError error,
                           const std::string& message);
    void OnShowCampaignHistory();
    void OnRequestHistoryCompleted(HistoryList list, LumettaConnect::LumettaConnectError error,
                                   const std::string& message);
    std::string status() const;

    // Scene keys: the fields above (child paths; the popups are found on their objects).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;

private:
    void SetStatus(const std::string& text);
    std::array<std::string, 12> paths_;
};

void RegisterLumettaPopupComponentTypes();

}  // namespace QuorvaneLumettaSDK
