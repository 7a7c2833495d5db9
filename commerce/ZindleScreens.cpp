// [SECTION] index: timer text, the prize button, the popups' common base, the terms popup,
// the promo popup, the claim popup, the history rows and popup, the history redeem popup, the
// menu controller's and the options screen's prize parts.

#include "commerce/ZindleScreens.h"

#include "commerce/LumettaConnectBase.h"
#include "commerce/LumettaPopups.h"
#include "commerce/ZindleHelper.h"
#include "data/GameGlobals.h"
#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "frontend/Core.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "frontend/UIHelper.h"
#include "frontend/UIOptionsScreen.h"
#include "game/SceneChildren.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Format.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "services/NotificationHelper.h"

namespace
{
using Ostrel::UIComponent::UIController;
using namespace std::chrono;

// May be null, and callbacks ask again when they run instead of keeping the pointer from when they
// were made.
UIController* Menu()
{
    return UIController::instance();
}

// Pads to two places for the timer: 7 gives "07", 42 gives "42".
std::string TwoDigits(long long v)
{
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// Time left until the campaign's completion time, held at zero once that has passed, so the timers
// never show a negative value.
milliseconds Remaining(const PlayerProfile& profile)
{
    return std::max(milliseconds(0), profile.zindleCompletionTime - Kv4::TimeHelper::nowDT());
}

// Shared by the prize button and the promo popup, so that both show the same ring and text for the
// same remaining time. A missing ring image is skipped.
void SetRing(const Engine::Handle<UI::Image>& ring, const Engine::Handle<UI::Text>& text,
             milliseconds remaining)
{
    if (UI::Image* image = ring.get())
    {
        image->SetFillAmount(ZindleRingFill(remaining));
    }
    FE::SetLabel(text, ZindleTimerText(remaining));
}

// A null sprite also hides the image, so callers pass null to clear a picture while a new one is
// loading.
void SetPicture(const Engine::Handle<UI::Image>& image, UI::Sprite* sprite)
{
    if (UI::Image* i = image.get())
    {
        i->SetSprite(sprite);
    }
    FE::SetShown(image, sprite != nullptr);
}

// The action is a by-value parameter and so lives in the routine's frame until the next frame,
// after the caller's own copy is gone.
Engine::Routine CallNextFrame(std::function<void()> action)
{
    co_await Engine::NextFrame{};
    action();
}

}  // namespace

// ---- [SECTION] timer text ------------------------------------------------------------------

std::string ZindleTimerText(milliseconds remaining)
{
    // Fractions of a second are cut off. With 3725 seconds left the hours are 3725 / 3600 = 1 and
    // the minutes 62 % 60 = 2, so the text is built from "01" and "02".
    const long long totalSeconds =
        std::max<long long>(0, duration_cast<seconds>(remaining).count());
    return Engine::Format(ZindleButton::HM_TIME, TwoDigits((totalSeconds / 3600) % 24),
                          TwoDigits((totalSeconds / 60) % 60), "#999999");
}

float ZindleRingFill(milliseconds remaining)
{
    const long long totalSeconds =
        std::max<long long>(0, duration_cast<seconds>(remaining).count());
    // The ring empties once a minute: 3725 seconds leave 5 in the current minute, giving 1 - 5/60,
    // about 0.92. At a full minute, and also at zero, the remainder is 0 and the ring is full.
    return 1.0f - static_cast<float>(totalSeconds % 60) / 60.0f;
}

// ---- [SECTION] the prize button ------------------------------------------------------------

namespace
{
// The position of a key is its index in `paths_`, and Awake reads the paths by number. A key added
// or moved here needs the same change there.
constexpr std::array<std::string_view, 11> kButtonKeys = {
    "stateStart",       "stateActive",     "stateClaim",     "stateRedeem",
    "buttonStart",      "buttonActive",    "buttonClaim",    "buttonRedeem",
    "radialTimerImage", "radialTimerText", "activeTimeLabel"};
}  // namespace

// Takes only the child paths along with the component base. The copy finds its references in its
// own Awake, so it doesn't point at the children of the original.
ZindleButton::ZindleButton(const ZindleButton& other)
    : Engine::Component(other), paths_(other.paths_)
{
}

// Only records the child path; the object is looked up in Awake. A key that isn't one of the
// button's own goes on to the base class.
bool ZindleButton::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kButtonKeys, paths_, key, value) ||
           Component::SetSceneProperty(key, value);
}

