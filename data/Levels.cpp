#include "data/Levels.h"

#include <algorithm>
#include <limits>

#include "foundation/ParseCsv.h"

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
