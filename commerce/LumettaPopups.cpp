/*
 * Puts campaigns, won prizes and past claims on screen and drives the prize client from a sample
 * scene. The components first take child names from scene properties into paths_ and later resolve
 * them by index into handles, so each key table and its resolve calls must keep the same order. In
 * the sample, a button calls the client, the answer returns through a handle to the director, and
 * the director updates its widgets or opens a popup. Pictures arrive later than the texts and are
 * added then. Popups and history rows go back to the client to redeem a code.
 */
#include "commerce/LumettaPopups.h"

#include <algorithm>
#include <cctype>

#include "commerce/ZindleHelper.h"
#include "foundation/DateTime.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/UIHelper.h"
#include "game/SceneChildren.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace QuorvaneLumettaSDK
{
namespace
{

// A null sprite hides the image altogether, so a missing picture leaves no blank rectangle behind.
void SetPicture(const Engine::Handle<UI::Image>& image, UI::Sprite* sprite)
{
    if (UI::Image* i = image.get())
    {
        i->SetSprite(sprite);
    }
    FE::SetShown(image, sprite != nullptr);
}

// Without a client the answer is false, so the popups fall back to the landscape view.
bool Portrait()
{
    const LumettaConnect* client = LumettaConnect::instance();
    return client != nullptr &&
           client->orientation() == LumettaConnect::LumettaPresentationOrientation::Portrait;
}

// The position is the link to the widget: a key's index here is its index in paths_, and Awake
// resolves that entry. "portraitKeyArt" is number 3, so paths_[3] leads to the portraitKeyArt
// handle. Even numbers are landscape and odd ones portrait.
constexpr std::array<std::string_view, 8> kPromoKeys = {"landscapeView",
                                                        "portraitView",
                                                        "landscapeKeyArt",
                                                        "portraitKeyArt",
                                                        "landscapeCampaignName",
                                                        "portraitCampaignName",
                                                        "landscapeCampaignDescription",
                                                        "portraitCampaignDescription"};
// Has the same layout as the promo table, because both popups share one Awake. Only the last four
// names differ; they fill the same First and Second labels.
constexpr std::array<std::string_view, 8> kClaimKeys = {
    "landscapeView",           "portraitView",
    "landscapeKeyArt",         "portraitKeyArt",
    "landscapeWinningMessage", "portraitWinningMessage",
    "landscapeRedemptionCode", "portraitRedemptionCode"};
}  // namespace

// ---- the popups ------------------------------------------------------------------------------

bool LumettaPopupViews::SetViewKey(const std::array<std::string_view, 8>& keys,
                                   std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(keys, paths_, key, value);
}

// Resolves the eight names that the scene properties have left in paths_, then hides both views,
// so nothing is visible until a Show call picks one.
void LumettaPopupViews::Awake()
{
    FE::ResolveRef(*this, paths_[0], landscapeView);
    FE::ResolveRef(*this, paths_[1], portraitView);
    FE::ResolveRef(*this, paths_[2], landscapeKeyArt);
    FE::ResolveRef(*this, paths_[3], portraitKeyArt);
    FE::ResolveRef(*this, paths_[4], landscapeFirst);
    FE::ResolveRef(*this, paths_[5], portraitFirst);
    FE::ResolveRef(*this, paths_[6], landscapeSecond);
    FE::ResolveRef(*this, paths_[7], portraitSecond);
    FE::SetShown(landscapeView, false);
    FE::SetShown(portraitView, false);
}

void LumettaPopupViews::ShowWith(const std::string& first, const std::string& second)
{
    // The orientation is read once per showing. A change while the popup is open takes effect at
    // the next Show.
    const bool portrait = Portrait();
    FE::SetShown(landscapeView, !portrait);
    FE::SetShown(portraitView, portrait);
    // Both layouts get the texts although one of them is hidden, so the labels never differ
    // between the views.
    FE::SetLabel(landscapeFirst, first);
    FE::SetLabel(portraitFirst, first);
    FE::SetLabel(landscapeSecond, second);
    FE::SetLabel(portraitSecond, second);
    // The key art stays hidden until its picture is there; otherwise the picture of the previous
    // campaign or prize would stand beside the new texts.
    FE::SetShown(landscapeKeyArt, false);
    FE::SetShown(portraitKeyArt, false);
}

// One sprite serves both layouts. When none can be made, SetPicture hides both images and the
// popup shows its texts alone.
void LumettaPopupViews::ShowKeyArt(const Picture& picture)
{
    UI::Sprite* sprite = MakePrizeSprite(picture, "LumettaKeyArt");
    SetPicture(landscapeKeyArt, sprite);
    SetPicture(portraitKeyArt, sprite);
}

void LumettaPopupViews::Hide()
{
    FE::SetShown(landscapeView, false);
    FE::SetShown(portraitView, false);
    // Calling an empty std::function throws, and a popup may be shown without a callback, as the
    // sample does with the promo popup.
    if (_onClosed)
    {
        _onClosed();
    }
}

// The callback is replaced even for a null campaign, while the views stay as they were. The next
// Hide calls the callback of the latest Show.
void LumettaPromoPopup::Show(const CampaignPtr& campaign, OnPopupClosed onClosed)
{
    _onClosed = std::move(onClosed);
    if (!campaign)
    {
        return;
    }
    ShowWith(campaign->campaignName, campaign->campaignDescription);
    const Engine::Handle<LumettaPromoPopup> self(this);
    const std::string id = campaign->id;
    // Asked for after ShowWith, which hides the key art: in the other order a picture delivered at
    // once would be hidden again. The handle is looked up on arrival, as the popup may be gone by
    // then.
    campaign->LoadPromoTexture(id,
                               [self, id](const std::string& cookie, const Picture& picture)
                               {
                                   if (LumettaPromoPopup* popup = self.get(); popup && cookie == id)
                                   {
                                       popup->ShowKeyArt(picture);
                                   }
                               });
}

// The popup's own keys come first and the rest goes to Component, whose result tells the loader
// whether anybody took the key.
bool LumettaPromoPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return SetViewKey(kPromoKeys, key, value) || Component::SetSceneProperty(key, value);
}

