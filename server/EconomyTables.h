#pragma once
// The server's own reading of the built-in tables that decide the economy: energy and double
// cash settings, chapters with what a run of each can earn, hordes' waves with their tool pools
// and wheels, levels, passive income, ad boosts and tool pools. Read once, at start-up.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace HoldoutServer
{
struct EconomyTables
{
    struct Chapter
    {
        std::int32_t id = 0;
        bool active = false;
        bool debug = false;
        bool specialMission = false;
        std::int32_t starsForUnlock = 0;
        std::int32_t unlockAfter = -1;
        std::int32_t cooldownSecs = 0;
        std::int32_t respinCashCost = 0;
        std::int32_t cashResetCost = 0;
        std::int32_t goldResetCost = 0;
        // Cash for levels 1, 2 and 3 of a tool (rows 2 to 4).
        std::int32_t toolCashCost[3] = {0, 0, 0};
        std::int32_t starThresholds = 0;
        // The tools a run of the chapter starts with, by id, at their levels.
        std::map<std::string, std::int32_t> grantedTools;
        float rewardMultiplier = 1.0f;
        // The most a run can earn from its zombies (before double cash) and kill.
        std::int64_t cashAllowance = 0;
        std::int64_t xpAllowance = 0;
        std::int64_t killAllowance = 0;
        bool IsTutorial() const { return id == 0; }
        bool MainLine() const { return !debug && !specialMission; }
    };
    struct Wave
    {
        std::string toolPool;
        bool wheel = false;
    };
    struct IncomeRow
    {
        float goldPerHour = 0;
        float cashPerHour = 0;
        std::int32_t maxGold = 0;
        std::int32_t maxCash = 0;
    };
    struct AdBoostRow
    {
        std::int32_t reward = 0;
        std::int32_t adReward = 0;
        std::int32_t maxAds = 0;
        std::int32_t refillTime = 0;
    };
    struct PoolTool
    {
        std::string tool;
        std::int32_t weight = 0;
    };

    struct PerkEntry
    {
        std::string perk;
        std::int32_t count = 0;
        std::int32_t cashPrice = 0;
        std::int32_t goldPrice = 0;
    };
    struct PerkTable
    {
        std::string id;
        std::vector<PerkEntry> entries;  // a draw's prices are those of the first entry
    };
    struct Mission
    {
        std::int32_t id = 0;
        std::string stat;
        std::int32_t target = 1;
        std::int32_t reward = 0;  // cash
        std::int32_t points = 0;
        std::int32_t skipCost = 0;  // gold
        // A mission of one run counts from that run's start; the others since activation.
        bool perRun = false;
    };
    // What reaching a level grants.
    struct LevelReward
    {
        std::int64_t cash = 0;
        std::int64_t gold = 0;
    };
    struct Rank
    {
        std::int32_t id = 0;
        bool active = true;
        std::int32_t requiredPoints = 0;  // on top of the ranks before it
    };

    std::int32_t maxEnergy = 0;
    std::int32_t gameEnergyCost = 0;
    std::int32_t refillEnergyCost = 0;
    float energyRefillRatePerMin = 0;
    std::int32_t doubleCashDurationMins = 0;
    std::vector<float> doubleCashLevels;
    std::int32_t toolChoices = 3;
    bool resetEnergyOnLevelUp = false;
    std::int32_t zindleActiveSecs = 0;

    std::vector<Chapter> chapters;  // in table order
    std::map<std::string, std::vector<Wave>> hordes;
    std::vector<std::pair<std::int32_t, std::int32_t>> levels;  // level and xp, in table order
    std::map<std::int32_t, LevelReward> levelRewards;            // by level
    std::map<std::int32_t, IncomeRow> passiveIncome;
    std::map<std::int32_t, AdBoostRow> adBoosts;
    std::map<std::string, std::vector<PoolTool>> toolPools;
    // The highest level of each tool of table "tools".
    std::map<std::string, std::int32_t> toolTopLevels;
    std::vector<PerkTable> perkTables;  // in table order, available entries only
    std::vector<Mission> missions;      // active, not disabled, in table order
    std::vector<Rank> ranks;            // in table order
    struct Sku
    {
        std::string id;
        std::string storeSku;  // the store's product id of a real-money item
        std::int32_t amount = 0;
        std::int32_t cost = 0;
        std::string paymentModel;  // Free, Cash, Gold, Perkoin, Energy, IAP, WatchAd
        std::string productType;
        std::int32_t cooldownSecs = 0;
        bool oneTime = false;
        bool inStore = false;
    };
    std::map<std::string, Sku> skus;  // available, not disabled

    // Reads the tables from the built-in content.
    static EconomyTables Load();

    const Chapter* FindChapter(std::int32_t id) const;
    // The wave at that index of a horde (the rows that end a wave), or nothing.
    const Wave* FindWave(const std::string& hordeId, std::int32_t waveIdx) const;
    // The highest listed level the xp reaches; -1 below the first.
    std::int32_t LevelForXp(std::int64_t xp) const;
    // What the levels above `from` up to `to` grant together.
    LevelReward RewardsOfLevels(std::int32_t from, std::int32_t to) const;
    // Milliseconds for one unit of energy; 0 when the table gives no refill.
    std::int64_t EnergyPeriodMs() const;
    // The largest double-cash multiplier (1 without a list).
    float MaxDoubleCash() const;
    // A tool's levels are its rows 0 to 3 at most (the chapters price the upgrades to rows 1,
    // 2 and 3).
    static constexpr std::int64_t kMaxToolLevel = 3;
    // The highest level of a tool the server may hand out: what the tools table has, at most
    // kMaxToolLevel; -1 for a tool the table does not have.
    std::int64_t TopToolLevel(const std::string& tool) const;
};

}  // namespace HoldoutServer
