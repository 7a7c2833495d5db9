#pragma once
// What the rifle and the shooter read of the chapter run being played: its modifier scales
// (all 0 without a run), the chapters whose "max out perks" setting chooses between the
// player's own and the maximum perk bonuses, and the player's perk totals.

#include <cstdint>
#include <memory>
#include <string_view>

#include "data/GameDataManager.h"

struct RunModifiers
{
    // The run state when it exists; a default record otherwise.
    const GameDataManager::ChapterData& scales;
    // The chapter being played (the match's), and the chapter of the run record.
    std::shared_ptr<Constants::ChapterDef> currentChapter;
    std::shared_ptr<Constants::ChapterDef> runChapter;
    // The run chapter's damage override (0: none).
    std::int32_t damageOverride = 0;

    static RunModifiers Current();
    // The run record, or null while no run state exists.
    static GameDataManager::ChapterData* ChapterRun();

    // The perk total with the current chapter's "max out perks".
    float Perk(std::string_view perkClass) const;
    // The perk total with the run chapter's "max out perks".
    float RunPerk(std::string_view perkClass) const;
    // The perk total, maxed out or the player's own; 0 without a profile.
    static float PerkTotal(std::string_view perkClass, bool maxedOut);
};