void ZindleButton::Awake()
{
    // Same order as the first eight entries of kButtonKeys, since the loop below pairs them by
    // index.
    Engine::Handle<Engine::GameObject>* objects[] = {&stateStart,  &stateActive, &stateClaim,
                                                     &stateRedeem, &buttonStart, &buttonActive,
                                                     &buttonClaim, &buttonRedeem};
    for (std::size_t i = 0; i < 8; ++i)
    {
        FE::ResolveRef(*this, paths_[i], *objects[i]);
    }
    FE::ResolveRef(*this, paths_[8], radialTimerImage);
    FE::ResolveRef(*this, paths_[9], radialTimerText);
    FE::ResolveRef(*this, paths_[10], activeTimeLabel);
    // The click actions hold a handle, not `this`, so a click that arrives after the button is
    // gone finds null and does nothing.
    const Engine::Handle<ZindleButton> self(this);
    const auto bind =
        [&self](const Engine::Handle<Engine::GameObject>& button, void (ZindleButton::*click)())
    {
        FE::BindClick(button,
                      [self, click]
                      {
                          if (ZindleButton* b = self.get())
                          {
                              (b->*click)();
                          }
                      });
    };
    bind(buttonStart, &ZindleButton::OnClickStart);
    bind(buttonActive, &ZindleButton::OnClickActive);
    bind(buttonClaim, &ZindleButton::OnClickClaim);
    bind(buttonRedeem, &ZindleButton::OnClickRedeem);
    // Nothing shows until UpdateView has picked a state; otherwise the states as laid out in the
    // scene could appear together.
    for (const auto* state : {&stateStart, &stateActive, &stateClaim, &stateRedeem})
    {
        FE::SetShown(*state, false);
    }
}

void ZindleButton::Start()
{
    StartRoutine(WaitThenUpdate());
}

// The first view needs both the menu core and a finished fetch, because the Start state depends on
// the helper's campaign. `ready` is set by ZindleHelper::Finish, so with the feature switched off
// this keeps waiting and the states stay hidden.
Engine::Routine ZindleButton::WaitThenUpdate()
{
    co_await Engine::WaitUntil{[] { return FE::Core::instance() && FE::Core::instance()->ready; }};
    co_await Engine::WaitUntil{
        [] { return ZindleHelper::instance() && ZindleHelper::instance()->ready; }};
    UpdateView();
}

void ZindleButton::OnEnable()
{
    const Engine::Handle<ZindleButton> self(this);
    // The state depends on the profile's record and on the fetched offer, so a change of either
    // redraws the button. The returned ids are kept for OnDisable.
    profileListener_ = PlayerProfile::profileChangeCallback.Add(
        [self](PlayerProfile&)
        {
            if (ZindleButton* b = self.get())
            {
                b->UpdateView();
            }
        });
    syncListener_ = ZindleHelper::onSync.Add(
        [self]
        {
            if (ZindleButton* b = self.get())
            {
                b->UpdateView();
            }
        });
}

void ZindleButton::OnDisable()
{
    // Each id is swapped for 0 as it is removed, so a second OnDisable can't remove the same id
    // again.
    PlayerProfile::profileChangeCallback.Remove(std::exchange(profileListener_, 0));
    ZindleHelper::onSync.Remove(std::exchange(syncListener_, 0));
}

// The order of the tests decides. An unredeemed prize comes before a running campaign, so the
// player is sent to collect it first. A new offer is considered last, when the profile has nothing
// pending, and needs a campaign id from the helper; with none the button shows no state.
ZindleButton::State ZindleButton::CurrentState()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return State::None;
    }
    if (profile->HaveUnredeemedZindleLoot())
    {
        return State::Redeem;
    }
    if (profile->IsZindleCampaignActive() && !profile->IsActiveZindleCampaignComplete())
    {
        return State::Active;
    }
    if (profile->IsActiveZindleCampaignComplete())
    {
        return State::Claim;
    }
    const ZindleHelper* helper = ZindleHelper::instance();
    return helper != nullptr && !helper->campaignID().empty() ? State::Start : State::None;
}

// At most one of the four states is shown, since each is compared with the same value.
void ZindleButton::UpdateView()
{
    if (!Constants::GameGlobals::zindleEnabled)
    {
        return;
    }
    const State state = CurrentState();
    FE::SetShown(stateStart, state == State::Start);
    FE::SetShown(stateActive, state == State::Active);
    FE::SetShown(stateClaim, state == State::Claim);
    FE::SetShown(stateRedeem, state == State::Redeem);
}

void ZindleButton::Update()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // The countdown is worked out only while the Active state is visible; in the other states this
    // returns at once.
    if (!stateActive || !stateActive->activeInHierarchy() || profile == nullptr)
    {
        return;
    }
    if (profile->IsActiveZindleCampaignComplete())
    {
        // The campaign ran out while being shown. CurrentState now gives Claim or Redeem, which
        // hides the Active state and so ends the countdown from the next frame on.
        UpdateView();
        return;
    }
    const milliseconds remaining = Remaining(*profile);
    SetRing(radialTimerImage, radialTimerText, remaining);
    if (UI::Text* label = activeTimeLabel.get())
    {
        FE::TextHelper::FormatZindleText(*label, "ZINDLE_BUTTON_TEXT_ACTIVE_TIME",
                                         FE::TextHelper::FormatTimer(remaining, false));
    }
}

