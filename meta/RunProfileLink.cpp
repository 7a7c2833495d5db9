#include "meta/RunProfileLink.h"

#include <array>
#include <string>

#include "data/ChapterDef.h"
#include "data/Perks.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Invariant.h"

namespace
{
constexpr std::string_view kVanHp = "perk_van_hp_increase";
constexpr std::string_view kVanRegen = "perk_van_regen_hp_increase";

bool Completed(const PlayerProfile& profile, std::int32_t chapterId)
{
    const PlayerProfile::ChapterInfo* info = profile.GetChapter(chapterId);
    return info != nullptr && info->completed;
}

std::int32_t TotalStars(const PlayerProfile& profile)
{
    std::int32_t stars = 0;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        if (chapter->active && !chapter->debug && !chapter->IsTutorial())
        {
            const PlayerProfile::ChapterInfo* info = profile.GetChapter(chapter->id);
            stars += info != nullptr ? info->maxStars : 0;
        }
    }
    return stars;
}

// A main-line chapter needs the nearest main-line chapter before it completed and its stars.
bool Unlocked(const PlayerProfile& profile, const Constants::ChapterDef& target, std::int32_t stars)
{
    if (profile.unlockedAllChapters)
    {
        return true;
    }
    if (target.specialMission)
    {
        return (target.unlockAfter < 0 || Completed(profile, target.unlockAfter)) &&
               stars >= target.starsForUnlock;
    }
    bool prev = true;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        if (chapter.get() == &target)
        {
            break;
        }
        if (!chapter->debug && !chapter->specialMission)
        {
            prev = Completed(profile, chapter->id);
        }
    }
    return stars >= target.starsForUnlock && prev;
}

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
    if (profile == nullptr)
    {
        return -1;
    }
    const std::int32_t stars = TotalStars(*profile);
    std::int32_t result = -1;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        if (chapter->debug || !chapter->active || chapter->specialMission || chapter->IsTutorial())
        {
            continue;
        }
        if (!Unlocked(*profile, *chapter, stars))
        {
            break;
        }
        result = chapter->id;
    }
    return result;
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

void RunProfileLink::Install()
{
    Constants::RunProfile::SetSource(&Link());
}
