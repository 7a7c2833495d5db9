/*
 * Reads and changes the numbers of a player's record through RecordEdit, taking limits from the
 * Context's tables and the time from its clock. GetInt and GetCount sit under the other rules, so
 * a missing or badly typed cell becomes a default before any arithmetic. Energy and double cash
 * are stored as a value plus a timestamp and worked out on demand, so RefreshEnergy has to run
 * before energy is compared or spent.
 */
#include "server/EconomyRules.h"

#include <algorithm>
#include <limits>

#include "server/ServerCore.h"

namespace HoldoutServer::EconomyRules
{
std::int64_t Context::Now() const
{
    return core != nullptr ? core->NowMs() : 0;
}

// A fractional cell is cut toward zero, so 2.9 reads as 2; a missing cell or one that is not a
// number gives the fallback.
std::int64_t GetInt(const RecordEdit& r, std::string_view section, std::string_view key,
                    std::int64_t fallback)
{
    const std::optional<Json::Value> v = r.Get(section, key);
    if (!v)
    {
        return fallback;
    }
    if (const auto i = v->GetInt64())
    {
        return *i;
    }
    if (const auto d = v->GetDouble())
    {
        // Clamped first: a huge double would not convert.
        return static_cast<std::int64_t>(std::clamp(*d, -9.0e18, 9.0e18));
    }
    return fallback;
}

std::int64_t GetCount(const RecordEdit& r, std::string_view section, std::string_view key)
{
    return std::max<std::int64_t>(0, GetInt(r, section, key));
}

void SetInt(RecordEdit& r, std::string_view section, std::string_view key, std::int64_t v)
{
    r.Set(section, key, Json::Value(v));
}

void AddInt(RecordEdit& r, std::string_view section, std::string_view key, std::int64_t v)
{
    const std::int64_t old = GetInt(r, section, key);
    const std::int64_t cap = std::numeric_limits<std::int64_t>::max() / 2;
    // Both operands are held within half the int64 range, so their sum cannot overflow even when
    // the record holds an extreme value.
    SetInt(r, section, key, std::clamp(old, -cap, cap) + std::clamp(v, -cap, cap));
}

std::optional<std::int64_t> ParamInt(const Json::Value& params, std::string_view name)
{
    const Json::Value* v = params.Find(name);
    if (v == nullptr)
    {
        return std::nullopt;
    }
    if (const auto b = v->GetBool())
    {
        return *b ? 1 : 0;
    }
    return v->GetInt64();
}

std::string ParamText(const Json::Value& params, std::string_view name)
{
    const Json::Value* v = params.Find(name);
    const std::string* s = v != nullptr ? v->GetString() : nullptr;
    return s != nullptr ? *s : std::string();
}

std::int32_t PlayerLevel(const Context& ctx, const RecordEdit& r)
{
    return ctx.tables.LevelForXp(GetCount(r, "profile", "xp"));
}

void RefreshEnergy(const Context& ctx, RecordEdit& r)
{
    const std::int64_t now = ctx.Now();
    const std::int64_t max = ctx.tables.maxEnergy;
    const std::int64_t period = ctx.tables.EnergyPeriodMs();
    const std::int64_t stored = GetInt(r, "profile", "energy");
    std::int64_t energy = std::max<std::int64_t>(0, stored);
    const std::int64_t stamp = GetInt(r, "profile", "lastEnergyRefillTs", now);
    // A stamp ahead of the clock (the clock went back) starts the refill period again.
    std::int64_t last = std::min(stamp, now);
    // A full store earns nothing, so its stamp follows the clock and time spent full is not
    // banked. Energy above the maximum is left as it is.
    if (energy >= max)
    {
        last = now;
    }
    else if (period > 0)
    {
        // Whole periods alone pay, and the stamp advances by just those, so the remainder counts
        // toward the next unit. With a period of 300000 ms and a stamp 700000 ms old, 2 units are
        // added and 100000 ms stay on the clock.
        const std::int64_t units = (now - last) / period;
        if (units > 0)
        {
            energy = std::min(max, energy + units);
            last = energy >= max ? now : last + units * period;
        }
    }
    if (energy != stored)
    {
        SetInt(r, "profile", "energy", energy);
    }
    if (last != stamp)
    {
        SetInt(r, "profile", "lastEnergyRefillTs", last);
    }
}

void SpendEnergy(const Context& ctx, RecordEdit& r, std::int64_t amount)
{
    const std::int64_t energy = GetCount(r, "profile", "energy");
    // Below the maximum the stamp stays, so a refill already under way keeps its progress.
    if (energy >= ctx.tables.maxEnergy)
    {
        SetInt(r, "profile", "lastEnergyRefillTs", ctx.Now());
    }
    // A shortage ends at 0 without an error, so the caller has to compare the energy with the cost
    // first.
    SetInt(r, "profile", "energy", std::max<std::int64_t>(0, energy - amount));
}

bool DoubleCashActive(const Context& ctx, const RecordEdit& r)
{
    const std::int64_t since = ctx.Now() - GetInt(r, "profile", "lastDoubleCashAdTs");
    // Widened before multiplying, because 35792 minutes or more in milliseconds would overflow 32
    // bits.
    return since >= 0 && since < std::int64_t{ctx.tables.doubleCashDurationMins} * 60000;
}

float DoubleCashBonus(const Context& ctx, const RecordEdit& r)
{
    const auto& levels = ctx.tables.doubleCashLevels;
    if (!DoubleCashActive(ctx, r) || levels.empty())
    {
        return 1.0f;
    }
    // The stack is an index into the levels, held to the last one: with levels 2 and 3, a stack of
    // 5 gives 3.
    const std::int64_t stack = std::clamp<std::int64_t>(
        GetInt(r, "profile", "doubleCashStack"), 0, static_cast<std::int64_t>(levels.size()) - 1);
    return std::max(1.0f, levels[static_cast<std::size_t>(stack)]);
}

std::string ChapterSection(std::int32_t id)
{
    return "chapter_" + std::to_string(id);
}

bool ChapterCompleted(const RecordEdit& r, std::int32_t id)
{
    return GetInt(r, ChapterSection(id), "completed") == 1;
}

std::int64_t TotalStars(const Context& ctx, const RecordEdit& r)
{
    std::int64_t stars = 0;
    for (const EconomyTables::Chapter& c : ctx.tables.chapters)
    {
        if (c.active && !c.debug && !c.IsTutorial())
        {
            stars += GetCount(r, ChapterSection(c.id), "maxStars");
        }
    }
    return stars;
}

// Walks the chapters in table order, with prev telling whether the nearest main-line chapter
// before this one is completed. With chapters 1, 9 (a special mission) and 2, chapter 2 waits for
// 1, since 9 does not touch prev. An id not in the tables is locked.
bool ChapterUnlocked(const Context& ctx, const RecordEdit& r, std::int32_t id)
{
    const std::int64_t stars = TotalStars(ctx, r);
    bool prev = true;
    for (const EconomyTables::Chapter& c : ctx.tables.chapters)
    {
        if (c.id == id)
        {
            if (c.specialMission)
            {
                return (c.unlockAfter < 0 || ChapterCompleted(r, c.unlockAfter)) &&
                       stars >= c.starsForUnlock;
            }
            return prev && stars >= c.starsForUnlock;
        }
        if (c.MainLine())
        {
            prev = ChapterCompleted(r, c.id);
        }
    }
    return false;
}

std::optional<std::int32_t> OpenRunChapter(const RecordEdit& r)
{
    if (GetInt(r, kRunSection, "open") != 1)
    {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(GetInt(r, kRunSection, "chapterId"));
}

// A zero or negative amount succeeds and changes nothing, so a negative price cannot add money. A
// currency other than gold counts toward cashSpent.
bool Charge(RecordEdit& r, std::string_view currency, std::int64_t amount)
{
    if (amount <= 0)
    {
        return true;
    }
    const std::int64_t held = GetCount(r, "profile", currency);
    if (held < amount)
    {
        return false;
    }
    SetInt(r, "profile", currency, held - amount);
    AddInt(r, "stats", currency == "gold" ? "goldSpent" : "cashSpent", amount);
    return true;
}

void Credit(RecordEdit& r, std::string_view currency, std::int64_t amount)
{
    if (amount <= 0)
    {
        return;
    }
    AddInt(r, "profile", currency, amount);
    AddInt(r, "profile", currency == "gold" ? "lifetimeGold" : "lifetimeCash", amount);
}

void ReportCost(RecordEdit& r, std::string_view currency, std::int64_t amount)
{
    r.custom().Set("currency", Json::Value(std::string(currency)));
    r.custom().Set("cost", Json::Value(amount));
}

}  // namespace HoldoutServer::EconomyRules