// Opens the promo popup in its offer form, with the button to start the campaign.
void ZindleButton::OnClickStart()
{
    const Engine::Handle<ZindleButton> self(this);
    if (UIController* menu = Menu())
    {
        menu->ShowZindlePromo(false,
                              [self]
                              {
                                  if (self)
                                      self->UpdateView();
                              });
    }
}

// Opens the same popup in its running form, with the countdown in place of the offer.
void ZindleButton::OnClickActive()
{
    const Engine::Handle<ZindleButton> self(this);
    if (UIController* menu = Menu())
    {
        menu->ShowZindlePromo(true,
                              [self]
                              {
                                  if (self)
                                      self->UpdateView();
                              });
    }
}

// The prize is claimed through the profile first, and the claim popup opens only when the answer
// carries no error. The busy display covers the wait and is taken down before either outcome is
// shown.
void ZindleButton::OnClickClaim()
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    FE::ShowBusy(true);
    const Engine::Handle<ZindleButton> self(this);
    profile->ClaimZindleCampaign(
        [self](const std::string& error)
        {
            FE::ShowBusy(false);
            UIController* menu = Menu();
            if (error.empty())
            {
                // The id comes from the helper's offer if it has one, else from the profile. The
                // claim popup uses it to look up the record in the profile.
                const ZindleHelper* helper = ZindleHelper::instance();
                const PlayerProfile* p = PlayerProfile::instance();
                // The record the claim brought is the running campaign's.
                const std::string cid =
                    helper != nullptr && !helper->campaignID().empty()
                        ? helper->campaignID()
                        : (p != nullptr ? p->zindleCampaignID.value_or("") : std::string());
                if (menu != nullptr)
                {
                    menu->ShowZindleClaim(cid,
                                          [self]
                                          {
                                              if (self)
                                                  self->OnClaimed();
                                          });
                }
                return;
            }
            // The raw error goes to the log only; the player gets the general localized message.
            Kv4::Debug::LogError("Zindle: " + error);
            if (menu == nullptr)
            {
                return;
            }
            Ostrel::UIComponent::UIModal::Params params;
            params.title = FE::TextHelper::FormatZindleText("ZINDLE_CLAIM_ERROR_TITLE");
            params.message = FE::TextHelper::FormatZindleText("ZINDLE_CLAIM_ERROR_MSG");
            params.onPositveAction = [self]
            {
                if (UIController* m = Menu())
                {
                    m->HideModal("");
                }
                if (self)
                {
                    // The view is refreshed after a failed claim too, so the button follows
                    // whatever the profile holds by then.
                    self->UpdateView();
                }
            };
            menu->ShowModal("", params);
        });
}

// For a prize that was claimed but not redeemed, so no claim is sent again: the popup is opened
// directly on the stored record. Does nothing if the record has gone since the button was drawn.
void ZindleButton::OnClickRedeem()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    const PlayerProfile::ZindleCampaign* record =
        profile != nullptr ? profile->GetUnredeemedZindle() : nullptr;
    UIController* menu = Menu();
    if (record == nullptr || menu == nullptr)
    {
        return;
    }
    const Engine::Handle<ZindleButton> self(this);
    menu->ShowZindleClaim(record->id,
                          [self]
                          {
                              if (self)
                                  self->OnClaimed();
                          });
}

// Runs from the claim popup's redeem step, which has already cleared the helper's cached campaign.
// The view drawn here therefore offers no Start; the Sync brings the next offer, and its `onSync`
// draws the button again.
void ZindleButton::OnClaimed()
{
    UpdateView();
    if (ZindleHelper* helper = ZindleHelper::instance())
    {
        helper->Sync(nullptr);
    }
}

// ---- [SECTION] the popups' common base -----------------------------------------------------

bool ZindlePopupBase::SetSceneProperty(std::string_view key, std::string_view value)
{
    // The close button's path is common to the popups below. Their own key lists are tried first
    // and pass unknown keys here.
    if (key == "closeButton")
    {
        closePath_ = std::string(value);
        return true;
    }
    return UIPopup::SetSceneProperty(key, value);
}

// The derived popups call this before resolving their own parts, which gives each of them a
// working close button.
void ZindlePopupBase::Awake()
{
    UIPopup::Awake();
    Engine::Handle<Engine::GameObject> close;
    FE::ResolveRef(*this, closePath_, close);
    FE::BindClick(close,
                  []
                  {
                      if (UIController* menu = Menu())
                      {
                          menu->HidePopup();
                      }
                  });
}

// The callback waits one frame, so it doesn't run in the middle of hiding; it may itself show
// another popup. The routine belongs to the menu and so doesn't depend on this popup staying
// active. Without a menu the callback is dropped.
void ZindlePopupBase::HideThenCall(bool instant, std::function<void()> onClose)
{
    UIPopup::Hide(instant);
    UIController* menu = Menu();
    if (onClose && menu != nullptr)
    {
        menu->StartRoutine(CallNextFrame(std::move(onClose)));
    }
}

