/*
 * Turns the rows of two tables into shared definitions and answers lookups on them. LoadPerkDefs
 * has to run before LoadPerkTables, because a perk table line resolves its perk id in PerkDefs
 * while it is being read and keeps the pointer. Lines are grouped by table id in PerkTables, while
 * PerkTableIDs keeps the order in which the ids first appeared. GetTotalDrawsLeftForTable relies
 * on that order to tell whether a table lies before, at or after the player's current one.
 */
#include "data/Perks.h"

#include <algorithm>

#include "data/MetaText.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"

namespace Constants
{
std::string PerkDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                id = csv.ReadString();
            }
            else if (column == "class")
            {
                perkClass = csv.ReadString();
            }
            else if (column == "value")
            {
                value = csv.ReadString();
            }
            else if (column == "icon")
            {
                iconName = csv.ReadString();
            }
            else if (column == "totalkey")
            {
                totalKey = csv.ReadString();
            }
            else if (column == "descriptionkey")
            {
                descriptionKey = csv.ReadString();
            }
            else if (column == "namekey")
            {
                nameKey = csv.ReadString();
            }
            else if (column == "available")
            {
                available = csv.ReadBool(false);
            }
            else
            {
                // A column with no branch is passed over without a log, so a misspelt heading
                // leaves its field at the default.
                csv.Skip();
            }
        });
    return id;
}

PerkDefPtr PerkDef::FindFirstByPerkClass(std::string_view perkClass)
{
    for (const auto& p : PerkDefs.Values())
    {
        if (p->perkClass == perkClass)
        {
            return p;
        }
    }
    return nullptr;
}

std::string PerkDef::name() const
{
    return MetaText::GetText("endless_text", nameKey);
}

std::string PerkDef::description() const
{
    return MetaText::GetText("endless_text", descriptionKey);
}

std::string PerkTableEntryDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                id = csv.ReadString();
            }
            else if (column == "perk")
            {
                const std::string perkId = csv.ReadString();
                // The lookup happens once, here, so perks loaded later do not reach lines already
                // read. An empty cell is logged below like an unknown id, and the line stays
                // loaded, so users of perk must test it for null.
                perk = perkId.empty() ? nullptr : PerkDefs.Find(perkId);
                if (!perk)
                {
                    // The id shows in the message only if its column came before this one.
                    Kv4::Debug::LogErrorf("Cannot find perk {0} for perk def {1}", perkId, id);
                }
            }
            else if (column == "count")
            {
                count = csv.ReadInt(0);
            }
            else if (column == "cashprice")
            {
                cashPrice = csv.ReadInt(0);
            }
            else if (column == "goldprice")
            {
                goldPrice = csv.ReadInt(0);
            }
            else if (column == "rifle")
            {
                rifleID = csv.ReadString("r_start");
            }
            else if (column == "available")
            {
                available = csv.ReadBool(false);
            }
            else
            {
                csv.Skip();
            }
        });
    return id;
}

void LoadPerkDefs()
{
    LoadDefs("perks", PerkDefs);
}

void LoadPerkTables()
{
    // Both collections are built aside and moved in together at the end, so map and id list keep
    // matching and no lines of an earlier load linger.
    std::unordered_map<std::string, DefList<PerkTableEntryDef>> tables;
    std::vector<std::string> ids;
    LoadCsv("perk_tables",
            [&](Kv4::ParseCsv& csv)
            {
                while (!csv.done())
                {
                    auto entry = std::make_shared<PerkTableEntryDef>();
                    const std::string tableId = entry->Load(csv);
                    // An unseen id gets a new list and is noted once in the order. Rows with ids
                    // a, b, a give the order a, b and two lines under a.
                    auto [it, added] = tables.try_emplace(tableId);
                    if (added)
                    {
                        ids.push_back(tableId);
                    }
                    it->second.push_back(std::move(entry));
                }
            });
    PerkTables = std::move(tables);
    PerkTableIDs = std::move(ids);
}

// The pointer leads into PerkTables, so it must not be kept across LoadPerkTables, which replaces
// the map.
const DefList<PerkTableEntryDef>* FindPerkTable(std::string_view tableID)
{
    const auto it = PerkTables.find(std::string(tableID));
    return it == PerkTables.end() ? nullptr : &it->second;
}

int GetTableIndex(std::string_view tableID)
{
    const auto it = std::find(PerkTableIDs.begin(), PerkTableIDs.end(), tableID);
    return it == PerkTableIDs.end() ? -1 : static_cast<int>(it - PerkTableIDs.begin());
}

std::int32_t GetTotalCountForTable(std::string_view tableID)
{
    std::int32_t total = 0;
    if (const auto* table = FindPerkTable(tableID))
    {
        for (const auto& e : *table)
        {
            total += e->count;
        }
    }
    return total;
}

std::int32_t GetTotalDrawsLeftForTable(std::string_view tableID, const PerkDraws& player)
{
    const int index = GetTableIndex(tableID);
    const int current = GetTableIndex(player.currentTableID);
    // An unknown id has index -1. With a known current table, an unknown tableID therefore gives 0
    // here; with an unknown current table, a known tableID counts as later and gives its full
    // count.
    if (index < current)
    {
        return 0;
    }
    if (index > current)
    {
        return GetTotalCountForTable(tableID);
    }
    std::int32_t total = 0;
    if (const auto* table = FindPerkTable(tableID))
    {
        // Draw figures belong to lines by position, so they depend on the table's row order; the
        // shorter list sets the limit.
        const std::size_t n = std::min(table->size(), player.draws.size());
        for (std::size_t i = 0; i < n; ++i)
        {
            const std::int32_t count = (*table)[i]->count;
            if (count > 0)
            {
                total += std::min(count, player.draws[i]);
            }
        }
    }
    return total;
}

}  // namespace Constants
