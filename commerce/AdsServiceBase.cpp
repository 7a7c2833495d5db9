/*
 * Gives the in-run screens and menus a stateless link to whichever service is active, and supplies
 * the targeting, placement and audio logic that a concrete service builds on. Activate publishes a
 * service together with the link and the profile's offerwall hooks, all of which look the service
 * up again on each call. Targeting flows in from the user dataset through the listener set by
 * SubscribeTargeting, is decoded by Targeting::Read, and then steers ResolvePlacement. The
 * destructor undoes the subscription, and the publication too if this service is still the active
 * one.
 */
#include "commerce/AdsServiceBase.h"

#include <algorithm>

#include "data/AdSettings.h"
#include "effects/AudioController.h"
#include "foundation/TimeHelper.h"
#include "hud/InRunParts.h"
#include "meta/PlayerProfile.h"
#include "services/DataSection.h"
#include "services/Meta.h"

namespace Ads
{
namespace
{
constexpr std::string_view kTargetingSection = "monetizedAds";
constexpr float kDuckSpeed = 2.0f;
constexpr float kRestoreSpeed = 0.5f;

// Converts by number, not by name, so the two AdState enums must keep the same values for the same
// states. A state added to or moved in one has to change in the other as well.
FE::InRunAdverts::AdState ToInRun(AdState state)
{
    return static_cast<FE::InRunAdverts::AdState>(static_cast<int>(state));
}

void Forward(const FE::InRunAdverts::StateCallback& cb, AdState state, const std::string& id)
{
    // A rewarded video listener may be registered with an empty callback, since only the
    // interstitial setter filters those out. Such a state change is dropped here instead of
    // calling an empty function.
    if (cb)
    {
        cb(ToInRun(state), id);
    }
}

// The in-run screens' and menus' view of the active service.
class InRunLink final : public FE::InRunAdverts
{
public:
    // As in the other queries of the link, the null test comes first and short-circuits, so
    // without an active service the answer is simply false and a screen can ask at any time.
    bool AreInterstitialsEnabled() const override
    {
        return Service::activeService != nullptr &&
               Service::activeService->AreInterstitialsEnabled();
    }
    bool IsInterstitialAvailable(std::string_view placementId) const override
    {
        return Service::activeService != nullptr &&
               Service::activeService->IsAdPlacementAvailable(AdType::Interstitial, placementId);
    }
    void SetInterstitialStateCallback(StateCallback callback) override
    {
        // The callback is stored inside the service itself, so one set before Activate is dropped
        // and has to be set again once a service is active.
        if (Service::activeService == nullptr)
        {
            return;
        }
        AdStateCallback& cb = Service::activeService->OnInterstitialStateChanged();
        // An empty callback clears the slot. Wrapping it in the lambda below would instead leave a
        // listener that looks set but does nothing.
        if (!callback)
        {
            cb.Set({});
            return;
        }
        cb.Set([callback = std::move(callback)](Ads::AdState state, const std::string& id)
               { Forward(callback, state, id); });
    }
    void ShowInterstitial(const std::string& placementId) override
    {
        if (Service::activeService != nullptr)
        {
            Service::activeService->ShowInterstitial(placementId);
        }
    }
    void LoadInterstitial() override
    {
        if (Service::activeService != nullptr)
        {
            Service::activeService->LoadInterstitial();
        }
    }
    bool AreBannersEnabled() const override
    {
        return Service::activeService != nullptr && Service::activeService->AreBannersEnabled();
    }
    void ShowBanner(const std::string& placementId, BannerPosition position) override
    {
        if (Service::activeService != nullptr)
        {
            // The in-run screens have their own BannerPosition enum, translated here by name.
            // Whatever is not Top ends up at the bottom.
            Service::activeService->ShowBanner(placementId, position == BannerPosition::Top
                                                                ? Ads::BannerPosition::Top
                                                                : Ads::BannerPosition::Bottom);
        }
    }
    void HideBanner(const std::string& placementId) override
    {
        if (Service::activeService != nullptr)
        {
            Service::activeService->HideBanner(placementId);
        }
    }
    bool IsRewardedVideoAvailable(std::string_view placementId) const override
    {
        return Service::activeService != nullptr &&
               Service::activeService->IsAdPlacementAvailable(AdType::RewardedVideo, placementId);
    }
    int AddRewardedVideoStateCallback(StateCallback callback) override
    {
        // Without a service nothing is registered and the id is 0. With one, several listeners can
        // coexist, unlike the single interstitial slot, and the returned id is what removes this
        // one again.
        if (Service::activeService == nullptr)
        {
            return 0;
        }
        return Service::activeService->OnRewardedVideoStateChanged().Add(
            [callback = std::move(callback)](Ads::AdState state, const std::string& id)
            { Forward(callback, state, id); });
    }
    void RemoveRewardedVideoStateCallback(int id) override
    {
        if (Service::activeService != nullptr)
        {
            Service::activeService->OnRewardedVideoStateChanged().Remove(id);
        }
    }
    void PlayRewardedVideo(const std::string& placementId) override
    {
        if (Service::activeService != nullptr)
        {
            Service::activeService->ShowRewardedVideo(placementId);
        }
    }
};

InRunLink& Link()
{
    // One link lives for the whole run. Its fixed address is what the service's destructor
    // compares with the installed source to see whether that source is still its own.
    static InRunLink link;
    return link;
}

std::int32_t Segment(const Kv4::DataSection& section, std::string_view key)
{
    std::int64_t value = 0;
    section.Get(key, value, 0);
    // Clamping happens on the 64-bit value before narrowing, so a large number cannot wrap into a
    // wrong segment: 4294967297 gives 2, where narrowing first would give 1. A value of -3 gives
    // 0.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 2));
}
}  // namespace

bool Targeting::Read(Kv4::SectionChange change, const Kv4::DataSection* section)
{
    // The null test must stay ahead of the id comparison, which reads the section. On a rejected
    // change the previous targeting stays untouched.
    if (change != Kv4::SectionChange::Modified || section == nullptr ||
        section->id != kTargetingSection)
    {
        return false;
    }
    std::int64_t active = 0;
    std::int64_t intersOff = 0;
    std::int64_t bannersOffValue = 0;
    section->Get("active", active, 0);
    section->Get("intersOff", intersOff, 0);
    section->Get("bannersOff", bannersOffValue, 0);
    section->Get("nextOfferTs", nextOfferTs, 0);
    // Any non-zero value turns adverts on, while the two off switches below need exactly 1. An
    // intersOff of 2 therefore leaves interstitials on.
    adsActive = active != 0;
    spenderType = Segment(*section, "spenderType");
    playerType = Segment(*section, "playerType");
    interstitialsOff = intersOff == 1;
    bannersOff = bannersOffValue == 1;
    return true;
}

bool Targeting::NextOfferPassed() const
{
    // The comparison is strict: with nextOfferTs at 1000 the offer is still closed at 1000 and
    // opens at 1001. The default of 0 has passed for any positive clock.
    return nextOfferTs < Kv4::TimeHelper::now();
}

AdsServiceBase::~AdsServiceBase()
{
    // A listener_ of 0 means SubscribeTargeting never succeeded, so there is nothing to drop. The
    // dataset is reached through its handle, and a null one skips the step.
    if (Kv4::Dataset* data = _userData.get(); data != nullptr && listener_ != 0)
    {
        data->Unsubscribe(listener_);
    }
    // Only the service that is still active withdraws itself, so destroying a replaced one leaves
    // its successor in place. Likewise, a source other than the link is not removed.
    if (Service::activeService == this)
    {
        Service::activeService = nullptr;
        if (FE::InRunAdverts::Source() == &Link())
        {
            FE::InRunAdverts::SetSource(nullptr);
        }
    }
}

void AdsServiceBase::Activate(AdsServiceBase* service)
{
    Service::activeService = service;
    FE::InRunAdverts::SetSource(&Link());
    // The hooks capture nothing and are not removed with the service. They read activeService when
    // called, so after its destruction the pending reward is 0 and a reset does nothing.
    PlayerProfile::hooks.pendingOfferwallReward = [] {
        return Service::activeService != nullptr ? Service::activeService->GetOfferwallReward() : 0;
    };
    PlayerProfile::hooks.resetOfferwallReward = []
    {
        if (Service::activeService != nullptr)
        {
            Service::activeService->ResetOfferwallReward();
        }
    };
}

bool AdsServiceBase::SubscribeTargeting()
{
    const Kv4::Meta* meta = Kv4::Meta::Instance();
    Kv4::Dataset* data = meta != nullptr ? meta->FindDataSet(PlayerProfile::UserDataName) : nullptr;
    if (data == nullptr)
    {
        return false;
    }
    _userData = Engine::Handle<Kv4::Dataset>(data);
    // The listener holds a handle instead of a raw pointer, so a change arriving after the service
    // is gone finds null and is ignored.
    const Engine::Handle<AdsServiceBase> self(this);
    listener_ = data->Subscribe(
        [self](Kv4::SectionChange change, Kv4::DataSection* section)
        {
            // Read fills targeting_ before TargetingUpdated runs, so an override sees the new
            // values. Changes of other sections do not trigger it.
            if (AdsServiceBase* s = self.get(); s != nullptr && s->targeting_.Read(change, section))
            {
                s->TargetingUpdated();
            }
        });
    return true;
}

std::optional<std::string> AdsServiceBase::ResolvePlacement(AdType type,
                                                            std::string_view placementId,
                                                            bool spenderBlocks) const
{
    switch (type)
    {
        case AdType::RewardedVideo:
            // Rewarded videos are looked up by what the player spends, interstitials and banners
            // by how advanced the player is. Changing one segment therefore leaves the other
            // kinds' placements alone.
            return Constants::RewardedVideoDef::FindPlacement(placementId, targeting_.spenderType);
        case AdType::Interstitial:
            if (spenderBlocks)
            {
                return std::nullopt;
            }
            return Constants::InterstitialDef::FindPlacement(placementId, targeting_.playerType);
        case AdType::Offerwall:
            // The offerwall has no table: the game's id is the placement, so this kind resolves
            // for any id and for spenders too.
            return std::string(placementId);
        case AdType::Banner:
            if (spenderBlocks)
            {
                return std::nullopt;
            }
            return Constants::BannerDef::FindPlacement(placementId, targeting_.playerType);
    }
    return std::nullopt;
}

void AdsServiceBase::Duck(AdState state)
{
    const bool duck = state == AdState::Open;
    // Other states, such as InterstitialReady, leave the fades alone, so loading an advert in the
    // background does not touch the sound.
    if (!duck && state != AdState::Closed && state != AdState::Failed)
    {
        return;
    }
    const PlayerProfile* profile = PlayerProfile::instance();
    AudioController* audio = AudioController::Find();
    if (profile == nullptr || audio == nullptr || profile->masterVolume <= 0)
    {
        return;
    }
    // The fades scale the player's volumes, so a restored fade is whole again.
    if (profile->musicVolume > 0)
    {
        // Each channel is handled only if the player has it audible: with music at 0 and effects
        // above it, only the effects fade moves. Ducking runs at speed 2.0 and restoring at 0.5,
        // so sound returns four times more slowly than it goes.
        audio->musFadeTarget = duck ? 0.0f : 1.0f;
        audio->musFadeSpeed = duck ? kDuckSpeed : kRestoreSpeed;
    }
    if (profile->sfxVolume > 0)
    {
        audio->sfxFadeTarget = duck ? 0.0f : 1.0f;
        audio->sfxFadeSpeed = duck ? kDuckSpeed : kRestoreSpeed;
    }
}

const std::string& AdsServiceBase::ActiveId(AdType type) const
{
    switch (type)
    {
        case AdType::RewardedVideo:
            return _activeRewardedVideoId;
        case AdType::Interstitial:
            return _activeInterstitialId;
        case AdType::Offerwall:
            return _activeOfferwallId;
        case AdType::Banner:
            break;
    }
    // Banner leaves the switch to reach this return, which also gives a value outside the enum a
    // valid reference. Callers receive the member itself, so a later SetActiveId changes what they
    // see.
    return _activeBannerId;
}

void AdsServiceBase::SetActiveId(AdType type, std::string id)
{
    switch (type)
    {
        case AdType::RewardedVideo:
            _activeRewardedVideoId = std::move(id);
            return;
        case AdType::Interstitial:
            _activeInterstitialId = std::move(id);
            return;
        case AdType::Offerwall:
            _activeOfferwallId = std::move(id);
            return;
        case AdType::Banner:
            _activeBannerId = std::move(id);
            return;
    }
}

}  // namespace Ads
