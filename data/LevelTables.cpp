/*
 * Stores function pointers for the level tables in the caller's loader array, indexed by LoadStep,
 * and runs none of them. A slot not named here keeps what it held. Linking the commodity lists is
 * a separate call.
 */
#include "data/LevelTables.h"

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/MapInfo.h"
#include "data/ZombieDefs.h"

namespace Constants
{
void InstallLevelTableSteps(
    std::array<std::function<void()>, static_cast<std::size_t>(LoadStep::Count)>& loaders)
{
    const auto slot = [&](LoadStep step) -> std::function<void()>&
    { return loaders[static_cast<std::size_t>(step)]; };
    slot(LoadStep::Maps) = &LoadMaps;
    slot(LoadStep::AreaEffects) = &LoadAreaEffects;
    slot(LoadStep::Thief) = &Thief::Load;
    slot(LoadStep::SuitColoursAgain) = &LoadSuitColours;
    slot(LoadStep::ZombieDefs) = &LoadZombieDefs;
    slot(LoadStep::ChapterDefs) = &LoadChapterDefs;
}

void LinkLevelCommodities()
{
    LinkCommodities(ThiefMaskList);
    LinkCommodities(SuitColoursList);
}

}  // namespace Constants
