/*
 * Turns rows of the level and passive income tables into definitions, splits reward text into
 * amounts, and answers lookups by scanning the loaded lists. The lookups read the shared lists
 * directly, so they find nothing until the load functions have run. Exact lookups do not care
 * about row order, while the lookup by experience does.
 */
#include "data/Levels.h"

#include <algorithm>
#include <limits>

#include "foundation/ParseCsv.h"
#include "platform/engine/Invariant.h"

namespace Constants
{
void LevelDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "level")
            {
                level = csv.ReadInt(0);
            }
            else if (column == "xp")
            {
                xpRequired = csv.ReadInt(0);
            }
            else if (column == "rewards")
            {
                rewardString = csv.ReadString();
            }
            else
            {
                csv.Skip();
            }
        });
}

// For "cash:500,gold:5" the first pass cuts off "cash:500" and leaves "gold:5"; the second finds
// no comma, takes the rest and ends the loop. The map is added to, not cleared, so the rewards of
// several levels can be summed in it.
bool AddLevelRewards(std::string_view rewardString, std::map<std::string, std::int32_t>& into)
{
    bool wellFormed = true;
    std::string_view text = rewardString;
    while (!text.empty())
    {
        const std::size_t comma = text.find(',');
        const std::string_view pair = text.substr(0, comma);
        // A trailing comma leaves an empty rest and ends the loop without complaint, while an
        // empty pair in the middle, as in "a:1,,b:2", has no colon and counts as malformed.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t colon = pair.find(':');
        std::int32_t amount = 0;
        // An empty key is refused, and the parser gets everything after the first colon, so
        // "a:b:3" is tried as "b:3".
        if (colon == 0 || colon == std::string_view::npos ||
            !Engine::Invariant::TryParseInt32(pair.substr(colon + 1), amount))
        {
            wellFormed = false;
            continue;
        }
        // A new key starts at 0, so repeated keys add up: "gold:5,gold:3" gives 8.
        into[std::string(pair.substr(0, colon))] += amount;
    }
    return wellFormed;
}

void PassiveIncomeDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "level")
            {
                level = csv.ReadInt(0);
            }
            else if (column == "gold_per_hour")
            {
                goldPerHour = csv.ReadFloat(0);
            }
            else if (column == "cash_per_hour")
            {
                cashPerhour = csv.ReadFloat(0);
            }
            else if (column == "max_gold")
            {
                maxGold = csv.ReadInt(0);
            }
            else if (column == "max_cash")
            {
                maxCash = csv.ReadInt(0);
            }
            else
            {
                csv.Skip();
            }
        });
}

void LoadLevels()
{
    LoadDefs("levels", LevelDefs);
}

void LoadPassiveIncomeDefs()
{
    LoadDefs("passive_income", PassiveIncomeDefs);
}

LevelDefPtr GetLevelDefByLevel(std::int32_t level)
{
    for (const auto& def : LevelDefs)
    {
        if (def->level == level)
        {
            return def;
        }
    }
    return nullptr;
}

LevelDefPtr GetLevelDefByXP(std::int32_t xp)
{
    // The first hit from the end is the right one only if thresholds rise with the rows. With 0,
    // 100 and 250, an xp of 120 passes over 250 and stops at 100.
    for (auto it = LevelDefs.rbegin(); it != LevelDefs.rend(); ++it)
    {
        if ((*it)->xpRequired <= xp)
        {
            return *it;
        }
    }
    return LevelDefs.empty() ? nullptr : LevelDefs.front();
}

std::int32_t GetMaxLevel()
{
    std::int32_t best = std::numeric_limits<std::int32_t>::min();
    // Every row is compared, so the result does not depend on the last row being the highest.
    for (const auto& def : LevelDefs)
    {
        best = std::max(best, def->level);
    }
    return best;
}

PassiveIncomeDefPtr GetPassiveIncomeDefByLevel(std::int32_t level)
{
    for (const auto& def : PassiveIncomeDefs)
    {
        if (def->level == level)
        {
            return def;
        }
    }
    return nullptr;
}

}  // namespace Constants
