/*
 * Puts the loaders of the meta-game tables into the registry's array under their LoadStep, running
 * none of them, and links the SKU commodities in a separate call. The order of the assignments has
 * no effect, because each step picks its own slot.
 */
#include "data/MetaTables.h"

#include "data/AdSettings.h"
#include "data/Bundles.h"
#include "data/Levels.h"
#include "data/Missions.h"
#include "data/Perks.h"
#include "data/Skus.h"

namespace Constants
{
void InstallMetaTableSteps(LoaderTable& loaders)
{
    const auto set = [&](LoadStep step, void (*loader)())
    { loaders[static_cast<std::size_t>(step)] = loader; };
    set(LoadStep::Currencies, &Currencies::Load);
    set(LoadStep::ProductBundles, &LoadProductBundles);
    set(LoadStep::Levels, &LoadLevels);
    set(LoadStep::MissionDefs, &LoadMissionDefs);
    set(LoadStep::MissionRankDefs, &LoadMissionRankDefs);
    set(LoadStep::VideoAds, &LoadVideoAds);
    set(LoadStep::PerkDefs, &LoadPerkDefs);
    set(LoadStep::PerkTables, &LoadPerkTables);
    set(LoadStep::AdBoostDefs, &LoadAdBoostDefs);
    set(LoadStep::PassiveIncomeDefs, &LoadPassiveIncomeDefs);
}

// Reads the SKU list as it stands at the call, so the currency load step has to come first.
void LinkMetaCommodities()
{
    LinkCommodities(Currencies::SKUs);
}

}  // namespace Constants