// ---- [SECTION] the terms popup -------------------------------------------------------------

namespace
{
// Index 0 is the body text and index 1 the title, as Awake reads them.
constexpr std::array<std::string_view, 2> kTosKeys = {"tos", "title"};
}  // namespace

// Takes the title first and the body second. The close callback replaces the one from the previous
// showing.
void ZindleTOSPopup::Configure(const std::string& titleText, const std::string& text,
                               std::function<void()> onClose)
{
    onClose_ = std::move(onClose);
    FE::SetLabel(tos, text);
    FE::SetLabel(title, titleText);
}

bool ZindleTOSPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kTosKeys, paths_, key, value) ||
           ZindlePopupBase::SetSceneProperty(key, value);
}

void ZindleTOSPopup::Awake()
{
    ZindlePopupBase::Awake();
    FE::ResolveRef(*this, paths_[0], tos);
    FE::ResolveRef(*this, paths_[1], title);
}

// ---- [SECTION] the promo popup -------------------------------------------------------------

namespace
{
// In the order in which Awake reads `paths_`, from 0 to 10; keep the two in step.
constexpr std::array<std::string_view, 11> kPromoKeys = {"activeObject",
                                                         "notActiveObject",
                                                         "image",
                                                         "campaignName",
                                                         "campaignDescription",
                                                         "campaignTime",
                                                         "campaignTimeActive",
                                                         "radialTimerImage",
                                                         "radialTimerText",
                                                         "button",
                                                         "buttonTerms"};
}  // namespace

bool ZindlePromoPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kPromoKeys, paths_, key, value) ||
           ZindlePopupBase::SetSceneProperty(key, value);
}

// Both buttons reach the popup through a handle, so a click after its destruction has no effect.
void ZindlePromoPopup::Awake()
{
    ZindlePopupBase::Awake();
    FE::ResolveRef(*this, paths_[0], activeObject);
    FE::ResolveRef(*this, paths_[1], notActiveObject);
    FE::ResolveRef(*this, paths_[2], image);
    FE::ResolveRef(*this, paths_[3], campaignName);
    FE::ResolveRef(*this, paths_[4], campaignDescription);
    FE::ResolveRef(*this, paths_[5], campaignTime);
    FE::ResolveRef(*this, paths_[6], campaignTimeActive);
    FE::ResolveRef(*this, paths_[7], radialTimerImage);
    FE::ResolveRef(*this, paths_[8], radialTimerText);
    FE::ResolveRef(*this, paths_[9], button);
    FE::ResolveRef(*this, paths_[10], buttonTerms);
    const Engine::Handle<ZindlePromoPopup> self(this);
    FE::BindClick(button,
                  [self]
                  {
                      if (self)
                          self->OnClickActivate();
                  });
    FE::BindClick(buttonTerms,
                  [self]
                  {
                      if (self)
                          self->OnTerms();
                  });
}

// Called before each showing and again once a campaign has started, when it turns the open popup
// from the offer form into the running one. Without a helper the texts are empty and the picture
// is hidden, but the form is still set.
void ZindlePromoPopup::Configure(bool isActive, std::function<void()> onActivate)
{
    onActivate_ = std::move(onActivate);
    const ZindleHelper* helper = ZindleHelper::instance();
    // The terms are copied, so OnTerms shows those that belong to this showing even if the helper
    // has fetched another campaign meanwhile.
    terms_ = helper != nullptr ? helper->terms() : std::string();
    // With no terms the button can't be pressed, so OnTerms isn't reached with an empty text.
    FE::SetPressable(buttonTerms, !terms_.empty());
    SetPicture(image, helper != nullptr ? helper->boxImage.get() : nullptr);
    FE::SetLabel(campaignName, helper != nullptr ? helper->campaignName() : std::string());
    FE::SetLabel(campaignDescription,
                 helper != nullptr ? helper->campaignDescription() : std::string());
    // The full length of a campaign, with the setting taken as seconds: 7200 there is two hours.
    // The time left is written separately, in Update.
    if (UI::Text* label = campaignTime.get())
    {
        FE::TextHelper::FormatZindleText(
            *label, "ZINDLE_PROMO_POPUP_TIME",
            FE::TextHelper::FormatTimer(seconds(Constants::GameGlobals::zindleActiveTime), false));
    }
    FE::SetShown(activeObject, isActive);
    FE::SetShown(notActiveObject, !isActive);
}