void LumettaClaimPopup::Show(const RewardPtr& reward, OnPopupClosed onClosed)
{
    _onClosed = std::move(onClosed);
    // Kept for the redeem button. A null reward is stored too, so that a later click cannot redeem
    // the prize of an earlier showing.
    _campaignReward = reward;
    if (!reward)
    {
        return;
    }
    ShowWith(reward->description, reward->redemptionCode);
    const Engine::Handle<LumettaClaimPopup> self(this);
    // A reward has no id, so its redemption code serves as the cookie of the picture request.
    const std::string code = reward->redemptionCode;
    reward->LoadRewardTexture(code,
                              [self, code](const std::string& cookie, const Picture& picture)
                              {
                                  if (LumettaClaimPopup* popup = self.get();
                                      popup && cookie == code)
                                  {
                                      popup->ShowKeyArt(picture);
                                  }
                              });
}

void LumettaClaimPopup::OnRedeemCampaign()
{
    // A click without a client or a stored reward does nothing. Redeeming leaves the popup open;
    // closing it is left to Hide.
    if (LumettaConnect* client = LumettaConnect::instance(); client && _campaignReward)
    {
        client->RedeemPrizeCode(*_campaignReward);
    }
}

bool LumettaClaimPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return SetViewKey(kClaimKeys, key, value) || Component::SetSceneProperty(key, value);
}

// ---- the history rows ------------------------------------------------------------------------

namespace
{
// The order is that of the four ResolveRef calls in Configure.
constexpr std::array<std::string_view, 4> kEntryKeys = {"campaignName", "prizeName", "redeemCode",
                                                        "claimTimestamp"};
}  // namespace

// Turns ticks of 100 ns since the year 1 into text: the Unix epoch is taken off and 10000 ticks
// make one millisecond. With 36000000000 ticks past the epoch that is 3600000 ms, one o'clock on
// 1970-01-01. The cut at 19 characters is the length of a date and time down to the second, such
// as 2026-05-01 13:45:00.
std::string TicksText(std::int64_t ticks)
{
    constexpr std::int64_t kUnixEpochTicks = 621355968000000000;
    return Kv4::DateTime::FromUnixMs((ticks - kUnixEpochTicks) / 10000).ToString().substr(0, 19);
}

