#pragma once
// The player levels of table "levels" (experience needed per level, reward text) and the
// hourly passive income per level of table "passive_income", with their lookups.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "data/Constants.h"

namespace Constants
{
class LevelDef : public ConstantsDef
{
public:
    void Load(Kv4::ParseCsv& csv) override;

    std::int32_t level = 0;
    std::int32_t xpRequired = 0;  // total experience needed to reach the level
    std::string rewardString;     // what reaching the level grants: "cash:500,gold:5"
};

// Adds the amounts of a level's reward text ("key:amount" pairs split by ",") to `into`; false
// when a pair is in another form (it grants nothing; the well-formed pairs still count).
bool AddLevelRewards(std::string_view rewardString, std::map<std::string, std::int32_t>& into);

class PassiveIncomeDef : public ConstantsDef
{
public:
    void Load(Kv4::ParseCsv& csv) override;

    // A currency accrues only when both its cap and its hourly rate are above 0.
    bool GoldEnabled() const { return maxGold > 0 && goldPerHour > 0.0f; }
    bool CashEnabled() const { return maxCash > 0 && cashPerhour > 0.0f; }

    std::int32_t level = 0;
    float goldPerHour = 0;
    float cashPerhour = 0;
    std::int32_t maxGold = 0;
    std::int32_t maxCash = 0;
};

using LevelDefPtr = std::shared_ptr<LevelDef>;
using PassiveIncomeDefPtr = std::shared_ptr<PassiveIncomeDef>;

// In table order.
inline DefList<LevelDef> LevelDefs;
inline DefList<PassiveIncomeDef> PassiveIncomeDefs;

void LoadLevels();
void LoadPassiveIncomeDefs();

// The first level definition of that level, else nothing.
LevelDefPtr GetLevelDefByLevel(std::int32_t level);
// The highest listed level whose threshold `xp` reaches (walking from the last row); the
// first row when `xp` is below every threshold; nothing when there are no levels.
LevelDefPtr GetLevelDefByXP(std::int32_t xp);
// The largest level; the smallest 32-bit integer when there are no levels.
std::int32_t GetMaxLevel();
PassiveIncomeDefPtr GetPassiveIncomeDefByLevel(std::int32_t level);

}  // namespace Constants
