#pragma once
// Perks of table "perks" (a bonus class and its value per awarded perk) and the lines of
// table "perk_tables" that put perks into numbered perk tables with draw counts and prices.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/Constants.h"

namespace Constants
{
class PerkDef : public ConstantsDictDef
{
public:
    std::string Load(Kv4::ParseCsv& csv) override;

    // The first loaded perk (table order) of exactly that class, or nothing.
    static std::shared_ptr<PerkDef> FindFirstByPerkClass(std::string_view perkClass);

    // Texts of volume "endless_text", looked up on each read.
    std::string name() const;
    std::string description() const;

    bool available = false;
    std::string id;
    std::string perkClass;
    std::string value;  // one number, or two separated by "," for the crit class
    std::string iconName;
    std::string totalKey;
    std::string descriptionKey;
    std::string nameKey;
};

class PerkTableEntryDef : public ConstantsDictDef
{
public:
    // Answers the perk table id (shared by the table's lines).
    std::string Load(Kv4::ParseCsv& csv) override;

    bool available = false;
    std::string id;
    std::shared_ptr<PerkDef> perk;  // nothing when the line names no loaded perk
    std::int32_t count = 0;         // how many times the perk can be drawn from the table
    std::int32_t cashPrice = 0;
    std::int32_t goldPrice = 0;
    std::string rifleID = "r_start";
};

using PerkDefPtr = std::shared_ptr<PerkDef>;
using PerkTableEntryDefPtr = std::shared_ptr<PerkTableEntryDef>;

inline DefDict<PerkDef> PerkDefs;
// Perk table id -> its lines in table order; the ids in first-seen order.
inline std::unordered_map<std::string, DefList<PerkTableEntryDef>> PerkTables;
inline std::vector<std::string> PerkTableIDs;

void LoadPerkDefs();
void LoadPerkTables();

// The lines of a perk table, or nothing.
const DefList<PerkTableEntryDef>* FindPerkTable(std::string_view tableID);
// The position of a perk table id, -1 when absent.
int GetTableIndex(std::string_view tableID);
std::int32_t GetTotalCountForTable(std::string_view tableID);

// The player's progress through the perk tables: the current table and how many times each
// of its lines has been drawn.
struct PerkDraws
{
    std::string currentTableID;
    std::vector<std::int32_t> draws;
};
// A table before the current one has no draws left, a later one all of them; for the current
// table, the sum over its lines (with a count above 0 and a draw figure) of
// min(count, draw figure).
std::int32_t GetTotalDrawsLeftForTable(std::string_view tableID, const PerkDraws& player);

}  // namespace Constants
