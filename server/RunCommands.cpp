// The server's side of a chapter run and of energy: "game begin" checks the chapter and spends
// its energy (a begin of the chapter whose run is open continues that run and costs nothing),
// "game end" pays what the run earned within what the chapter allows and writes the chapter
// record, "pay for continue", "reset chapter cooldown", the two double-cash commands,
// "refill energy" and "refresh energy". Every check comes before the first change, so a refused
// command leaves the record as it was (the due energy refills excepted).

#include <algorithm>
#include <cmath>

#include "server/EconomyCommands.h"
#include "server/MetaGameCommands.h"
#include "server/SaveGameCommands.h"

namespace HoldoutServer::EconomyCommands
{
namespace
{
using namespace EconomyRules;
using Chapter = EconomyTables::Chapter;

void Ok(RecordEdit& r)
{
    r.custom().Set("errCode", Json::Value("OK"));
}

const Chapter* ChapterParam(const Context& ctx, const Json::Value& params, std::string_view name)
{
    const std::optional<std::int64_t> id = ParamInt(params, name);
    if (!id || *id < std::numeric_limits<std::int32_t>::min() ||
        *id > std::numeric_limits<std::int32_t>::max())
    {
        return nullptr;
    }
    return ctx.tables.FindChapter(static_cast<std::int32_t>(*id));
}

// A resume save belongs to the run it was made in; once that run has ended or been replaced,
// resuming it would play (and pay) a chapter again.
void DropResumeSave(RecordEdit& r)
{
    if (r.HasSection(SaveGameCommands::kSection))
    {
        r.DeleteSection(SaveGameCommands::kSection);
    }
}

bool CoolingDown(const Context& ctx, const RecordEdit& r, const Chapter& c)
{
    if (c.cooldownSecs <= 0)
    {
        return false;
    }
    const std::int64_t since = ctx.Now() - GetInt(r, ChapterSection(c.id), "lastPlayedTs");
    // A play stamp ahead of the clock never locks the chapter.
    return since >= 0 && since < std::int64_t{c.cooldownSecs} * 1000;
}

std::string GameBegin(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const Chapter* c = ChapterParam(ctx, params, "chapterId");
    if (c == nullptr || !c->active)
    {
        return kErrUnknownChapter;
    }
    if (OpenRunChapter(r) == c->id)
    {
        // The run was paid for when it began and left without its end (the game was killed):
        // it goes on as the server holds it, with its draws, its wheel winnings and the resume
        // save made during it.
        SetInt(r, "profile", "lastPlayedId", c->id);
        Ok(r);
        return {};
    }
    if (!ChapterUnlocked(ctx, r, c->id))
    {
        return kErrLocked;
    }
    if (CoolingDown(ctx, r, *c))
    {
        return kErrCoolingDown;
    }
    RefreshEnergy(ctx, r);
    if (GetCount(r, "profile", "energy") < ctx.tables.gameEnergyCost)
    {
        return kErrNotEnoughEnergy;
    }
    SpendEnergy(ctx, r, ctx.tables.gameEnergyCost);
    // A run begun while another is open replaces it: the earlier one was abandoned.
    SetInt(r, kRunSection, "open", 1);
    SetInt(r, kRunSection, "chapterId", c->id);
    SetInt(r, kRunSection, "beganTs", ctx.Now());
    SetInt(r, kRunSection, "wheelCash", 0);
    SetInt(r, kRunSection, "wheelGold", 0);
    SetInt(r, kRunSection, "endCash", 0);
    SetInt(r, kRunSection, "doubled", 1);
    SetInt(r, kRunSection, "headKills", 0);
    // The run holds its chapter's granted tools from the start: an offer brings them only a
    // level up, as it does the tools picked during the run.
    Json::Value tools = Json::Value::MakeObject();
    for (const auto& [tool, level] : c->grantedTools)
    {
        tools.Set(tool, Json::Value(static_cast<std::int64_t>(level)));
    }
    r.Set(kRunSection, "tools", tools);
    r.Set(kRunSection, "offer", Json::Value::MakeObject());
    r.Set(kRunSection, "wheel", Json::Value::MakeObject());
    SetInt(r, "profile", "lastPlayedId", c->id);
    DropResumeSave(r);
    MetaGameCommands::BeginRunMissions(ctx, r);
    Ok(r);
    return {};
}

std::int64_t Clamp(std::optional<std::int64_t> v, std::int64_t most)
{
    return std::clamp<std::int64_t>(v.value_or(0), 0, std::max<std::int64_t>(0, most));
}

std::string GameEnd(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const Chapter* c = ChapterParam(ctx, params, "chapterId");
    if (c == nullptr)
    {
        return kErrUnknownChapter;
    }
    if (OpenRunChapter(r) != c->id)
    {
        return kErrNoRun;
    }
    const bool completed = ParamInt(params, "completed").value_or(0) != 0;
    // What the run may claim: its zombies and its wheels, with the chapter's multiplier and
    // the double cash running now. More is never paid.
    const double wheelCash = static_cast<double>(GetCount(r, kRunSection, "wheelCash")) *
                             std::max(1.0f, c->rewardMultiplier);
    const std::int64_t cashBound = static_cast<std::int64_t>(std::ceil(
        (static_cast<double>(c->cashAllowance) + std::ceil(wheelCash)) * DoubleCashBonus(ctx, r)));
    const std::int64_t runCash = Clamp(ParamInt(params, "cash"), cashBound);
    const std::int64_t runGold =
        Clamp(ParamInt(params, "gold"), GetCount(r, kRunSection, "wheelGold"));
    const std::int64_t xp = Clamp(ParamInt(params, "xp"), c->xpAllowance);
    const std::int64_t kills = Clamp(ParamInt(params, "kills"), c->killAllowance);
    // The head shots the run's saves reported, within its kills.
    const std::int64_t headShots =
        std::clamp<std::int64_t>(GetCount(r, kRunSection, "headKills"), 0, kills);
    const std::int64_t stars = completed
                                   ? std::clamp<std::int64_t>(ParamInt(params, "stars").value_or(1),
                                                              1, std::max(1, c->starThresholds))
                                   : 0;
    const std::string chapter = ChapterSection(c->id);
    const std::int64_t oldStars = GetCount(r, chapter, "maxStars");
    // Perkoins reward stars not earned on the chapter before.
    const std::int64_t perkoins = std::max<std::int64_t>(0, stars - oldStars);
    const std::int32_t levelBefore = PlayerLevel(ctx, r);
    AddInt(r, "profile", "xp", xp);
    const std::int32_t levelAfter = PlayerLevel(ctx, r);
    // Each level reached pays its reward with the run, as the chapter results show it.
    const EconomyTables::LevelReward levelUp = ctx.tables.RewardsOfLevels(levelBefore, levelAfter);
    const std::int64_t cash = runCash + levelUp.cash;
    const std::int64_t gold = runGold + levelUp.gold;

    Credit(r, "cash", cash);
    Credit(r, "gold", gold);
    AddInt(r, "profile", "perkoins", perkoins);
    if (ctx.tables.resetEnergyOnLevelUp && levelAfter > levelBefore)
    {
        RefreshEnergy(ctx, r);
        if (GetCount(r, "profile", "energy") < ctx.tables.maxEnergy)
        {
            SetInt(r, "profile", "energy", ctx.tables.maxEnergy);
            SetInt(r, "profile", "lastEnergyRefillTs", ctx.Now());
        }
    }
    AddInt(r, "stats", "played", 1);
    AddInt(r, "stats", "playedSniper", 1);
    AddInt(r, "stats", "sniperRounds", 1);
    AddInt(r, "stats", "kills", kills);
    AddInt(r, "stats", "headShots", headShots);
    AddInt(r, "stats", "cashLifetime", cash);
    AddInt(r, "stats", "goldLifetime", gold);

    SetInt(r, chapter, "timesPlayed", GetCount(r, chapter, "timesPlayed") + 1);
    SetInt(r, chapter, "completed", completed || ChapterCompleted(r, c->id) ? 1 : 0);
    SetInt(r, chapter, "maxStars", std::max(oldStars, stars));
    SetInt(r, chapter, "lastPlayedTs", ctx.Now());

    SetInt(r, kRunSection, "open", 0);
    DropResumeSave(r);
    SetInt(r, kRunSection, "endCash", cash);
    SetInt(r, kRunSection, "doubled", 0);
    MetaGameCommands::UpdateMissions(ctx, r);
    Ok(r);
    r.custom().Set("cash", Json::Value(cash));
    r.custom().Set("gold", Json::Value(gold));
    r.custom().Set("perkoins", Json::Value(perkoins));
    r.custom().Set("xp", Json::Value(xp));
    return {};
}

std::string PayForContinue(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const Chapter* c = ChapterParam(ctx, params, "chapter");
    const std::string model = ParamText(params, "paymentModel");
    if (c == nullptr || (model != "Cash" && model != "Gold"))
    {
        return kErrBadRequest;
    }
    if (OpenRunChapter(r) != c->id)
    {
        return kErrNoRun;
    }
    const bool gold = model == "Gold";
    const std::int64_t cost = gold ? c->goldResetCost : c->cashResetCost;
    if (!Charge(r, gold ? "gold" : "cash", cost))
    {
        return gold ? kErrNotEnoughGold : kErrNotEnoughCash;
    }
    Ok(r);
    ReportCost(r, gold ? "gold" : "cash", cost);
    return {};
}

std::string ResetChapterCooldown(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const Chapter* c = ChapterParam(ctx, params, "chapterId");
    if (c == nullptr)
    {
        return kErrUnknownChapter;
    }
    std::int64_t cost = 0;
    if (CoolingDown(ctx, r, *c))
    {
        cost = c->goldResetCost;
        if (!Charge(r, "gold", cost))
        {
            return kErrNotEnoughGold;
        }
        SetInt(r, ChapterSection(c->id), "lastPlayedTs", 0);
    }
    Ok(r);
    ReportCost(r, "gold", cost);
    return {};
}

std::string DoubleCash(const Context& ctx, RecordEdit& r, const Json::Value&)
{
    const std::int64_t maxStack = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(ctx.tables.doubleCashLevels.size()) - 1);
    const std::int64_t stack =
        DoubleCashActive(ctx, r) ? GetCount(r, "profile", "doubleCashStack") + 1 : 1;
    SetInt(r, "profile", "doubleCashStack", std::min(stack, maxStack));
    SetInt(r, "profile", "lastDoubleCashAdTs", ctx.Now());
    Ok(r);
    return {};
}

std::string DoubleCashAtGameEnd(const Context&, RecordEdit& r, const Json::Value&)
{
    const std::int64_t cash = GetCount(r, kRunSection, "endCash");
    if (OpenRunChapter(r) || GetInt(r, kRunSection, "doubled", 1) != 0 || cash <= 0)
    {
        return kErrNothingToClaim;
    }
    Credit(r, "cash", cash);
    AddInt(r, "stats", "cashLifetime", cash);
    SetInt(r, kRunSection, "doubled", 1);
    Ok(r);
    r.custom().Set("cash", Json::Value(cash));
    return {};
}

std::string RefillEnergy(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::string currency = ParamText(params, "currency");
    if (currency != "gold" && currency != "ad")
    {
        return kErrBadRequest;
    }
    RefreshEnergy(ctx, r);
    if (GetCount(r, "profile", "energy") >= ctx.tables.maxEnergy)
    {
        return kErrEnergyFull;
    }
    const std::int64_t cost = currency == "gold" ? ctx.tables.refillEnergyCost : 0;
    if (!Charge(r, "gold", cost))
    {
        return kErrNotEnoughGold;
    }
    SetInt(r, "profile", "energy", ctx.tables.maxEnergy);
    SetInt(r, "profile", "lastEnergyRefillTs", ctx.Now());
    Ok(r);
    ReportCost(r, "gold", cost);
    return {};
}

std::string Refresh(const Context& ctx, RecordEdit& r, const Json::Value&)
{
    RefreshEnergy(ctx, r);
    Ok(r);
    return {};
}

using Rule = std::string (*)(const Context&, RecordEdit&, const Json::Value&);
}  // namespace

void InstallRunCommands(DatasetService& records, const ContextPtr& context)
{
    static constexpr std::pair<const char*, Rule> kCommands[] = {
        {"game begin", &GameBegin},
        {"game end", &GameEnd},
        {"pay for continue", &PayForContinue},
        {"reset chapter cooldown", &ResetChapterCooldown},
        {"request double cash bonus", &DoubleCash},
        {"request double cash bonus at game end", &DoubleCashAtGameEnd},
        {"refill energy", &RefillEnergy},
        {"refresh energy", &Refresh},
    };
    for (const auto& [name, rule] : kCommands)
    {
        records.RegisterRecordCommand(
            name, [context, rule = rule](RecordEdit& r, const Json::Value& params)
            { return rule(*context, r, params); });
    }
}

}  // namespace HoldoutServer::EconomyCommands