void ZindlePromoPopup::Update()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // Works only while the popup is fully in use and its running form is visible;
    // `campaignTimeActive` being active in the hierarchy is the test for that form.
    if (!isShowing_ || isHiding_ || !campaignTimeActive ||
        !campaignTimeActive->gameObject()->activeInHierarchy() || profile == nullptr)
    {
        return;
    }
    if (profile->IsActiveZindleCampaignComplete())
    {
        // HidePopup acts on whatever the menu has open, so this popup first makes sure that it is
        // the active one. Otherwise it could close another popup, such as the terms shown from
        // here.
        if (UIController* menu = Menu(); menu != nullptr && menu->IsActivePopup(*this))
        {
            menu->HidePopup();
        }
        return;
    }
    const milliseconds remaining = Remaining(*profile);
    FE::TextHelper::FormatZindleText(*campaignTimeActive, "ZINDLE_PROMO_POPUP_TIME",
                                     FE::TextHelper::FormatTimer(remaining, true));
    SetRing(radialTimerImage, radialTimerText, remaining);
}

// Starts the campaign on offer through the profile. The popup stays open and changes form when the
// answer comes.
void ZindlePromoPopup::OnClickActivate()
{
    PlayerProfile* profile = PlayerProfile::instance();
    const ZindleHelper* helper = ZindleHelper::instance();
    if (profile == nullptr || helper == nullptr)
    {
        return;
    }
    FE::ShowBusy(true);
    const Engine::Handle<ZindlePromoPopup> self(this);
    profile->StartZindleCampaign(helper->campaignID(),
                                 [self]
                                 {
                                     // Notifications are asked for only after the player has
                                     // started a campaign, and only if they aren't already
                                     // enabled.
                                     if (!Kv4::NotificationHelper::AreNotificationsEnabled())
                                     {
                                         Kv4::NotificationHelper::RegisterForNotifications();
                                     }
                                     if (ZindlePromoPopup* popup = self.get())
                                     {
                                         // Configure takes the callback by value, so this passes a
                                         // copy and the stored one survives being assigned again.
                                         popup->Configure(true, popup->onActivate_);
                                     }
                                     // Outside the test for the popup, so the busy display goes
                                     // away even when the popup has been destroyed.
                                     FE::ShowBusy(false);
                                 });
}

void ZindlePromoPopup::OnTerms()
{
    UIController* menu = Menu();
    // The terms popup is one of the menu's popups beside this one.
    if (!termsPopup && menu != nullptr)
    {
        // Looked up at the first press and kept in the handle; it is searched for again only if
        // that handle is empty.
        termsPopup = menu->FindPopup<ZindleTOSPopup>();
    }
    ZindleTOSPopup* popup = termsPopup.get();
    if (popup == nullptr || menu == nullptr)
    {
        return;
    }
    const ZindleHelper* helper = ZindleHelper::instance();
    const Engine::Handle<ZindlePromoPopup> self(this);
    // Closing the terms is meant to bring the promo popup back. It is shown again without
    // Configure, so it keeps its form, texts and start callback.
    popup->Configure(helper != nullptr ? helper->campaignName() : std::string(), terms_,
                     [self]
                     {
                         if (ZindlePromoPopup* promo = self.get(); promo && Menu())
                         {
                             Menu()->ShowPopup(*promo);
                         }
                     });
    menu->ShowPopup(*popup);
}

// ---- [SECTION] the claim popup -------------------------------------------------------------

namespace
{
// Awake reads the paths by these positions.
constexpr std::array<std::string_view, 4> kClaimKeys = {"image", "winMessage", "code",
                                                        "buttonRedeem"};
}  // namespace

bool ZindleClaimPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kClaimKeys, paths_, key, value) ||
           ZindlePopupBase::SetSceneProperty(key, value);
}

void ZindleClaimPopup::Awake()
{
    ZindlePopupBase::Awake();
    FE::ResolveRef(*this, paths_[0], image);
    FE::ResolveRef(*this, paths_[1], winMessage);
    FE::ResolveRef(*this, paths_[2], code);
    FE::ResolveRef(*this, paths_[3], buttonRedeem);
    const Engine::Handle<ZindleClaimPopup> self(this);
    FE::BindClick(buttonRedeem,
                  [self]
                  {
                      if (self)
                          self->OnRedeemCampaign();
                  });
}

