/*
 * Plays adverts as modals so that the game's advert flow can be exercised without a mediation
 * service. A show request records the placement id, checks targeting and the debug switches, and
 * then either fails at once or starts the DebugDoShowAd routine. Both paths report through
 * SendAdStateChanged, which calls the game's listener, ducks or restores the audio and sends the
 * analytics. The routine and the modal buttons share _rewardedAdCompleted and _answered, while the
 * active ids carry the placement from the request to the reports.
 */
#include "commerce/AdsServiceEditor.h"

#include "data/AdSettings.h"
#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "frontend/Core.h"
#include "frontend/UIController.h"
#include "hud/GameUI.h"
#include "meta/MetaAnalytics.h"
#include "platform/engine/GameObject.h"

namespace Ads
{
namespace
{
constexpr std::string_view kEditor = "Editor";

enum class ModalKind
{
    System,
    General,
};

// Shows a modal on the menus when they run, else on the level's in-run UI; false when neither.
bool ShowModal(ModalKind kind, const std::string& context, const FE::ModalParams& params)
{
    // The menus are used only when both the core and its UI controller exist. Otherwise the call
    // falls through to the level's UI, which has a single kind of modal, so the kind is ignored
    // there.
    if (FE::Core::instance() != nullptr)
    {
        if (auto* menu = Ostrel::UIComponent::UIController::instance())
        {
            if (kind == ModalKind::System)
            {
                menu->ShowSystemModal(context, params);
            }
            else
            {
                menu->ShowModal(context, params);
            }
            return true;
        }
    }
    if (FE::GameUI* ui = FE::GameUI::instance())
    {
        ui->ShowModal(context, params);
        return true;
    }
    return false;
}

void HideModal(ModalKind kind, const std::string& context)
{
    // The UI is chosen anew at the time of the call, by the same order of tests as in ShowModal.
    // The two must stay in step, or a modal would be hidden on a UI that never showed it.
    if (FE::Core::instance() != nullptr)
    {
        if (auto* menu = Ostrel::UIComponent::UIController::instance())
        {
            if (kind == ModalKind::System)
            {
                menu->HideSystemModal(context);
            }
            else
            {
                menu->HideModal(context);
            }
            return;
        }
    }
    if (FE::GameUI* ui = FE::GameUI::instance())
    {
        ui->HideModal(context);
    }
}
}  // namespace

void AdsServiceEditor::CreateService()
{
    // An active service of either kind stays as it is, so repeated calls are harmless and the
    // first one created wins.
    if (Service::activeService != nullptr)
    {
        return;
    }
    Engine::GameObject* object = Engine::GameObject::Create(std::string(kObjectName));
    Engine::DontDestroyOnLoad(object);
    AdsServiceEditor* service = object->AddComponent<AdsServiceEditor>();
    // Initialize runs before Activate, so the targeting subscription is already made when screens
    // can first reach the service.
    service->Initialize();
    Activate(service);
}

void AdsServiceEditor::Initialize()
{
    // The result is not needed: without the dataset the targeting keeps its defaults, where
    // adsActive is false, and requests through Show then end in Failed.
    SubscribeTargeting();
    Kv4::Debug::Infof("AdsService (Editor): Initialized");
}

void AdsServiceEditor::TargetingUpdated()
{
    const Targeting& t = targeting_;
    Kv4::Debug::Infof(
        "AdsService: User info updated => AdsActive={0} | SpenderType={1} | "
        "PlayerType={2} | NextOffer={3} | InterstitialsForceOff={4} | "
        "BannersForceOff={5}",
        t.adsActive, t.spenderType, t.playerType, t.nextOfferTs, t.interstitialsOff, t.bannersOff);
}

std::optional<std::string> AdsServiceEditor::Resolve(AdType type,
                                                     std::string_view placementId) const
{
    // Low and high spenders are treated alike: a spenderType of 1 or 2 gets no interstitial or
    // banner placement. Rewarded videos and the offerwall still resolve.
    auto p = ResolvePlacement(type, placementId, targeting_.spenderType != 0);
    Kv4::Debug::Infof("AdsServiceEditor: Resolved placement {0} : {1} => {2}", AdTypeName(type),
                      placementId, p ? *p : std::string("NONE"));
    return p;
}

std::string AdsServiceEditor::GetCurrentPlacementForID(AdType type, std::string_view placementId)
{
    // Callers always get some text back, even for an id that does not resolve, so this cannot be
    // used to test whether a placement exists.
    return Resolve(type, placementId).value_or("editor_dummy");
}

bool AdsServiceEditor::Switch(AdType type) const
{
    switch (type)
    {
        case AdType::RewardedVideo:
            return debugRewardedAdAvailable;
        case AdType::Interstitial:
            return debugInterstitialAdAvailable;
        case AdType::Offerwall:
            return debugOfferwallAvailable;
        case AdType::Banner:
            return debugBannerAdAvailable;
    }
    return false;
}

bool AdsServiceEditor::IsAdAvailable(AdType type)
{
    if (!targeting_.adsActive)
    {
        return false;
    }
    // Only rewarded videos wait for the server's next-offer time. The spender block is not applied
    // here because it belongs to placements, so a spender can see interstitials as available in
    // general yet get false from IsAdPlacementAvailable.
    return Switch(type) && (type != AdType::RewardedVideo || targeting_.NextOfferPassed());
}

bool AdsServiceEditor::IsAdPlacementAvailable(AdType type, std::string_view placementId)
{
    // Testing adsActive first skips the lookup, and the log line that Resolve writes on each call,
    // while adverts are off.
    return targeting_.adsActive && Resolve(type, placementId) && IsAdAvailable(type);
}

bool AdsServiceEditor::IsAdPlacementCapped(AdType type, std::string_view placementId)
{
    // No views are counted: capped here means adverts off, no placement or the debug switch off.
    // The next-offer time is left out, so a rewarded video still waiting for it is neither
    // available nor capped.
    return !targeting_.adsActive || !Resolve(type, placementId) || !Switch(type);
}

void AdsServiceEditor::Show(AdType type, std::string_view placementId)
{
    // The id is stored before the check because the Failed report below reads it back through
    // ActiveId. It is the game's own id, not the resolved placement, so listeners can match it
    // with what they asked for.
    SetActiveId(type, std::string(placementId));
    if (IsAdPlacementAvailable(type, placementId))
    {
        StartRoutine(DebugDoShowAd(type));
    }
    else
    {
        SendAdStateChanged(type, AdState::Failed);
    }
}

void AdsServiceEditor::ShowRewardedVideo(std::string_view placementId)
{
    Show(AdType::RewardedVideo, placementId);
}

bool AdsServiceEditor::AreInterstitialsEnabled()
{
    // All four conditions must hold: a non-spender, adverts active, no force-off from the server
    // and the game's own constant. Any single one turns interstitials off.
    return targeting_.spenderType == 0 && targeting_.adsActive && !targeting_.interstitialsOff &&
           Constants::AdsConstants::intersitialsEnabled();
}

void AdsServiceEditor::LoadInterstitial()
{
    // No placement is known while loading, so listeners get an empty id with this state. The
    // answer arrives inside this call, which means the callback has to be set beforehand.
    _activeInterstitialId.clear();
    SendAdStateChanged(AdType::Interstitial,
                       debugAdLoadFailure ? AdState::Failed : AdState::InterstitialReady);
}

void AdsServiceEditor::ShowInterstitial(std::string_view placementId)
{
    Show(AdType::Interstitial, placementId);
}

void AdsServiceEditor::ShowOfferwall(std::string_view placementId)
{
    // A non-empty id marks an offerwall in progress. SendAdStateChanged clears it on Closed or
    // Failed, so a refused request does not block the next one.
    if (!_activeOfferwallId.empty())
    {
        Kv4::Debug::LogError("AdsServiceEditor: already showing an offerwall");
        return;
    }
    Show(AdType::Offerwall, placementId);
}

bool AdsServiceEditor::AreBannersEnabled()
{
    return targeting_.spenderType == 0 && targeting_.adsActive && !targeting_.bannersOff;
}

void AdsServiceEditor::ShowBanner(std::string_view placementId, BannerPosition)
{
    // Nothing is drawn and no state is sent; the id is kept only so that HideBanner can match it.
    _activeBannerId = std::string(placementId);
}

void AdsServiceEditor::HideBanner(std::string_view placementId)
{
    // A request for another placement is ignored, so a screen that closes late cannot take down a
    // banner that a newer screen has put up.
    if (placementId == _activeBannerId)
    {
        _activeBannerId.clear();
    }
}

Engine::Routine AdsServiceEditor::DebugDoShowAd(AdType type)
{
    // Open goes out before the modal appears, so the listener is told and the audio ducked first.
    SendAdStateChanged(type, AdState::Open);
    if (debugAdShowFailure)
    {
        SendAdStateChanged(type, AdState::Failed);
    }
    const std::string modalContext(MODAL_CONTEXT);
    FE::ModalParams showing;
    showing.title = std::string();
    showing.message = std::string("Showing Debug Ad");
    const bool shown = ShowModal(ModalKind::System, modalContext, showing);
    MetaAnalytics::ReportClientAdShow(std::string(AdTypeName(type)), ActiveId(type),
                                      std::string(kEditor), std::string());
    co_await Engine::WaitForSeconds{debugDisplayTimeDelay};
    HideModal(ModalKind::System, modalContext);
    // Kinds other than rewarded video have no question to answer and count as completed once the
    // delay is over, which makes them end in Closed.
    _rewardedAdCompleted = true;
    if (type == AdType::RewardedVideo)
    {
        // Nobody can answer where no modal can show: the video does not count.
        _rewardedAdCompleted = false;
        const std::string context(REWARDED_AD_CONTEXT);
        FE::ModalParams question;
        question.title = std::string();
        question.message = std::string("Successful completion?");
        // The buttons can be pressed after the service is gone, so they hold a handle. The modal
        // is hidden in either case, as the context was copied into the lambda.
        const Engine::Handle<AdsServiceEditor> self(this);
        const auto answer = [self, context](bool yes)
        {
            if (AdsServiceEditor* s = self.get())
            {
                s->_rewardedAdCompleted = yes;
                s->_answered = true;
            }
            HideModal(ModalKind::General, context);
        };
        question.onPositveAction = [answer] { answer(true); };
        question.onNegativeAction = [answer] { answer(false); };
        // Cleared before the question is shown, since a true left from an earlier video would end
        // the wait below at once.
        _answered = false;
        if (shown && ShowModal(ModalKind::General, context, question))
        {
            // The wait has no timeout; only one of the two buttons ends it.
            co_await Engine::WaitUntil{[this] { return _answered; }};
        }
    }
    // Yes gives Closed and a completed report, no gives Failed and an error report. The audio is
    // restored on both.
    SendAdStateChanged(type, _rewardedAdCompleted ? AdState::Closed : AdState::Failed);
}

void AdsServiceEditor::SendAdStateChanged(AdType type, AdState state)
{
    // Banners have no state callback, and without this exit they would fall into the offerwall
    // branch of the selection below.
    if (type == AdType::Banner)
    {
        return;
    }
    Kv4::Debug::Infof("AdsServiceEditor: state changed {0} = {1}, active = {2}", AdTypeName(type),
                      AdStateName(state), ActiveId(type));
    AdStateCallback& callback = type == AdType::RewardedVideo  ? onRewarded_
                                : type == AdType::Interstitial ? onInterstitial_
                                                               : onOfferwall_;
    // The listener runs before the id is cleared, so it still receives the placement that ended.
    // An offerwall requested from inside this callback is refused, because the old id is still
    // set.
    callback(state, ActiveId(type));
    if (type == AdType::Offerwall && (state == AdState::Closed || state == AdState::Failed))
    {
        _activeOfferwallId.clear();
    }
    Duck(state);
    // Only the end states are reported here; the show itself is reported by the routine. A
    // simulated load failure passes through as well and counts as an error.
    if (state == AdState::Closed)
    {
        MetaAnalytics::ReportClientAdComplete(std::string(AdTypeName(type)), ActiveId(type),
                                              std::string(kEditor), std::string(), true);
    }
    else if (state == AdState::Failed)
    {
        MetaAnalytics::ReportClientAdError(std::string(AdTypeName(type)), ActiveId(type),
                                           std::string(kEditor), std::string(), "Unknown");
    }
}

}  // namespace Ads