// Resolves the labels at each call, so a row can be filled again with another record at any time.
// A null record leaves the old texts standing but makes OnRedeem do nothing.
void CampaignHistoryEntry::Configure(HistoryPtr historicalReward)
{
    FE::ResolveRef(*this, paths_[0], campaignName);
    FE::ResolveRef(*this, paths_[1], prizeName);
    FE::ResolveRef(*this, paths_[2], redeemCode);
    FE::ResolveRef(*this, paths_[3], claimTimestamp);
    _historicalReward = std::move(historicalReward);
    if (!_historicalReward)
    {
        return;
    }
    FE::SetLabel(campaignName, _historicalReward->campaignName);
    FE::SetLabel(prizeName, _historicalReward->prizeName);
    FE::SetLabel(redeemCode, _historicalReward->redemptionCode);
    FE::SetLabel(claimTimestamp, TicksText(_historicalReward->claimTimestamp));
}

void CampaignHistoryEntry::OnRedeem()
{
    if (LumettaConnect* client = LumettaConnect::instance(); client && _historicalReward)
    {
        client->RedeemPrizeCode(*_historicalReward);
    }
}

bool CampaignHistoryEntry::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kEntryKeys, paths_, key, value) ||
           Component::SetSceneProperty(key, value);
}

// ---- the sample scene ------------------------------------------------------------------------

namespace
{
// The twelve positions match the indexes 0 to 11 in SampleDirector::Awake; a name added in the
// middle shifts the ones behind it and needs the same change there.
constexpr std::array<std::string_view, 12> kSampleKeys = {"claimPopup",
                                                          "promoPopup",
                                                          "userID",
                                                          "overrideCountryCode",
                                                          "getCampaignButton",
                                                          "statusText",
                                                          "claimCampaignPrizeButton",
                                                          "claimCampaignBoxImage",
                                                          "seeCampaignHistoryButton",
                                                          "campaignHistoryRoot",
                                                          "historyEntryContainer",
                                                          "rowTemplate"};

// A missing field reads as empty text. For the country that means no override, so the client keeps
// the code it had.
std::string InputText(const Engine::Handle<UI::InputField>& input)
{
    return input ? input->text() : std::string();
}
}  // namespace

bool SampleDirector::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kSampleKeys, paths_, key, value) ||
           Component::SetSceneProperty(key, value);
}

void SampleDirector::Awake()
{
    FE::ResolveRef(*this, paths_[0], claimPopup);
    FE::ResolveRef(*this, paths_[1], promoPopup);
    FE::ResolveRef(*this, paths_[2], userID);
    FE::ResolveRef(*this, paths_[3], overrideCountryCode);
    FE::ResolveRef(*this, paths_[4], getCampaignButton);
    FE::ResolveRef(*this, paths_[5], statusText);
    FE::ResolveRef(*this, paths_[6], claimCampaignPrizeButton);
    FE::ResolveRef(*this, paths_[7], claimCampaignBoxImage);
    FE::ResolveRef(*this, paths_[8], seeCampaignHistoryButton);
    FE::ResolveRef(*this, paths_[9], campaignHistoryRoot);
    FE::ResolveRef(*this, paths_[10], historyEntryContainer);
    FE::ResolveRef(*this, paths_[11], rowTemplate);
    // The listeners below belong to widgets that may outlive this component, so they capture a
    // handle and test it instead of holding this.
    const Engine::Handle<SampleDirector> self(this);
    FE::BindClick(getCampaignButton,
                  [self]
                  {
                      if (self)
                          self->OnGetCampaign();
                  });
    FE::BindClick(claimCampaignPrizeButton,
                  [self]
                  {
                      if (self)
                          self->OnClaimCampaign();
                  });
    FE::BindClick(seeCampaignHistoryButton,
                  [self]
                  {
                      if (self)
                          self->OnShowCampaignHistory();
                  });
    // The country field is optional: without it the sample still works and sends an empty
    // override.
    if (UI::InputField* country = overrideCountryCode.get())
    {
        country->onValueChanged.AddListener(
            [self](const std::string& code)
            {
                if (self)
                {
                    self->OnCountryCodeChange(code);
                }
            });
    }
}