// Fills the popup from the profile's record of campaign `cid`; an unknown id gives empty texts.
// The picture is the helper's promo sprite if that has loaded, else the record's key image through
// the texture cache.
void ZindleClaimPopup::Configure(const std::string& cid, std::function<void()> onRedeem)
{
    // Cleared first, so a download begun for an earlier prize no longer matches and can't put its
    // picture here. It stays empty when the helper's sprite is used, and OnRedeemCampaign then has
    // no file to delete.
    cachedImageUrl_.clear();
    onRedeem_ = std::move(onRedeem);
    cid_ = cid;
    const PlayerProfile* profile = PlayerProfile::instance();
    const PlayerProfile::ZindleCampaign* record =
        profile != nullptr ? profile->GetZindleCampaign(cid) : nullptr;
    FE::SetLabel(winMessage, record != nullptr ? record->winningMessage : std::string());
    FE::SetLabel(code, record != nullptr ? record->redemptionCode : std::string());
    const ZindleHelper* helper = ZindleHelper::instance();
    if (helper != nullptr && helper->promoImage)
    {
        SetPicture(image, helper->promoImage.get());
        return;
    }
    // Hides the previous prize's picture; if no download follows or it fails, the image stays
    // hidden.
    SetPicture(image, nullptr);
    auto* client = QuorvaneLumettaSDK::LumettaConnect::instance();
    if (record == nullptr || record->keyImageURL.empty() || client == nullptr ||
        client->textureCache() == nullptr)
    {
        return;
    }
    // Must be set before LoadTexture: a cached file answers inside that call, and the callback
    // compares its address with this one.
    cachedImageUrl_ = record->keyImageURL;
    const Engine::Handle<ZindleClaimPopup> self(this);
    // The default picture is null, so a failed download arrives as null and is ignored below.
    client->textureCache()->LoadTexture(
        cachedImageUrl_, nullptr,
        [self](const std::string& url, const QuorvaneLumettaSDK::Picture& picture)
        {
            ZindleClaimPopup* popup = self.get();
            if (popup != nullptr && url == popup->cachedImageUrl_ && picture)
            {
                SetPicture(popup->image, MakePrizeSprite(picture, "ZindlePrize"));
            }
        });
}

// Looks the record up again by the stored id, since the profile may have changed after Configure.
// Without a record nothing is sent.
void ZindleClaimPopup::OnRedeemCampaign()
{
    PlayerProfile* profile = PlayerProfile::instance();
    const PlayerProfile::ZindleCampaign* record =
        profile != nullptr ? profile->GetZindleCampaign(cid_) : nullptr;
    if (record == nullptr)
    {
        return;
    }
    // A copy, because the record belongs to the profile and may change or go while the request
    // runs; the answer still needs its address and code.
    const PlayerProfile::ZindleCampaign kept = *record;
    FE::ShowBusy(true);
    const Engine::Handle<ZindleClaimPopup> self(this);
    profile->RedeemZindleCampaign(
        kept.id, kept.redemptionCode,
        [self, kept]
        {
            ZindleClaimPopup* popup = self.get();
            auto* client = QuorvaneLumettaSDK::LumettaConnect::instance();
            if (popup != nullptr && !popup->cachedImageUrl_.empty() && client != nullptr &&
                client->textureCache() != nullptr)
            {
                // A redeemed prize's picture isn't needed here again, so its file is removed.
                client->textureCache()->DeleteFromCache(popup->cachedImageUrl_);
            }
            if (ZindleHelper* helper = ZindleHelper::instance())
            {
                // Done before `onRedeem_`, whose handler redraws the prize button: with the old
                // campaign still cached it could offer Start for the prize just redeemed.
                helper->ClearCachedCampaignData();
            }
            if (popup != nullptr && popup->onRedeem_)
            {
                // The callback belongs to the popup and is skipped if the popup is gone. The steps
                // after it use only the copied record and the menu, so they run either way.
                popup->onRedeem_();
            }
            QuorvaneLumettaSDK::LumettaConnectBase::InternalRedeemPrizeCode(kept.redemptionURL,
                                                                            kept.redemptionCode);
            FE::ShowBusy(false);
            if (UIController* menu = Menu())
            {
                menu->HidePopup();
            }
        });
}

// ---- [SECTION] the history rows and popup --------------------------------------------------

namespace
{
// Index 0 is the row's label and index 1 its button.
constexpr std::array<std::string_view, 2> kEntryKeys = {"campaignName", "button"};
// Index 0 is the row to copy from and index 1 the parent that holds the rows.
constexpr std::array<std::string_view, 2> kHistoryKeys = {"rowTemplate", "container"};
}  // namespace

// Rows are made from the template, so the copy takes its child paths but not its references, which
// would lead to the template's own label and button. The entry and callback are left out too;
// Configure supplies them.
ZindleHistoryEntry::ZindleHistoryEntry(const ZindleHistoryEntry& other)
    : Engine::Component(other), paths_(other.paths_)
{
}

bool ZindleHistoryEntry::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kEntryKeys, paths_, key, value) ||
           Component::SetSceneProperty(key, value);
}

// Binds the click here rather than in Configure, because rows are configured again at each showing
// and the binding is needed once.
void ZindleHistoryEntry::Awake()
{
    FE::ResolveRef(*this, paths_[0], campaignName);
    FE::ResolveRef(*this, paths_[1], button);
    const Engine::Handle<ZindleHistoryEntry> self(this);
    FE::BindClick(button,
                  [self]
                  {
                      if (self)
                          self->OnClick();
                  });
}

