#include "meta/RunProfileLink.h"

#include <array>
#include <string>

#include "data/GameDataManager.h"
#include "data/Perks.h"
#include "data/ToolDefs.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Invariant.h"

namespace
{
constexpr std::string_view kVanHp = "perk_van_hp_increase";
constexpr std::string_view kVanRegen = "perk_van_regen_hp_increase";

// The total of the class after every entry of every perk table has been drawn.
float MaxPerkBonus(std::string_view perkClass)
{
    float total = 0;
    for (const auto& [table, entries] : Constants::PerkTables)
    {
        for (const auto& entry : entries)
        {
            if (entry->perk && entry->perk->perkClass == perkClass)
            {
                const auto parts = Engine::Invariant::Split(entry->perk->value, ',');
                const float value =
                    parts.empty() ? 0.0f : Engine::Invariant::ParseFloatOr(parts.front(), 0.0f);
                total += value * static_cast<float>(entry->count);
            }
        }
    }
    return total;
}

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
    return profile != nullptr ? profile->GetLastChapterUnlocked() : -1;
}

float RunProfileLink::GetPerkTotal(std::string_view perkClass, bool maxedOut,
                                   bool asPercentage) const
{
    if (maxedOut)
    {
        return MaxPerkBonus(perkClass);
    }
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return 0;
    }
    if (perkClass == kVanHp)
    {
        return static_cast<float>(profile->perkVanHPIncrease());
    }
    if (perkClass == kVanRegen)
    {
        return profile->perkVanRegenHPIncrease() * (asPercentage ? 100.0f : 1.0f);
    }
    return 0;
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
    if (c.def)
    {
        r.starsThresholds = c.def->starsThresholds;
    }
    return r;
}
}  // namespace

void RunProfileLink::Install()
{
    Constants::RunProfile::SetSource(&Link());
    PlayerProfile::hooks.chapterRun = ChapterRun;
    PlayerProfile::hooks.toolExists = [](const std::string& id, std::int32_t level)
    { return Constants::FindToolById(id, level) != nullptr; };
}