void SampleDirector::Start()
{
    SetStatus("No Active Campaign");
    FE::SetShown(claimCampaignPrizeButton, false);
    FE::SetShown(campaignHistoryRoot, false);
    // The row template is only the pattern for history rows, so it is not shown itself.
    FE::SetShown(rowTemplate, false);
}

void SampleDirector::SetStatus(const std::string& text)
{
    FE::SetLabel(statusText, text);
}

std::string SampleDirector::status() const
{
    return statusText ? statusText->text() : std::string();
}

// Keeps the first two characters in capitals: "deu" becomes "DE", and a single "d" becomes "D".
// Nothing checks that they are letters.
void SampleDirector::OnCountryCodeChange(const std::string& code)
{
    std::string kept = code.substr(0, 2);
    std::transform(kept.begin(), kept.end(), kept.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The text is written back only when it changed, and without notification, because a notified
    // change would call this listener again from inside itself.
    if (UI::InputField* country = overrideCountryCode.get(); country && kept != code)
    {
        country->SetTextWithoutNotify(kept);
    }
}

void SampleDirector::OnGetCampaign()
{
    LumettaConnect* client = LumettaConnect::instance();
    SetStatus("Getting Campaign...");
    // The old campaign and its claim button go before the request starts, so nothing can be
    // claimed while the answer is open. The order matters: a busy client calls back before
    // RequestCampaign returns, and later resets would wipe out what that callback set.
    _currentCampaign = nullptr;
    FE::SetShown(claimCampaignPrizeButton, false);
    if (client == nullptr)
    {
        return;
    }
    const Engine::Handle<SampleDirector> self(this);
    client->RequestCampaign(
        InputText(userID),
        [self](CampaignPtr c, LumettaConnect::LumettaConnectError e, const std::string& m)
        {
            if (self)
            {
                self->OnCampaignRequestComplete(std::move(c), e, m);
            }
        },
        InputText(overrideCountryCode));
}

void SampleDirector::OnCampaignRequestComplete(CampaignPtr campaign,
                                               LumettaConnect::LumettaConnectError error,
                                               const std::string& message)
{
    _currentCampaign = campaign;
    // Both are checked because the client reports NoError with a null campaign when the reply
    // carried no campaign data.
    if (error != LumettaConnect::LumettaConnectError::NoError || !campaign)
    {
        SetStatus(message);
        return;
    }
    SetStatus(campaign->campaignName);
    FE::SetShown(claimCampaignPrizeButton, true);
    if (LumettaConnect* client = LumettaConnect::instance())
    {
        // The default box is shown at once as a placeholder. It has to be set before the load
        // below, or it could cover a picture that is delivered immediately.
        SetPicture(claimCampaignBoxImage, MakePrizeSprite(client->defaultPrizeBox(), "LumettaBox"));
    }
    const Engine::Handle<SampleDirector> self(this);
    const std::string id = campaign->id;
    campaign->LoadBoxTexture(id,
                             [self, id](const std::string& cookie, const Picture& picture)
                             {
                                 // An empty picture is ignored, which leaves the default box on
                                 // screen.
                                 if (SampleDirector* d = self.get(); d && cookie == id && picture)
                                 {
                                     SetPicture(d->claimCampaignBoxImage,
                                                MakePrizeSprite(picture, "LumettaBox"));
                                 }
                             });
    // The promo popup waits for this load to end, but opens whether or not it brought a picture,
    // since both arguments are ignored. It shows the campaign held at that moment, which may have
    // changed since the request.
    campaign->LoadPromoTexture(id,
                               [self](const std::string&, const Picture&)
                               {
                                   SampleDirector* d = self.get();
                                   if (d != nullptr && d->promoPopup)
                                   {
                                       d->promoPopup->Show(d->_currentCampaign, nullptr);
                                   }
                               });
}

void SampleDirector::OnClaimCampaign()
{
    LumettaConnect* client = LumettaConnect::instance();
    SetStatus("Claiming Campaign...");
    // Hidden before the call so that a second press cannot send another claim. Only a successful
    // campaign request shows the button again.
    FE::SetShown(claimCampaignPrizeButton, false);
    if (client == nullptr)
    {
        return;
    }
    const Engine::Handle<SampleDirector> self(this);
    // Passes the director's own pointer. The client clears its _currentCampaign before it reads
    // the id from this reference, so a reference to the client's member would arrive null.
    client->ClaimCampaignPrize(
        InputText(userID), _currentCampaign,
        [self](RewardPtr r, LumettaConnect::LumettaConnectError e, const std::string& m)
        {
            if (self)
            {
                self->OnClaimedCampaign(std::move(r), e, m);
            }
        });
}

void SampleDirector::OnClaimedCampaign(RewardPtr prize, LumettaConnect::LumettaConnectError error,
                                       const std::string& message)
{
    // A prize alone is not enough, because the client can pass a reward together with an error.
    // Without a claim popup the message goes to the status line instead.
    if (!prize || error != LumettaConnect::LumettaConnectError::NoError || !claimPopup)
    {
        SetStatus(message);
        return;
    }
    const Engine::Handle<SampleDirector> self(this);
    // The status returns to its idle text when the popup is hidden, not when it opens.
    claimPopup->Show(prize,
                     [self]
                     {
                         if (self)
                         {
                             self->SetStatus("No Active Campaign");
                         }
                     });
}

void SampleDirector::OnShowCampaignHistory()
{
    LumettaConnect* client = LumettaConnect::instance();
    // The old list disappears before the request, so a failed or refused one does not leave
    // earlier rows on screen.
    FE::SetShown(campaignHistoryRoot, false);
    if (client == nullptr)
    {
        return;
    }
    const Engine::Handle<SampleDirector> self(this);
    client->RequestCampaignHistory(
        InputText(userID),
        [self](HistoryList list, LumettaConnect::LumettaConnectError e, const std::string& m)
        {
            if (self)
            {
                self->OnRequestHistoryCompleted(std::move(list), e, m);
            }
        });
}

// Fills the list only when there are records, no error and both the container and the template;
// the message reaches the status line in every case.
void SampleDirector::OnRequestHistoryCompleted(HistoryList list,
                                               LumettaConnect::LumettaConnectError error,
                                               const std::string& message)
{
    Engine::GameObject* container = historyEntryContainer.get();
    if (list && !list->empty() && error == LumettaConnect::LumettaConnectError::NoError &&
        container != nullptr && rowTemplate)
    {
        FE::SetShown(campaignHistoryRoot, true);
        Engine::Transform& rows = *container->transform();
        // The rows are hidden first and only those given a record are shown again. After a list of
        // five, a list of three thus leaves at least two old rows hidden instead of showing stale
        // prizes.
        for (std::size_t i = 0; i < rows.childCount(); ++i)
        {
            rows.GetChild(i)->gameObject()->SetActive(false);
        }
        std::size_t index = 0;
        for (const HistoryPtr& entry : *list)
        {
            CampaignHistoryEntry* row =
                Ostrel::UIComponent::UIHelper::GetItem(index++, *rowTemplate, rows);
            if (row != nullptr)
            {
                row->gameObject()->SetActive(true);
                row->Configure(entry);
            }
        }
    }
    SetStatus(message);
}

void RegisterLumettaPopupComponentTypes()
{
    // LumettaPopupViews is the shared base of the two popups and is not registered itself.
    Engine::ComponentTypes::Register<LumettaPromoPopup>("LumettaPromoPopup");
    Engine::ComponentTypes::Register<LumettaClaimPopup>("LumettaClaimPopup");
    Engine::ComponentTypes::Register<CampaignHistoryEntry>("CampaignHistoryEntry");
    Engine::ComponentTypes::Register<SampleDirector>("SampleDirector");
}

}  // namespace QuorvaneLumettaSDK
