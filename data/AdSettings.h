#pragma once
// Advert settings: the network placement of each advert id per player segment (interstitials
// and banners by player experience, rewarded videos by spending), the global advert switches
// of table "adsconstants", and the advert boosts per player level of table "ad_boosts".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/Constants.h"

namespace Constants
{
// A placement is nothing when its segment column is absent from the table, and the empty
// text when the column is there but the cell is empty.
using Placement = std::optional<std::string>;

// The shared reading of the three placement tables; `Kind` names the segment columns.
template <class Kind>
class PlacementDef : public ConstantsDictDef
{
public:
    static constexpr int PLACEMENT_COUNT = 3;

    std::string Load(Kv4::ParseCsv& csv) override;

    std::string id;
    bool active = true;
    std::array<Placement, PLACEMENT_COUNT> placements;
};

class InterstitialDef;
class RewardedVideoDef;
class BannerDef;

inline DefDict<InterstitialDef> _adsInterstitials;
inline DefDict<RewardedVideoDef> _adsRewardedVideos;
inline DefDict<BannerDef> _adsBanners;

// Segment: the player type (0 new, 1 mid, 2 advanced).
class InterstitialDef : public PlacementDef<InterstitialDef>
{
public:
    static constexpr std::array<std::string_view, 3> kSegmentColumns{"newplayer", "midplayer",
                                                                     "advplayer"};
    static Placement FindPlacement(std::string_view id, int playerType);
};

// Segment: the spender type (0 no spend, 1 low spend, 2 high spend).
class RewardedVideoDef : public PlacementDef<RewardedVideoDef>
{
public:
    static constexpr std::array<std::string_view, 3> kSegmentColumns{"nospend", "lowspend",
                                                                     "highspend"};
    static Placement FindPlacement(std::string_view id, int spenderType);
};

class BannerDef : public PlacementDef<BannerDef>
{
public:
    static constexpr std::array<std::string_view, 3> kSegmentColumns{"newplayer", "midplayer",
                                                                     "advplayer"};
    static Placement FindPlacement(std::string_view id, int playerType);
};

// The global advert switches; each keeps its value while its line is absent.
class AdsConstants
{
public:
    AdsConstants() = delete;

    static void Load();
    // Every setting back to 0 and false.
    static void Reset();

    static std::int32_t minGamesPlayed() { return minGamesPlayed_; }
    static std::int32_t highSpendThreshold() { return highSpendThreshold_; }
    static std::int32_t midPlayerGamesThreshold() { return midPlayerGamesThreshold_; }
    static std::int32_t advPlayerGamesThreshold() { return advPlayerGamesThreshold_; }
    static std::int32_t offerCooldown() { return offerCooldown_; }
    static bool offerwallEnabled() { return offerwallEnabled_; }
    static bool intersitialsEnabled() { return intersitialsEnabled_; }
    static bool disableInterstitialsForSpenders() { return disableInterstitialsForSpenders_; }

private:
    static inline std::int32_t minGamesPlayed_ = 0;
    static inline std::int32_t highSpendThreshold_ = 0;
    static inline std::int32_t midPlayerGamesThreshold_ = 0;
    static inline std::int32_t advPlayerGamesThreshold_ = 0;
    static inline std::int32_t offerCooldown_ = 0;
    static inline bool offerwallEnabled_ = false;
    static inline bool intersitialsEnabled_ = false;
    static inline bool disableInterstitialsForSpenders_ = false;
};

class AdBoostDef : public ConstantsDef
{
public:
    void Load(Kv4::ParseCsv& csv) override;

    std::int32_t level = 0;
    std::int32_t reward = 0;      // cash for a boost claimed without an advert
    std::int32_t adReward = 0;    // cash for a boost claimed by watching an advert
    std::int32_t maxAds = 0;      // the most boosts that can be stored
    std::int32_t refillTime = 0;  // seconds for one boost to refill
};

using AdBoostDefPtr = std::shared_ptr<AdBoostDef>;
inline DefList<AdBoostDef> AdBoostDefs;

// The three placement tables, then the switches.
void LoadVideoAds();
void LoadAdBoostDefs();
// The first boost line of that level, else nothing.
AdBoostDefPtr GetAdBoostDefByLevel(std::int32_t level);

}  // namespace Constants
