/*
 * Fills the advert placement tables, the global switches and the boost list from csv tables, and
 * answers lookups on them. LoadVideoAds reads the placement tables and then the switches,
 * LoadAdBoostDefs the boosts; the results sit in global containers and static fields, so a lookup
 * made before its load finds nothing. One template reads the three placement tables and one helper
 * searches them, with the column names of the Kind deciding which segment goes to which index.
 */
#include "data/AdSettings.h"

#include "data/TableCells.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"

namespace Constants
{
template <class Kind>
std::string PlacementDef<Kind>::Load(Kv4::ParseCsv& csv)
{
    // Emptied first so that a segment whose column is absent ends as nothing, even when the object
    // held placements from an earlier load.
    placements = {};
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "disabled")
            {
                csv.Skip();
                return;
            }
            if (column == "id")
            {
                id = csv.ReadString("");
                return;
            }
            if (column == "active")
            {
                active = csv.ReadBool(true);
                return;
            }
            for (int i = 0; i < PLACEMENT_COUNT; ++i)
            {
                // The position in kSegmentColumns becomes the index in placements: for
                // InterstitialDef the column "midplayer" fills placements[1], which a playerType
                // of 1 later finds.
                if (column == Kind::kSegmentColumns[static_cast<std::size_t>(i)])
                {
                    placements[static_cast<std::size_t>(i)] = csv.ReadString("");
                    return;
                }
            }
            Kv4::Debug::LogErrorf("Unknown csv: {0}", column);
            csv.Skip();
        });
    return id;
}

// The body of Load is visible only in this source, so a Kind needs its instantiation in this list
// for other sources to link.
template class PlacementDef<InterstitialDef>;
template class PlacementDef<RewardedVideoDef>;
template class PlacementDef<BannerDef>;

namespace
{
template <class T>
Placement Find(const DefDict<T>& dict, std::string_view id, int segment)
{
    const auto def = dict.Find(id);
    // The range is tested before the cast below, where -1 would turn into a huge index. An unknown
    // id, an inactive definition and a segment of 3 all end the same way, as nothing.
    if (!def || !def->active || segment < 0 || segment >= T::PLACEMENT_COUNT)
    {
        return std::nullopt;
    }
    return def->placements[static_cast<std::size_t>(segment)];
}
}  // namespace

Placement InterstitialDef::FindPlacement(std::string_view id, int playerType)
{
    return Find(_adsInterstitials, id, playerType);
}

Placement RewardedVideoDef::FindPlacement(std::string_view id, int spenderType)
{
    return Find(_adsRewardedVideos, id, spenderType);
}

Placement BannerDef::FindPlacement(std::string_view id, int playerType)
{
    return Find(_adsBanners, id, playerType);
}

void AdsConstants::Reset()
{
    // Load does not call this; a setting whose row vanishes between two loads goes back to zero
    // only if this runs in between.
    minGamesPlayed_ = 0;
    highSpendThreshold_ = 0;
    midPlayerGamesThreshold_ = 0;
    advPlayerGamesThreshold_ = 0;
    offerCooldown_ = 0;
    offerwallEnabled_ = false;
    intersitialsEnabled_ = false;
    disableInterstitialsForSpenders_ = false;
}

void AdsConstants::Load()
{
    struct IntSetting
    {
        std::string_view name;
        std::int32_t* field;
    };
    struct BoolSetting
    {
        std::string_view name;
        bool* field;
    };
    const IntSetting ints[] = {
        {"MinGamesPlayed", &minGamesPlayed_},
        {"HighSpendThreshold", &highSpendThreshold_},
        {"MidPlayerGamesThreshold", &midPlayerGamesThreshold_},
        {"AdvPlayerGamesThreshold", &advPlayerGamesThreshold_},
        {"OfferCooldown", &offerCooldown_},
    };
    const BoolSetting bools[] = {
        {"OfferwallEnabled", &offerwallEnabled_},
        {"InterstitialsEnabled", &intersitialsEnabled_},
        {"DisableInterstitialsForSpenders", &disableInterstitialsForSpenders_},
    };
    LoadCsv("adsconstants",
            [&](Kv4::ParseCsv& csv)
            {
                while (!csv.done())
                {
                    const std::string name = csv.ReadString();
                    bool known = false;
                    // The loops run on after a match, so a name must stand once across both lists;
                    // a second entry would read another cell as its value.
                    for (const auto& s : ints)
                    {
                        if (s.name == name)
                        {
                            *s.field = csv.ReadInt(0);
                            known = true;
                        }
                    }
                    for (const auto& s : bools)
                    {
                        if (s.name == name)
                        {
                            *s.field = csv.ReadBool(false);
                            known = true;
                        }
                    }
                    if (!known)
                    {
                        // An empty name at the very end of the table passes quietly, while an
                        // empty name with cells still to come is logged like an unknown one.
                        if (!name.empty() || !csv.done())
                        {
                            Kv4::Debug::LogErrorf("Unknown csv: '{0}'", name);
                        }
                        csv.Skip();
                    }
                }
            });
}

void AdBoostDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "level")
            {
                level = ReadInt(csv);
            }
            else if (column == "reward")
            {
                reward = ReadInt(csv);
            }
            else if (column == "ad reward")
            {
                adReward = ReadInt(csv);
            }
            else if (column == "max ads")
            {
                maxAds = ReadInt(csv);
            }
            else if (column == "refill time")
            {
                refillTime = ReadInt(csv);
            }
            else
            {
                csv.Skip();
            }
        });
}

void LoadVideoAds()
{
    LoadDefs("adsinterstitials", _adsInterstitials);
    LoadDefs("adsoptinvideos", _adsRewardedVideos);
    LoadDefs("adsbanners", _adsBanners);
    AdsConstants::Load();
}

void LoadAdBoostDefs()
{
    LoadDefs("ad_boosts", AdBoostDefs);
}

AdBoostDefPtr GetAdBoostDefByLevel(std::int32_t level)
{
    // Only an exact level matches: with lines for levels 1 and 5, level 3 gives nullptr rather
    // than the line below it.
    for (const auto& def : AdBoostDefs)
    {
        if (def->level == level)
        {
            return def;
        }
    }
    return nullptr;
}

}  // namespace Constants
