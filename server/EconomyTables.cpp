/*
 * Turns the built-in CSV tables into the typed economy data and answers lookups on it. Load runs
 * one reader per group of tables; they fetch rows as text through ReadRows and convert cells with
 * Int, Float and List, so a missing table or a bad cell ends in defaults instead of a failure. The
 * chapter reader also works out the most a run may earn, by pricing the hordes of its stages from
 * the zombies table. The lookups at the end are const and report an absent entry with a null
 * pointer, -1 or a neutral value.
 */
#include "server/EconomyTables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

#include "foundation/Debug.h"
#include "data/Levels.h"
#include "foundation/ParseCsv.h"
#include "platform/engine/Invariant.h"
#include "services/Meta.h"

namespace HoldoutServer
{
namespace
{
using Row = std::unordered_map<std::string, std::string>;

// Every row of a table as column -> text; an absent table gives no rows (logged).
std::vector<Row> ReadRows(const std::string& table)
{
    std::vector<Row> rows;
    const bool found = Kv4::Meta::LoadCsv(
        table,
        [&rows](Kv4::ParseCsv& csv)
        {
            while (!csv.done())
            {
                Row row;
                csv.ReadAll([&](const std::string& column) { row[column] = csv.ReadString(); });
                rows.push_back(std::move(row));
            }
        },
        false);
    if (!found)
    {
        Kv4::Debug::LogErrorf("server: table {0} is missing", table);
    }
    return rows;
}

// A column the table lacks reads the same as an empty cell, so the callers' fallbacks cover both.
std::string Cell(const Row& row, const std::string& column)
{
    const auto it = row.find(column);
    return it == row.end() ? std::string() : it->second;
}
std::int32_t Int(const Row& row, const std::string& column, std::int32_t fallback = 0)
{
    return Engine::Invariant::ParseInt32Or(Engine::Invariant::Trim(Cell(row, column)), fallback);
}
float Float(const Row& row, const std::string& column, float fallback = 0)
{
    float v = fallback;
    return Engine::Invariant::TryParseFloat(Engine::Invariant::Trim(Cell(row, column)), v)
               ? v
               : fallback;
}
// Blank parts are dropped, so "a, ,b" gives two entries. The star count of a chapter depends on
// this, as it is the size of such a list.
std::vector<std::string> List(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string_view part : Engine::Invariant::Split(text, ','))
    {
        const std::string_view trimmed = Engine::Invariant::Trim(part);
        if (!trimmed.empty())
        {
            out.emplace_back(trimmed);
        }
    }
    return out;
}

// A setting without a row keeps the default of its member, and unknown keys are passed over. A
// repeated key overwrites the earlier value, except for the bonus levels, which are appended.
void ReadGlobals(EconomyTables& t)
{
    for (const Row& row : ReadRows("game_globals"))
    {
        const std::string key = Cell(row, "key");
        if (key == "max_energy")
        {
            t.maxEnergy = Int(row, "value");
        }
        else if (key == "game_energy_cost")
        {
            t.gameEnergyCost = Int(row, "value");
        }
        else if (key == "refill_energy_cost")
        {
            t.refillEnergyCost = Int(row, "value");
        }
        else if (key == "energy_refill_rate_per_min")
        {
            t.energyRefillRatePerMin = Float(row, "value");
        }
        else if (key == "double_cash_per_ad_duration_mins")
        {
            t.doubleCashDurationMins = Int(row, "value");
        }
        else if (key == "double_cash_bonus_levels")
        {
            for (const std::string& v : List(Cell(row, "value")))
            {
                float f = 0;
                // An entry that does not parse is left out and the later ones move up: "2,x,3"
                // gives levels 2 and 3, so a stack of 1 means 3.
                if (Engine::Invariant::TryParseFloat(v, f))
                {
                    t.doubleCashLevels.push_back(f);
                }
            }
        }
        else if (key == "tools_choices_midwave")
        {
            t.toolChoices = Int(row, "value", 3);
        }
        else if (key == "zindle_active_time")
        {
            t.zindleActiveSecs = Int(row, "value");
        }
        else if (key == "reset_energy_on_levelup")
        {
            t.resetEnergyOnLevelUp = Int(row, "value") != 0;
        }
    }
}

// What killing one zombie of a kind can bring at most: the highest of its score columns as cash,
// and its xp.
struct ZombieWorth
{
    std::int64_t cash = 0;
    std::int64_t xp = 0;
};

// What one horde can give: every row's best score and its xp, and its count of zombies.
struct HordeWorth
{
    std::int64_t cash = 0;
    std::int64_t xp = 0;
    std::int64_t kills = 0;
};

void ReadHorde(EconomyTables& t, const std::string& id,
               const std::unordered_map<std::string, ZombieWorth>& zombies,
               std::map<std::string, HordeWorth>& worth)
{
    // Chapters and stages can share a horde. Reading it a second time would append its waves again
    // and double its worth, so the entry in worth also marks the horde as read, even when its
    // table is missing.
    if (worth.count(id) != 0)
    {
        return;
    }
    HordeWorth& w = worth[id];
    std::vector<EconomyTables::Wave>& waves = t.hordes[id];
    for (const Row& row : ReadRows("horde_" + id))
    {
        // A zombie id without a row in the zombies table adds no cash or xp, but its row still
        // counts as a kill below.
        const auto z = zombies.find(Cell(row, "zombie id"));
        if (z != zombies.end())
        {
            w.cash += z->second.cash;
            w.xp += z->second.xp;
        }
        ++w.kills;
        // A wave takes its pool and wheel from the row that ends it, so a wave's index is the
        // number of end rows before it. Rows after the last end row add to the horde's worth
        // without forming a wave.
        if (Int(row, "end of wave") != 0)
        {
            waves.push_back({Cell(row, "tool pool"), Int(row, "wheels") != 0});
        }
    }
}

void ReadChapters(EconomyTables& t)
{
    // The zombies have to be read before the chapters, because ReadHorde prices horde rows from
    // this map.
    std::unordered_map<std::string, ZombieWorth> zombies;
    for (const Row& row : ReadRows("zombies"))
    {
        const std::int64_t best =
            std::max({Int(row, "score"), Int(row, "score_gadget"), Int(row, "score_head")});
        zombies[Cell(row, "id")] = {best, Int(row, "xp")};
    }
    std::map<std::string, HordeWorth> worth;
    for (const Row& row : ReadRows("chapters"))
    {
        EconomyTables::Chapter c;
        c.id = Int(row, "chapter id");
        c.active = Int(row, "active") != 0;
        c.debug = Int(row, "debug") != 0;
        c.specialMission = Int(row, "special_mission") != 0;
        c.starsForUnlock = Int(row, "stars_for_unlock");
        // The fallback is -1 because 0 is the tutorial's id; ChapterUnlocked takes a negative
        // value as no chapter to complete first.
        c.unlockAfter = Int(row, "unlock_after", -1);
        c.cooldownSecs = Int(row, "cooldown_secs");
        c.respinCashCost = Int(row, "respin cash cost");
        c.cashResetCost = Int(row, "cash reset");
        c.goldResetCost = Int(row, "gold reset");
        c.toolCashCost[0] = Int(row, "tool cash cost lv2");
        c.toolCashCost[1] = Int(row, "tool cash cost lv3");
        c.toolCashCost[2] = Int(row, "tool cash cost lv4");
        c.starThresholds = static_cast<std::int32_t>(List(Cell(row, "stars thresholds")).size());
        c.rewardMultiplier = Float(row, "reward multiplier", 1.0f);
        for (const std::string& tool : List(Cell(row, "granted tools")))
        {
            // The level is the text between the first and second colon: "bat:2:x" and "bat:2" both
            // give bat at level 2, and "bat" alone gives level 0. Without a second colon the
            // length comes out huge, and substr stops at the end of the text.
            const std::size_t colon = tool.find(':');
            c.grantedTools[tool.substr(0, colon)] =
                colon == std::string::npos
                    ? 0
                    : Engine::Invariant::ParseInt32Or(
                          tool.substr(colon + 1, tool.find(':', colon + 1) - colon - 1), 0);
        }
        for (const Row& stage : ReadRows("chapter_" + std::to_string(c.id)))
        {
            // A stage plays one of its candidate hordes: it can earn what the richest gives.
            HordeWorth best;
            // Cash, xp and kills take their maxima separately, so they may come from different
            // hordes: one with 100 cash and 5 xp beside one with 80 cash and 9 xp gives 100 and 9.
            for (const std::string& horde : List(Cell(stage, "horde id")))
            {
                ReadHorde(t, horde, zombies, worth);
                const HordeWorth& w = worth[horde];
                best.cash = std::max(best.cash, w.cash);
                best.xp = std::max(best.xp, w.xp);
                best.kills = std::max(best.kills, w.kills);
            }
            // Spawners and carriers release zombies the horde rows do not list.
            const std::int64_t hunted = std::max(1, Int(stage, "num hunted", 1));
            // The doubling leaves room for those extra zombies. A best horde of 40 kills with 3
            // hunted allows 40 * 2 * 3 = 240 kills for the stage.
            c.cashAllowance += best.cash * 2 * hunted;
            c.xpAllowance += best.xp * 2 * hunted;
            c.killAllowance += best.kills * 2 * hunted;
        }
        // Scaled once, after all stages are added, and rounded up so the limit does not fall below
        // the exact product: 1001 cash at 1.5 gives 1502. A multiplier below 1 does not lower the
        // limit, and xp and kills are not scaled.
        c.cashAllowance = static_cast<std::int64_t>(
            std::ceil(static_cast<double>(c.cashAllowance) * std::max(1.0f, c.rewardMultiplier)));
        t.chapters.push_back(c);
    }
}

void ReadSkus(EconomyTables& t)
{
    for (const Row& row : ReadRows("skus"))
    {
        EconomyTables::Sku s;
        s.id = Engine::Invariant::Trim(Cell(row, "sku"));
        const std::string postfix(Engine::Invariant::Trim(Cell(row, "postfix")));
        // The map below is keyed by the plain id; the postfix goes into the store's id alone, so
        // "pack" with postfix "b" is sold as "pack.b" and looked up as "pack".
        s.storeSku = postfix.empty() ? s.id : s.id + "." + postfix;
        s.amount = Int(row, "amount");
        s.cost = Int(row, "cost");
        s.paymentModel = Engine::Invariant::Trim(Cell(row, "payment_model"));
        s.productType = Engine::Invariant::Trim(Cell(row, "product_type"));
        s.cooldownSecs = Int(row, "cooldown_secs");
        s.oneTime = Int(row, "one time purchase") != 0;
        s.inStore = Int(row, "in_store") != 0;
        // An empty "available" cell counts as 0 here and drops the item, unlike in the perk
        // tables, where it counts as 1.
        if (!s.id.empty() && Int(row, "available") != 0 && Int(row, "disabled") == 0)
        {
            // The map copies the key before the assignment empties s, so using s.id in the same
            // statement is sound.
            t.skus[s.id] = std::move(s);
        }
    }
}

// A level's reward text, "cash:500,gold:5", read as the game reads it; pairs in another form,
// of other keys or of a negative amount grant nothing (logged).
EconomyTables::LevelReward ReadLevelReward(const std::string& text, std::int32_t level)
{
    std::map<std::string, std::int32_t> granted;
    bool wellFormed = Constants::AddLevelRewards(text, granted);
    EconomyTables::LevelReward reward;
    for (const auto& [key, amount] : granted)
    {
        if ((key == "cash" || key == "gold") && amount >= 0)
        {
            (key == "cash" ? reward.cash : reward.gold) += amount;
        }
        else
        {
            wellFormed = false;
        }
    }
    // The valid pairs are still granted when others are refused, so the log names the amounts that
    // remain.
    if (!wellFormed)
    {
        Kv4::Debug::LogErrorf(
            "server: table levels, level {0}: reward \"{1}\" grants only cash {2} and gold {3}",
            level, text, reward.cash, reward.gold);
    }
    return reward;
}

void ReadLevels(EconomyTables& t)
{
    for (const Row& row : ReadRows("levels"))
    {
        const std::int32_t level = Int(row, "level");
        // Kept in table order without sorting; LevelForXp relies on the required xp rising from
        // row to row.
        t.levels.emplace_back(level, Int(row, "xp"));
        const EconomyTables::LevelReward reward = ReadLevelReward(Cell(row, "rewards"), level);
        // Rows that repeat a level add their rewards together, while the income and ad boost rows
        // below replace an earlier row of the same level.
        t.levelRewards[level].cash += reward.cash;
        t.levelRewards[level].gold += reward.gold;
    }
    for (const Row& row : ReadRows("passive_income"))
    {
        t.passiveIncome[Int(row, "level")] = {Float(row, "gold_per_hour"),
                                              Float(row, "cash_per_hour"), Int(row, "max_gold"),
                                              Int(row, "max_cash")};
    }
    for (const Row& row : ReadRows("ad_boosts"))
    {
        t.adBoosts[Int(row, "level")] = {Int(row, "reward"), Int(row, "ad reward"),
                                         Int(row, "max ads"), Int(row, "refill time")};
    }
    for (const Row& row : ReadRows("tool_pools"))
    {
        t.toolPools[Cell(row, "pool")].push_back({Cell(row, "tool"), Int(row, "weight")});
    }
    for (const Row& row : ReadRows("tools"))
    {
        // The table has a row for each level of a tool, so the first row adds the tool and later
        // ones can only raise its top level.
        const auto [it, added] = t.toolTopLevels.emplace(Cell(row, "id"), Int(row, "level"));
        if (!added)
        {
            it->second = std::max(it->second, Int(row, "level"));
        }
    }
}

void ReadMetaGame(EconomyTables& t)
{
    for (const Row& row : ReadRows("perk_tables"))
    {
        if (Int(row, "available", 1) == 0)
        {
            continue;
        }
        const std::string id = Cell(row, "id");
        // A table is a run of neighbouring rows with one id, so rows A, A, B, A give three tables.
        // Unavailable rows are skipped before this test: they do not split a run, and a table with
        // no other rows does not appear.
        if (t.perkTables.empty() || t.perkTables.back().id != id)
        {
            t.perkTables.push_back({id, {}});
        }
        t.perkTables.back().entries.push_back(
            {Cell(row, "perk"), Int(row, "count"), Int(row, "cashprice"), Int(row, "goldprice")});
    }
    for (const Row& row : ReadRows("missions"))
    {
        if (Int(row, "active", 1) != 0 && Int(row, "disabled") == 0)
        {
            // A mission counts per run only when its reset mode is exactly "MATCH"; other text, or
            // none, makes it count since activation.
            t.missions.push_back({Int(row, "id", -1), Cell(row, "challenge stat"),
                                  Int(row, "target value", 1), Int(row, "reward"),
                                  Int(row, "points"), Int(row, "skip cost"),
                                  Cell(row, "reset mode") == "MATCH"});
        }
    }
    for (const Row& row : ReadRows("mission_ranks"))
    {
        // Inactive ranks stay in the list with their flag, unlike inactive missions, so code that
        // walks the ranks has to check it.
        t.ranks.push_back(
            {Int(row, "id"), Int(row, "active", 1) != 0, Int(row, "required_points")});
    }
}
}  // namespace