// Gives a new or reused row its prize. The label must be resolved here as well as in Awake, or a
// new row's name would have nowhere to go. A null entry leaves the name empty and makes OnClick do
// nothing.
void ZindleHistoryEntry::Configure(QuorvaneLumettaSDK::HistoryPtr entry,
                                   std::function<void()> onClose)
{
    entry_ = std::move(entry);
    onClose_ = std::move(onClose);
    // A new row is configured before it first wakes.
    FE::ResolveRef(*this, paths_[0], campaignName);
    FE::SetLabel(campaignName, entry_ ? entry_->campaignName : std::string());
}

// Opens the redeem popup for this row's prize. The callback captures nothing, so it still works if
// the row has been hidden or reassigned by then.
void ZindleHistoryEntry::OnClick()
{
    if (UIController* menu = Menu(); menu != nullptr && entry_)
    {
        // Closing the redeem popup comes back to the list.
        menu->ShowZindleHistoryRedeem(entry_,
                                      []
                                      {
                                          if (UIController* m = Menu())
                                          {
                                              m->ShowZindleHistory(nullptr);
                                          }
                                      });
    }
}

bool ZindleHistoryPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kHistoryKeys, paths_, key, value) ||
           ZindlePopupBase::SetSceneProperty(key, value);
}

// The template is only a pattern for rows, so it is hidden from the start.
void ZindleHistoryPopup::Awake()
{
    ZindlePopupBase::Awake();
    FE::ResolveRef(*this, paths_[0], rowTemplate);
    FE::ResolveRef(*this, paths_[1], container);
    FE::SetShown(rowTemplate, false);
}

// Rebuilds the list from the helper's history at each showing, so it reflects the latest fetch.
// With no helper, history or template the list stays empty.
void ZindleHistoryPopup::Configure(std::function<void()> onClose)
{
    onClose_ = std::move(onClose);
    Engine::GameObject* parent = container.get();
    if (parent == nullptr)
    {
        return;
    }
    Engine::Transform& rows = *parent->transform();
    // Rows from the previous showing are hidden first. If that list had five prizes and this one
    // has three, the two left over must not stay visible.
    for (std::size_t i = 0; i < rows.childCount(); ++i)
    {
        rows.GetChild(i)->gameObject()->SetActive(false);
    }
    const ZindleHelper* helper = ZindleHelper::instance();
    const ZindleHistoryEntry* templ = rowTemplate.get();
    if (helper == nullptr || !helper->history() || templ == nullptr)
    {
        return;
    }
    std::size_t index = 0;
    for (const QuorvaneLumettaSDK::HistoryPtr& entry : *helper->history())
    {
        // The index counts up with the entries, so each prize asks for its own row.
        ZindleHistoryEntry* row = Ostrel::UIComponent::UIHelper::GetItem(index++, *templ, rows);
        if (row != nullptr)
        {
            row->Configure(entry, nullptr);
            // Shown only after Configure, so a row never appears with the previous prize's name.
            row->gameObject()->SetActive(true);
        }
    }
}

// ---- [SECTION] the history redeem popup ----------------------------------------------------

namespace
{
// Image, code and button, in the order Awake reads them.
constexpr std::array<std::string_view, 3> kHistoryRedeemKeys = {"image", "code", "buttonRedeem"};
}  // namespace

bool ZindleHistoryRedeemPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kHistoryRedeemKeys, paths_, key, value) ||
           ZindlePopupBase::SetSceneProperty(key, value);
}

void ZindleHistoryRedeemPopup::Awake()
{
    ZindlePopupBase::Awake();
    FE::ResolveRef(*this, paths_[0], image);
    FE::ResolveRef(*this, paths_[1], code);
    FE::ResolveRef(*this, paths_[2], buttonRedeem);
    const Engine::Handle<ZindleHistoryRedeemPopup> self(this);
    FE::BindClick(buttonRedeem,
                  [self]
                  {
                      if (self)
                          self->OnCickAndGo();
                  });
}

// Shows a past prize from the history entry alone, without the profile's record or the helper's
// sprites. A null entry leaves an empty code and no picture.
void ZindleHistoryRedeemPopup::Configure(QuorvaneLumettaSDK::HistoryPtr entry,
                                         std::function<void()> onClose)
{
    history_ = std::move(entry);
    onClose_ = std::move(onClose);
    // The previous prize's picture is hidden until this entry's own one arrives.
    SetPicture(image, nullptr);
    FE::SetLabel(code, history_ ? history_->redemptionCode : std::string());
    if (!history_)
    {
        return;
    }
    const Engine::Handle<ZindleHistoryRedeemPopup> self(this);
    // A null picture counts as a failed load: it is logged and the image stays hidden, while the
    // code remains usable.
    history_->LoadPromoTexture(
        {},
        [self](const std::string& cookie, const QuorvaneLumettaSDK::Picture& picture)
        {
            if (!picture)
            {
                Kv4::Debug::LogErrorf(
                    "ZindleHistoryRedeemPopup promo texture download "
                    "failed: {0}",
                    cookie);
                return;
            }
            if (ZindleHistoryRedeemPopup* popup = self.get())
            {
                SetPicture(popup->image, MakePrizeSprite(picture, "ZindleHistoryPrize"));
            }
        });
}

