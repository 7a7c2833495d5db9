/*
 * Joins the chapter run and the player profile in both directions. The run reads profile and match
 * values through the registered link, which looks them up on each call and falls back to a fixed
 * value when there is none. In return, Install() fills the profile's hooks, through which it
 * obtains run results, the scavengers' health and the check that a tool exists.
 */
#include "meta/RunProfileLink.h"

#include <string>

#include "data/GameDataManager.h"
#include "data/ToolDefs.h"
#include "enemies/ScavengerManager.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"

namespace
{
RunProfileLink& Link()
{
    static RunProfileLink link;
    return link;
}
}  // namespace

std::int32_t RunProfileLink::xp() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->xp : 0;
}

std::int32_t RunProfileLink::GetLastChapterUnlocked() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // -1 rather than 0 tells "no profile" apart from a chapter numbered 0.
    return profile != nullptr ? profile->GetLastChapterUnlocked() : -1;
}

float RunProfileLink::GetPerkTotal(std::string_view perkClass, bool maxedOut,
                                   bool asPercentage) const
{
    PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->GetPerkTotal(perkClass, maxedOut, asPercentage) : 0.0f;
}

Kv4::Dataset* RunProfileLink::userData() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->userData() : nullptr;
}

Kv4::DataSection* RunProfileLink::savedGameData() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->savedGameData() : nullptr;
}

std::int32_t RunProfileLink::matchChapterId() const
{
    const auto& match = Matchmaking::matchDescription;
    return match ? match->chapterId : 0;
}

std::string RunProfileLink::matchScene() const
{
    return Matchmaking::matchScene();
}

bool RunProfileLink::zombiesRunAtVan() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->zombiesRunAtVan;
}

namespace
{
// The run being played as the profile's "game end" reports it; none when no run exists.
std::optional<PlayerProfileRunResults> ChapterRun()
{
    // Tested first so that asking for results outside a run yields nothing instead of reaching for
    // a manager that does not exist.
    if (!GameDataManager::HasInstance())
    {
        return std::nullopt;
    }
    const GameDataManager::ChapterData& c = GameDataManager::instance()->chapterData();
    PlayerProfileRunResults r;
    r.earnedCash = c.earnedCash;
    r.earnedGold = c.earnedGold;
    r.earnedXP = c.earnedXP;
    r.totalBodyKills = c.totalBodyKills;
    r.totalGadgetKills = c.totalGadgetKills;
    r.totalHeadKills = c.totalHeadKills;
    r.vanHealth = c.vanHealth;
    r.vanMaxHealth = c.vanMaxHealth;
    // Without a chapter definition the thresholds keep their default while the totals are still
    // reported.
    if (c.def)
    {
        r.starsThresholds = c.def->starsThresholds;
    }
    return r;
}
}  // namespace

// Must run before tool offers arrive, because SpinCallback refuses each tool while toolExists is
// unset. Calling it again merely sets the same sources and hooks.
void RunProfileLink::Install()
{
    Constants::RunProfile::SetSource(&Link());
    PlayerProfile::hooks.chapterRun = ChapterRun;
    PlayerProfile::hooks.scavengersNormalisedHp = []() -> std::optional<float>
    {
        const ScavengerManager* crew = ScavengerManager::instance();
        // No crew and a crew without a value both come out as an empty optional, so the profile
        // need not tell them apart.
        return crew != nullptr ? crew->PreyNormalisedHp() : std::nullopt;
    };
    PlayerProfile::hooks.toolExists = [](const std::string& id, std::int32_t level)
    { return Constants::FindToolById(id, level) != nullptr; };
}
