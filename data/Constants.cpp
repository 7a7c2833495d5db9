/*
 * Runs the table loads in a fixed order and keeps the product-id index built from their records.
 * Load walks kLoadOrder and calls the function that Loaders() holds for the step, which
 * SetLoadStep can replace. Order matters: the index step gathers gadgets and rifles that the
 * Sniper step has read, so it must run later. MarkRow and SeekRow serve UpdateCommodities, which
 * reads a row a second time into a record already held. The shared state here takes no lock, so a
 * load and a lookup must not overlap on different threads.
 */
#include "data/Constants.h"

#include <array>

#include "data/GameGlobals.h"
#include "data/LevelTables.h"
#include "data/MetaTables.h"
#include "data/Sniper.h"
#include "foundation/Debug.h"
#include "foundation/Parse.h"
#include "services/Meta.h"
#include "services/MetaCsvTuner.h"

namespace Constants
{
namespace
{
// Position in this array sets the running order, while the loaders are indexed by the enum value.
// The array has Count entries, so a forgotten row would be zero-filled, read as LoadStep::Maps and
// run that step a second time.
constexpr std::array<LoadStepInfo, static_cast<std::size_t>(LoadStep::Count)> kLoadOrder{{
    {LoadStep::Maps, "LoadMaps", "maps"},
    {LoadStep::GameGlobals, "GameGlobals::Load", "game_globals"},
    {LoadStep::AreaEffects, "LoadAreaEffects", "area_effects"},
    {LoadStep::Thief, "Thief::Load", "thief_defaults, thief_masks, suit_colours"},
    {LoadStep::Sniper, "Sniper::Load", "gadgets, rifles"},
    {LoadStep::SuitColoursAgain, "LoadSuitColours", "suit_colours"},
    {LoadStep::Currencies, "Currencies::Load", "skus"},
    {LoadStep::LinkCommodities, "LinkCommodities", ""},
    {LoadStep::ProductBundles, "LoadProductBundles", "product_bundles"},
    {LoadStep::Levels, "LoadLevels", "levels"},
    {LoadStep::ZombieDefs, "LoadZombieDefs", "zombies"},
    {LoadStep::ToolDefs, "LoadToolDefs", "tools"},
    {LoadStep::ToolPoolDefs, "LoadToolPoolDefs", "tool_pools"},
    {LoadStep::ChapterDefs, "LoadChapterDefs", "chapters, chapter_*, horde_*, tentacles_*"},
    {LoadStep::MissionDefs, "LoadMissionDefs", "missions"},
    {LoadStep::MissionRankDefs, "LoadMissionRankDefs", "mission_ranks"},
    {LoadStep::VideoAds, "LoadVideoAds",
     "adsinterstitials, adsoptinvideos, adsbanners, adsconstants"},
    {LoadStep::PerkDefs, "LoadPerkDefs", "perks"},
    {LoadStep::PerkTables, "LoadPerkTables", "perk_tables"},
    {LoadStep::AdBoostDefs, "LoadAdBoostDefs", "ad_boosts"},
    {LoadStep::PassiveIncomeDefs, "LoadPassiveIncomeDefs", "passive_income"},
}};

// The commodity index, in its fixed order of sources.
void LinkAllCommodities()
{
    // Without the clear, a reload would report known ids as duplicates and keep the old records.
    // The first holder of an id wins, so a gadget beats a basic rifle with the same id.
    Commodities.clear();
    LinkCommodities(Sniper::gadgetList);
    LinkCommodities(Sniper::basicRifles);
    LinkLevelCommodities();
    LinkMetaCommodities();
}

std::array<std::function<void()>, static_cast<std::size_t>(LoadStep::Count)>& Loaders()
{
    // Built on first use, so SetLoadStep also works from another file's static initialiser.
    static std::array<std::function<void()>, static_cast<std::size_t>(LoadStep::Count)> loaders = []
    {
        std::array<std::function<void()>, static_cast<std::size_t>(LoadStep::Count)> l;
        l[static_cast<std::size_t>(LoadStep::GameGlobals)] = &GameGlobals::Load;
        l[static_cast<std::size_t>(LoadStep::Sniper)] = &Sniper::Load;
        l[static_cast<std::size_t>(LoadStep::LinkCommodities)] = &LinkAllCommodities;
        // The installers get the array itself, because going through SetLoadStep would re-enter
        // Loaders() while its static is still being built.
        InstallMetaTableSteps(l);
        InstallLevelTableSteps(l);
        return l;
    }();
    return loaders;
}

}  // namespace

bool LoadCsv(std::string_view table, const std::function<void(Kv4::ParseCsv&)>& method)
{
    return Kv4::Meta::LoadCsv(table, method, true);
}

namespace detail
{
void LogDuplicateKey(std::string_view table, std::string_view key)
{
    Kv4::Debug::LogErrorf("{0}: duplicate key '{1}' (the first row is kept)", std::string(table),
                          std::string(key));
}

void LinkCommodity(const CommodityPtr& commodity)
{
    // A null entry is passed over without a log.
    if (!commodity)
    {
        return;
    }
    const std::string id = commodity->productID();
    if (id.empty())
    {
        Kv4::Debug::LogErrorf("'{0}'' has no product ID", id);
        return;
    }
    // emplace leaves an existing entry alone, and `it` then points to the commodity that was kept.
    const auto [it, added] = Commodities.emplace(id, commodity);
    if (!added)
    {
        Kv4::Debug::LogErrorf("{0} has a duplicated ID (cf {1})", id, it->second->productID());
    }
}
}  // namespace detail

RowMark MarkRow(const Kv4::ParseCsv& csv, std::size_t headerEnd)
{
    RowMark mark;
    // Stored relative to the header end: with the header ending at byte 40, a row at byte 100
    // gives 60.
    mark.offset = csv.Position() - headerEnd;
    mark.state = csv.SaveState();
    if (const auto* tuner = dynamic_cast<const Kv4::MetaCsvTuner*>(csv.modifier))
    {
        Kv4::MetaCsvTunerCookie cookie;
        tuner->GetCookie(cookie);
        mark.rowKey = std::move(cookie.index);
        mark.rowKeyCount = cookie.count;
        mark.hasOverlay = true;
    }
    return mark;
}

void SeekRow(Kv4::ParseCsv& csv, const RowMark& mark)
{
    Kv4::ParseCsv::State state = mark.state;
    // The saved position belongs to the first read, so it is recomputed from this reader's header
    // end: 40 + 60 gives 100 again. This is why the reader must not have moved past its header
    // yet.
    state.position = csv.Position() + mark.offset;
    csv.RestoreState(state);
    auto* tuner = dynamic_cast<Kv4::MetaCsvTuner*>(csv.modifier);
    if (tuner != nullptr && mark.hasOverlay)
    {
        tuner->SetCookie(Kv4::MetaCsvTunerCookie{mark.rowKey, mark.rowKeyCount});
    }
}

CommodityPtr FetchCommodity(std::string_view productId)
{
    if (productId.empty())
    {
        Kv4::Debug::LogError("FetchCommodity: product ID should not be null or empty");
        return nullptr;
    }
    const auto it = Commodities.find(std::string(productId));
    if (it == Commodities.end())
    {
        Kv4::Debug::LogErrorf("FetchCommodity: could not find the product {0}",
                              std::string(productId));
        return nullptr;
    }
    return it->second;
}

int DrawIndexBeforeLast(std::size_t count)
{
    if (count == 0)
    {
        return -1;
    }
    // Four entries give Range(0, 3), which yields 0, 1 or 2.
    return Engine::Random::Range(0, static_cast<int>(count) - 1);
}

std::span<const LoadStepInfo> LoadOrder()
{
    return kLoadOrder;
}

void SetLoadStep(LoadStep step, std::function<void()> loader)
{
    if (step < LoadStep::Maps || step >= LoadStep::Count)
    {
        return;
    }
    Loaders()[static_cast<std::size_t>(step)] = std::move(loader);
}

bool HasLoadStep(LoadStep step)
{
    return step >= LoadStep::Maps && step < LoadStep::Count &&
           static_cast<bool>(Loaders()[static_cast<std::size_t>(step)]);
}

void RunLoadStep(LoadStep step)
{
    // Covers both a step outside the enum's range and a slot with no function in it.
    if (!HasLoadStep(step))
    {
        return;
    }
    // A copy, so a loader may replace its own slot while it runs.
    const auto loader = Loaders()[static_cast<std::size_t>(step)];
    loader();
}

void Load()
{
    // If a loader throws, the flag stays false, since only the end of the loop sets it again.
    loaded = false;
    for (const LoadStepInfo& info : kLoadOrder)
    {
        RunLoadStep(info.step);
    }
    loaded = true;
}

}  // namespace Constants
