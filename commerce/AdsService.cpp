/*
 * Runs adverts through the AdsPlatform mediation layer and reports their progress to the game as
 * Open, Closed and Failed states. A show request stores the game's placement id, checks
 * availability and starts the advert; the outcome comes back as a platform event. Rewarded video
 * events are acted on at once, while interstitial and offerwall states wait in locked queues that
 * Update empties. Handlers receive the game's placement id, not the resolved one. CreateService
 * comes first, since Initialize installs the listener that brings the events in.
 */
#include "commerce/AdsService.h"

#include <charconv>

#include "data/AdSettings.h"
#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "meta/MetaAnalytics.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/prefs/Prefs.h"

namespace Ads
{
namespace
{
// The mediation service's events, received on the service's object.
class MediationEvents final : public Engine::Component, public AdsPlatform::Listener
{
public:
    std::function<void(const AdsPlatform::Event&)> onEvent;

    ~MediationEvents() override { AdsPlatform::SetListener(nullptr); }
    void OnAdEvent(const AdsPlatform::Event& event) override
    {
        if (onEvent)
        {
            onEvent(event);
        }
    }
};

const std::string& Provider()
{
    return AdsPlatform::CurrentSettings().provider;
}

const std::string& Version()
{
    return AdsPlatform::CurrentSettings().version;
}

// Reads the leading integer of the "credits" field: "25" gives 25, while a missing field, text
// that does not start with a number or a number too large for int gives 0, which the caller takes
// as nothing to add.
int ParseCredits(const AdsPlatform::Event& event)
{
    const auto it = event.data.find("credits");
    int credits = 0;
    if (it != event.data.end())
    {
        const std::string& text = it->second;
        std::from_chars(text.data(), text.data() + text.size(), credits);
    }
    return credits;
}
}  // namespace

void AdsService::CreateService()
{
    if (Service::activeService != nullptr)
    {
        return;
    }
    Engine::GameObject* object = Engine::GameObject::Create(std::string(kObjectName));
    // The object has to survive scene changes, as it carries the event listener and any states
    // still queued.
    Engine::DontDestroyOnLoad(object);
    AdsService* service = object->AddComponent<AdsService>();
    service->Initialize();
    Activate(service);
}

std::string AdsService::ApplicationKey()
{
    return BuildVersion::adsAppKey();
}

AdsService::~AdsService() = default;

// Targeting is subscribed on every call, but the platform is set up only once, guarded by
// _sdkInitialized. The listener and user id are in place before Init, so that events raised during
// start-up already reach OnMediationEvent.
void AdsService::Initialize()
{
    if (!SubscribeTargeting())
    {
        Kv4::Debug::LogError("AdsService: no user data to read the advert targeting from");
    }
    if (_sdkInitialized)
    {
        return;
    }
    MediationEvents* events = gameObject()->AddComponent<MediationEvents>();
    // The lambda holds a handle instead of this, so an event arriving after the service is
    // destroyed is dropped.
    const Engine::Handle<AdsService> self(this);
    events->onEvent = [self](const AdsPlatform::Event& event)
    {
        if (AdsService* s = self.get())
        {
            s->OnMediationEvent(event);
        }
    };
    AdsPlatform::SetListener(events);
    AdsPlatform::SetClientSideCallbacks(true);
    AdsPlatform::SetUserId(_userData ? _userData->uniqueId : std::string());
    AdsPlatform::Init(ApplicationKey());
    _sdkInitialized = true;
}

bool AdsService::ShouldDisableAdForSpender() const
{
    return targeting_.spenderType != 0 &&
           Constants::AdsConstants::disableInterstitialsForSpenders();
}

std::optional<std::string> AdsService::Resolve(AdType type, std::string_view placementId) const
{
    return ResolvePlacement(type, placementId, ShouldDisableAdForSpender());
}

// Flattens "no placement" to an empty string, so callers must treat empty as nothing to show.
std::string AdsService::GetCurrentPlacementForID(AdType type, std::string_view placementId)
{
    return Resolve(type, placementId).value_or(std::string());
}

// Asks about the kind as a whole, without a placement or its cap; the banner is the exception,
// judged by the cap of "DefaultBanner".
bool AdsService::IsAdAvailable(AdType type)
{
    if (!targeting_.adsActive)
    {
        return false;
    }
    switch (type)
    {
        case AdType::RewardedVideo:
            return AdsPlatform::IsRewardedVideoAvailable() && targeting_.NextOfferPassed();
        case AdType::Interstitial:
            return AdsPlatform::IsInterstitialReady();
        case AdType::Offerwall:
            return Constants::AdsConstants::offerwallEnabled() &&
                   AdsPlatform::IsOfferwallAvailable();
        case AdType::Banner:
            return !AdsPlatform::IsBannerPlacementCapped("DefaultBanner");
    }
    return false;
}

bool AdsService::PlacementOk(AdType type, const std::string& p) const
{
    switch (type)
    {
        case AdType::RewardedVideo:
            return AdsPlatform::IsRewardedVideoAvailable() &&
                   !AdsPlatform::IsRewardedVideoPlacementCapped(p) && targeting_.NextOfferPassed();
        case AdType::Interstitial:
            return AdsPlatform::IsInterstitialReady() &&
                   !AdsPlatform::IsInterstitialPlacementCapped(p);
        case AdType::Offerwall:
            return Constants::AdsConstants::offerwallEnabled() &&
                   AdsPlatform::IsOfferwallAvailable();
        case AdType::Banner:
            return !AdsPlatform::IsBannerPlacementCapped(p);
    }
    return false;
}

// A rewarded video counts as capped until NextOfferPassed holds, and an offerwall has no cap. An
// unknown type falls through to true here and to false in PlacementOk, so both answers keep it
// from being shown.
bool AdsService::PlacementCapped(AdType type, const std::string& p) const
{
    switch (type)
    {
        case AdType::RewardedVideo:
            return AdsPlatform::IsRewardedVideoPlacementCapped(p) || !targeting_.NextOfferPassed();
        case AdType::Interstitial:
            return AdsPlatform::IsInterstitialPlacementCapped(p);
        case AdType::Offerwall:
            return false;
        case AdType::Banner:
            return AdsPlatform::IsBannerPlacementCapped(p);
    }
    return true;
}

// Not the opposite of IsAdPlacementCapped. With adverts active, a rewarded placement under its cap
// and the next offer due, but no video loaded, both give false; a screen can thus tell "not ready
// yet" from "limit reached".
bool AdsService::IsAdPlacementAvailable(AdType type, std::string_view placementId)
{
    if (!targeting_.adsActive)
    {
        return false;
    }
    const auto p = Resolve(type, placementId);
    return p && !p->empty() && PlacementOk(type, *p) && !PlacementCapped(type, *p);
}

bool AdsService::IsAdPlacementCapped(AdType type, std::string_view placementId)
{
    if (!targeting_.adsActive)
    {
        return true;
    }
    const auto p = Resolve(type, placementId);
    return !p || PlacementCapped(type, *p);
}

void AdsService::ShowRewardedVideo(std::string_view placementId)
{
    // Stored before the check, because the Failed state below is reported under this id too.
    _activeRewardedVideoId = std::string(placementId);
    if (IsAdPlacementAvailable(AdType::RewardedVideo, placementId))
    {
        ShowResolved(AdType::RewardedVideo, *Resolve(AdType::RewardedVideo, placementId));
    }
    else
    {
        SendAdStateChanged(AdType::RewardedVideo, AdState::Failed);
    }
}

bool AdsService::AreInterstitialsEnabled()
{
    return !ShouldDisableAdForSpender() && targeting_.adsActive && !targeting_.interstitialsOff &&
           Constants::AdsConstants::intersitialsEnabled();
}

void AdsService::LoadInterstitial()
{
    // Loading is not tied to a placement, so readiness announced here carries an empty id. An
    // advert already loaded is announced at once, from inside this call; otherwise
    // InterstitialReady arrives later through the queue and Update.
    _activeInterstitialId.clear();
    if (targeting_.adsActive && AdsPlatform::IsInterstitialReady())
    {
        onInterstitial_(AdState::InterstitialReady, _activeInterstitialId);
        return;
    }
    AdsPlatform::LoadInterstitial();
}

void AdsService::ShowInterstitial(std::string_view placementId)
{
    _activeInterstitialId = std::string(placementId);
    if (IsAdPlacementAvailable(AdType::Interstitial, placementId))
    {
        ShowResolved(AdType::Interstitial, *Resolve(AdType::Interstitial, placementId));
    }
    else
    {
        SendAdStateChanged(AdType::Interstitial, AdState::Failed);
    }
}

void AdsService::ShowOfferwall(std::string_view placementId)
{
    // A non-empty id marks an offerwall as in progress. SendAdStateChanged clears it on Closed or
    // Failed, so a refused request below frees the slot again at once.
    if (!_activeOfferwallId.empty())
    {
        Kv4::Debug::LogError("AdsService: already showing an offerwall");
        return;
    }
    _activeOfferwallId = std::string(placementId);
    if (IsAdPlacementAvailable(AdType::Offerwall, placementId))
    {
        ShowResolved(AdType::Offerwall, _activeOfferwallId);
    }
    else
    {
        SendAdStateChanged(AdType::Offerwall, AdState::Failed);
    }
}

int AdsService::GetOfferwallReward()
{
    return Prefs::GetInt(UNCLAIMED_GOLD_PREF, 0);
}

// Claiming takes two steps: read GetOfferwallReward first, then reset, as the stored amount is
// gone after this.
void AdsService::ResetOfferwallReward()
{
    Prefs::SetInt(UNCLAIMED_GOLD_PREF, 0);
    Prefs::Save();
}

bool AdsService::AreBannersEnabled()
{
    return !ShouldDisableAdForSpender() && targeting_.adsActive && !targeting_.bannersOff;
}

void AdsService::ShowBanner(std::string_view placementId, BannerPosition bannerPosition)
{
    _activeBannerId = std::string(placementId);
    if (!IsAdPlacementAvailable(AdType::Banner, placementId))
    {
        return;
    }
    const std::string p = GetCurrentPlacementForID(AdType::Banner, placementId);
    if (p.empty())
    {
        return;
    }
    AdsPlatform::LoadBanner(p, bannerPosition == BannerPosition::Top
                                   ? AdsPlatform::BannerPosition::Top
                                   : AdsPlatform::BannerPosition::Bottom);
    ShowResolved(AdType::Banner, p);
}

void AdsService::HideBanner(std::string_view placementId)
{
    // Only the latest requested placement may hide the banner. If a screen has since asked for
    // BA_MainMenus_Perks, a late hide for BA_MainMenus_Play is ignored and the newer banner stays.
    if (placementId != _activeBannerId)
    {
        return;
    }
    _activeBannerId.clear();
    AdsPlatform::HideBanner();
}

void AdsService::OnUserAccountSwitched()
{
    if (_sdkInitialized && _userData)
    {
        AdsPlatform::SetUserId(_userData->uniqueId);
    }
}

void AdsService::OnApplicationPause(bool paused)
{
    if (!_sdkInitialized)
    {
        return;
    }
    AdsPlatform::OnApplicationPause(paused);
    // Returning to the game asks for offerwall credits again; the stored total grows only when an
    // OfferwallCredited event comes in.
    if (!paused)
    {
        AdsPlatform::GetOfferwallCredits();
    }
}

void AdsService::ShowResolved(AdType type, const std::string& p)
{
    switch (type)
    {
        case AdType::RewardedVideo:
            // Cleared before each show, so a reward earned in an earlier video cannot complete
            // this one.
            _rewardedAdCompleted = false;
            AdsPlatform::ShowRewardedVideo(p);
            SendAdStateChanged(type, AdState::Open);
            break;
        case AdType::Interstitial:
            AdsPlatform::ShowInterstitial(p);
            SendAdStateChanged(type, AdState::Open);
            break;
        case AdType::Offerwall:
            AdsPlatform::ShowOfferwall(p);
            SendAdStateChanged(type, AdState::Open);
            break;
        case AdType::Banner:
            AdsPlatform::DisplayBanner();
            break;
    }
    MetaAnalytics::ReportClientAdShow(std::string(AdTypeName(type)), p, Provider(), Version());
}

void AdsService::SendAdStateChanged(AdType type, AdState state)
{
    switch (type)
    {
        case AdType::RewardedVideo:
            onRewarded_(state, _activeRewardedVideoId);
            break;
        case AdType::Interstitial:
            onInterstitial_(state, _activeInterstitialId);
            break;
        case AdType::Offerwall:
        {
            // The id is copied and then cleared before the handlers run, so they still learn which
            // offerwall ended and may open another one from inside the callback.
            const std::string id = _activeOfferwallId;
            if (state == AdState::Closed || state == AdState::Failed)
            {
                _activeOfferwallId.clear();
            }
            onOfferwall_(state, id);
            break;
        }
        case AdType::Banner:
            return;
    }
    Duck(state);
}

void AdsService::ReportComplete(AdType type, bool completed)
{
    MetaAnalytics::ReportClientAdComplete(std::string(AdTypeName(type)), ActiveId(type), Provider(),
                                          Version(), completed);
}

void AdsService::ReportError(AdType type, const std::string& error)
{
    MetaAnalytics::ReportClientAdError(std::string(AdTypeName(type)), ActiveId(type), Provider(),
                                       Version(), error);
}

// Covers the close event arriving ahead of the reward event. It checks once a frame until the
// reward is noted or the timeout runs out, then sends Closed or Failed accordingly. Unscaled time
// keeps the countdown going when the game's time scale is zero.
Engine::Routine AdsService::WaitForReward()
{
    float remaining = WAIT_FOR_REWARD_TIMEOUT;
    while (!_rewardedAdCompleted && remaining > 0)
    {
        co_await Engine::NextFrame{};
        remaining -= Engine::Time::unscaledDeltaTime();
    }
    const bool completed = _rewardedAdCompleted;
    SendAdStateChanged(AdType::RewardedVideo, completed ? AdState::Closed : AdState::Failed);
    ReportComplete(AdType::RewardedVideo, completed);
}

void AdsService::OnMediationEvent(const AdsPlatform::Event& event)
{
    using Kind = AdsPlatform::EventKind;
    const auto queueInterstitial = [this](InterstitialAdEvent e)
    {
        std::lock_guard lock(_interstitialAdEventsLock);
        _interstitialAdEvents.push_back(e);
    };
    const auto queueOfferwall = [this](AdState s)
    {
        std::lock_guard lock(_offerwallAdStatesLock);
        _offerwallAdStates.push_back(s);
    };
    switch (event.kind)
    {
        case Kind::Rewarded:
            _rewardedAdCompleted = true;
            break;
        case Kind::RewardedClosed:
            // With Rewarded before RewardedClosed, success is reported here at once; in the other
            // order the outcome stays open until WaitForReward ends and reports it.
            if (_rewardedAdCompleted)
            {
                SendAdStateChanged(AdType::RewardedVideo, AdState::Closed);
                ReportComplete(AdType::RewardedVideo, true);
            }
            else
            {
                StartRoutine(WaitForReward());
            }
            break;
        case Kind::RewardedShowFailed:
            SendAdStateChanged(AdType::RewardedVideo, AdState::Failed);
            ReportError(AdType::RewardedVideo, event.error);
            break;
        case Kind::InterstitialReady:
            queueInterstitial(InterstitialAdEvent::LoadReady);
            break;
        case Kind::InterstitialLoadFailed:
            queueInterstitial(InterstitialAdEvent::LoadFailed);
            break;
        case Kind::InterstitialShowFailed:
            // Queued as LoadFailed since both end as a Failed state; only the show failure also
            // reports an error.
            queueInterstitial(InterstitialAdEvent::LoadFailed);
            ReportError(AdType::Interstitial, event.error);
            break;
        case Kind::InterstitialClosed:
            queueInterstitial(InterstitialAdEvent::Closed);
            ReportComplete(AdType::Interstitial, true);
            break;
        case Kind::OfferwallOpened:
            queueOfferwall(AdState::Open);
            break;
        case Kind::OfferwallClosed:
            queueOfferwall(AdState::Closed);
            break;
        case Kind::OfferwallShowFailed:
            queueOfferwall(AdState::Failed);
            break;
        case Kind::OfferwallCredited:
            if (const int credits = ParseCredits(event); credits != 0)
            {
                // Credits add up until claimed: 100 stored and 25 received give 125. Saving at
                // once keeps them if the game is closed soon after.
                Prefs::SetInt(UNCLAIMED_GOLD_PREF, GetOfferwallReward() + credits);
                Prefs::Save();
            }
            break;
        case Kind::OfferwallAvailability:
            if (const auto it = event.data.find("available");
                it != event.data.end() && it->second == "1")
            {
                AdsPlatform::GetOfferwallCredits();
            }
            break;
        case Kind::OfferwallCreditsFailed:
        case Kind::BannerLoaded:
        case Kind::BannerLoadFailed:
            break;
    }
}

void AdsService::Update()
{
    std::deque<InterstitialAdEvent> interstitials;
    {
        // The swap takes the whole queue and releases the lock before any handler runs, so a
        // handler can cause new events without meeting a held lock; those wait for the next
        // Update.
        std::lock_guard lock(_interstitialAdEventsLock);
        interstitials.swap(_interstitialAdEvents);
    }
    for (const InterstitialAdEvent e : interstitials)
    {
        switch (e)
        {
            case InterstitialAdEvent::Closed:
                SendAdStateChanged(AdType::Interstitial, AdState::Closed);
                break;
            case InterstitialAdEvent::LoadFailed:
                SendAdStateChanged(AdType::Interstitial, AdState::Failed);
                break;
            case InterstitialAdEvent::LoadReady:
                // Sent directly instead of through SendAdStateChanged, so Duck is not called for a
                // mere readiness notice.
                onInterstitial_(AdState::InterstitialReady, _activeInterstitialId);
                break;
        }
    }
    std::deque<AdState> offerwall;
    {
        std::lock_guard lock(_offerwallAdStatesLock);
        offerwall.swap(_offerwallAdStates);
    }
    for (const AdState s : offerwall)
    {
        SendAdStateChanged(AdType::Offerwall, s);
    }
}

}  // namespace Ads