// The readers fill separate members and do not read each other's results, so their order here is
// free.
EconomyTables EconomyTables::Load()
{
    EconomyTables t;
    ReadGlobals(t);
    ReadChapters(t);
    ReadLevels(t);
    ReadSkus(t);
    ReadMetaGame(t);
    return t;
}

// A tool with rows 0 to 5 is held to 3, and one with rows 0 and 1 gives 1.
std::int64_t EconomyTables::TopToolLevel(const std::string& tool) const
{
    const auto it = toolTopLevels.find(tool);
    return it == toolTopLevels.end() ? -1 : std::min<std::int64_t>(it->second, kMaxToolLevel);
}

// The pointer leads into the chapters vector, so it holds only while the tables live and that
// vector is unchanged.
const EconomyTables::Chapter* EconomyTables::FindChapter(std::int32_t id) const
{
    const auto it = std::find_if(chapters.begin(), chapters.end(),
                                 [id](const Chapter& c) { return c.id == id; });
    return it == chapters.end() ? nullptr : &*it;
}

const EconomyTables::Wave* EconomyTables::FindWave(const std::string& hordeId,
                                                   std::int32_t waveIdx) const
{
    const auto it = hordes.find(hordeId);
    if (it == hordes.end() || waveIdx < 0 || static_cast<std::size_t>(waveIdx) >= it->second.size())
    {
        return nullptr;
    }
    return &it->second[static_cast<std::size_t>(waveIdx)];
}

