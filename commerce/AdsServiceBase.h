#pragma once
// What the advertising service and its simulated stand-in share: the server's advert targeting
// of the player from the user dataset's "monetizedAds" section, placement resolution through
// the advert tables, the three state callbacks and the placement last asked for per kind, the
// ducking of game audio while an advert shows, and the link that lets the in-run screens and
// menus reach the active service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commerce/AdTypes.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "services/Dataset.h"

namespace Ads
{
// The server's advert targeting of this player.
struct Targeting
{
    bool adsActive = false;
    std::int32_t spenderType = 0;  // 0 no spend, 1 low spend, 2 high spend
    std::int32_t playerType = 0;   // 0 new, 1 mid, 2 advanced player
    std::int64_t nextOfferTs = 0;  // no rewarded video before this server time (ms)
    bool interstitialsOff = false;
    bool bannersOff = false;

    // Reads a Modified change of the "monetizedAds" section; false for anything else.
    bool Read(Kv4::SectionChange change, const Kv4::DataSection* section);
    // The server's clock has passed the next-offer time.
    bool NextOfferPassed() const;
};

class AdsServiceBase : public Engine::Component, public IAdsService
{
public:
    ~AdsServiceBase() override;

    AdStateCallback& OnInterstitialStateChanged() override { return onInterstitial_; }
    AdStateCallback& OnRewardedVideoStateChanged() override { return onRewarded_; }
    AdStateCallback& OnOfferwallStateChanged() override { return onOfferwall_; }
    bool IsEnabled() override { return targeting_.adsActive; }
    const Targeting& targeting() const { return targeting_; }

    // Installs a created service as the active one (and for the in-run screens and menus).
    static void Activate(AdsServiceBase* service);

protected:
    // Takes the user dataset and follows its targeting section; false without the dataset.
    bool SubscribeTargeting();
    virtual void TargetingUpdated() {}
    // The mediation placement of a game id; none when nothing resolves. `spenderBlocks`: a
    // spender gets no interstitial or banner placement.
    std::optional<std::string> ResolvePlacement(AdType type, std::string_view placementId,
                                                bool spenderBlocks) const;
    // Open ducks the game audio; Closed and Failed bring it back.
    static void Duck(AdState state);
    const std::string& ActiveId(AdType type) const;
    void SetActiveId(AdType type, std::string id);

    Engine::Handle<Kv4::Dataset> _userData;
    Targeting targeting_;
    std::string _activeInterstitialId;
    std::string _activeRewardedVideoId;
    std::string _activeOfferwallId;
    std::string _activeBannerId;
    AdStateCallback onInterstitial_;
    AdStateCallback onRewarded_;
    AdStateCallback onOfferwall_;

private:
    Kv4::Dataset::ListenerHandle listener_ = 0;
};

}  // namespace Ads