// Passes on the entry's address and code without a request through the profile, unlike the claim
// popup. The popup stays open, so the player can press again.
void ZindleHistoryRedeemPopup::OnCickAndGo()
{
    if (history_)
    {
        QuorvaneLumettaSDK::LumettaConnectBase::InternalRedeemPrizeCode(history_->redemptionURL,
                                                                        history_->redemptionCode);
    }
}

// ---- [SECTION] the menu controller's and the options screen's prize parts ------------------

namespace Ostrel::UIComponent
{
// Configures before showing, so the popup doesn't appear with its previous content. If the menu
// has no such popup, nothing opens and the callback is dropped; the three methods below work the
// same way.
void UIController::ShowZindlePromo(bool isActive, std::function<void()> onActivate)
{
    if (ZindlePromoPopup* popup = FindPopup<ZindlePromoPopup>())
    {
        popup->Configure(isActive, std::move(onActivate));
        ShowPopup(*popup);
    }
}

// `cid` need not be the campaign on offer: the prize button also passes the id of an older
// unredeemed record.
void UIController::ShowZindleClaim(const std::string& cid, std::function<void()> onRedeem)
{
    if (ZindleClaimPopup* popup = FindPopup<ZindleClaimPopup>())
    {
        popup->Configure(cid, std::move(onRedeem));
        ShowPopup(*popup);
    }
}

// Called again when a redeem popup opened from a row closes, so the list is rebuilt on the way
// back.
void UIController::ShowZindleHistory(std::function<void()> onClose)
{
    if (ZindleHistoryPopup* popup = FindPopup<ZindleHistoryPopup>())
    {
        popup->Configure(std::move(onClose));
        ShowPopup(*popup);
    }
}

// The entry is shared with the history list, so it stays valid here even if a new fetch replaces
// that list.
void UIController::ShowZindleHistoryRedeem(QuorvaneLumettaSDK::HistoryPtr entry,
                                           std::function<void()> onClose)
{
    if (ZindleHistoryRedeemPopup* popup = FindPopup<ZindleHistoryRedeemPopup>())
    {
        popup->Configure(std::move(entry), std::move(onClose));
        ShowPopup(*popup);
    }
}
}  // namespace Ostrel::UIComponent

// With the feature on and no past prizes, the hide setting decides: if set, the button is hidden;
// if not, it is shown but can't be pressed. With the feature off it is hidden whatever the history
// holds.
void UIOptionsScreen::UpdateZindleButton()
{
    const ZindleHelper* helper = ZindleHelper::instance();
    const bool hasHistory = helper != nullptr && helper->hasHistory();
    FE::SetShown(zindleHistroyButton,
                 Constants::GameGlobals::zindleEnabled &&
                     (hasHistory || !Constants::GameGlobals::zindleHideHistoryIfEmpty));
    FE::SetPressable(zindleHistroyButton, hasHistory);
}

// Call with true and false in turn: only one listener id is kept, so a second true would lose the
// first. False without a listener passes the id 0.
void UIOptionsScreen::ListenZindle(bool listen)
{
    if (!listen)
    {
        ZindleHelper::onSync.Remove(std::exchange(zindleListener_, 0));
        return;
    }
    const Engine::Handle<UIOptionsScreen> self(this);
    zindleListener_ = ZindleHelper::onSync.Add(
        [self]
        {
            if (UIOptionsScreen* screen = self.get())
            {
                screen->UpdateZindleButton();
            }
        });
}

// These strings are the names the component types are registered under, so renaming a class must
// not change its string without the scenes that use it.
void RegisterZindleScreenComponentTypes()
{
    Engine::ComponentTypes::Register<ZindleButton>("ZindleButton");
    Engine::ComponentTypes::Register<ZindleTOSPopup>("ZindleTOSPopup");
    Engine::ComponentTypes::Register<ZindlePromoPopup>("ZindlePromoPopup");
    Engine::ComponentTypes::Register<ZindleClaimPopup>("ZindleClaimPopup");
    Engine::ComponentTypes::Register<ZindleHistoryEntry>("ZindleHistoryEntry");
    Engine::ComponentTypes::Register<ZindleHistoryPopup>("ZindleHistoryPopup");
    Engine::ComponentTypes::Register<ZindleHistoryRedeemPopup>("ZindleHistoryRedeemPopup");
}

// Registers the prize service's client, its own popups, the fetching helper and the game's
// screens, so one call covers the whole feature. A new component type belongs in one of these four
// functions.
void RegisterPrizeComponentTypes()
{
    QuorvaneLumettaSDK::RegisterLumettaComponentTypes();
    QuorvaneLumettaSDK::RegisterLumettaPopupComponentTypes();
    RegisterZindleComponentTypes();
    RegisterZindleScreenComponentTypes();
}