// upper_bound leaves out the starting level, which was reached before: from 3 to 5 sums levels 4
// and 5. When `to` is not above `from` the sum is zero.
EconomyTables::LevelReward EconomyTables::RewardsOfLevels(std::int32_t from, std::int32_t to) const
{
    LevelReward sum;
    for (auto it = levelRewards.upper_bound(from); it != levelRewards.end() && it->first <= to;
         ++it)
    {
        sum.cash += it->second.cash;
        sum.gold += it->second.gold;
    }
    return sum;
}

// Stops at the first row the xp does not reach. With levels 1, 2 and 3 at 0, 100 and 250 xp, 99 xp
// is level 1 and 100 xp is level 2.
std::int32_t EconomyTables::LevelForXp(std::int64_t xp) const
{
    std::int32_t level = -1;
    for (const auto& [number, required] : levels)
    {
        if (xp < required)
        {
            break;
        }
        level = number;
    }
    return level;
}

// Rounded rather than cut, since a float rate is inexact: 0.2 per minute comes out just under
// 300000 ms and would lose a millisecond. RefreshEnergy tests for the 0 before it divides by the
// period.
std::int64_t EconomyTables::EnergyPeriodMs() const
{
    return energyRefillRatePerMin > 0 ? std::llround(60000.0 / energyRefillRatePerMin) : 0;
}

// Held to at least 1, as DoubleCashBonus is, so this maximum covers any bonus that function
// returns.
float EconomyTables::MaxDoubleCash() const
{
    return doubleCashLevels.empty() ? 1.0f
                                    : std::max(1.0f, *std::max_element(doubleCashLevels.begin(),
                                                                       doubleCashLevels.end()));
}

}  // namespace HoldoutServer
