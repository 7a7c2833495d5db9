/*
 * Binds the chapter run's modifier scales and the two chapters that decide how perks are totalled.
 * Current() refers to the live run record rather than copying it, so later changes to the run show
 * through.
 */
#include "game/RunModifiers.h"

#include "data/RunHooks.h"

namespace
{
const GameDataManager::ChapterData& NoRun()
{
    // Static because RunModifiers::scales is a reference and must outlive the call that bound it.
    static const GameDataManager::ChapterData none;
    return none;
}
}  // namespace

GameDataManager::ChapterData* RunModifiers::ChapterRun()
{
    return GameDataManager::HasInstance() ? &GameDataManager::instance()->chapterData() : nullptr;
}

RunModifiers RunModifiers::Current()
{
    const GameDataManager::ChapterData* run = ChapterRun();
    // Filled in member order: scales, currentChapter, runChapter.
    RunModifiers m{run != nullptr ? *run : NoRun(), GameDataManager::GetCurrentChapterDef(),
                   run != nullptr ? run->def : nullptr};
    m.damageOverride = m.runChapter ? m.runChapter->damageOverride : 0;
    return m;
}

float RunModifiers::Perk(std::string_view perkClass) const
{
    return PerkTotal(perkClass, currentChapter && currentChapter->maxOutPerks);
}

float RunModifiers::RunPerk(std::string_view perkClass) const
{
    return PerkTotal(perkClass, runChapter && runChapter->maxOutPerks);
}

float RunModifiers::PerkTotal(std::string_view perkClass, bool maxedOut)
{
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    return profile != nullptr ? profile->GetPerkTotal(perkClass, maxedOut, false) : 0.0f;
}
