// The server's side of the rewards outside a run's end: passive income and ad boosts on the
// server's clock, and the in-run tool offers and wheel of fortune drawn from the horde's wave and
// its tool pool. Draws are seeded by the player, the run and the wave, so a request sent again
// gets the same offer rather than a free redraw.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "platform/engine/Invariant.h"
#include "server/EconomyCommands.h"

#include "server/StoreCommands.h"
#include "server/MetaGameCommands.h"

namespace HoldoutServer::EconomyCommands
{
namespace
{
using namespace EconomyRules;

// Handlers call this on their success paths; a refusal returns an error code as text and does not
// come through here.
void Ok(RecordEdit& r)
{
    r.custom().Set("errCode", Json::Value("OK"));
}

// ---- passive income and ad boosts ----------------------------------------------------------

std::string ClaimIncome(const Context& ctx, RecordEdit& r, bool gold)
{
    // The rates and caps depend on the player's level now, at the claim, so time that passed at a
    // lower level is paid at the present level's rate.
    const auto row = ctx.tables.passiveIncome.find(PlayerLevel(ctx, r));
    if (row == ctx.tables.passiveIncome.end())
    {
        return kErrNothingToClaim;
    }
    const char* stampKey = gold ? "piGoldClaimTs" : "piCashClaimTs";
    const float rate = gold ? row->second.goldPerHour : row->second.cashPerHour;
    const std::int64_t cap = gold ? row->second.maxGold : row->second.maxCash;
    const std::int64_t now = ctx.Now();
    // The stamp is in milliseconds. A record without one reads as now, which gives zero hours and
    // so nothing to claim.
    const std::int64_t last = GetInt(r, "profile", stampKey, now);
    if (last > now)
    {
        // A claim stamp ahead of the clock starts accruing again from now.
        SetInt(r, "profile", stampKey, now);
        return kErrNothingToClaim;
    }
    const double hours = static_cast<double>(now - last) / 3600000.0;
    // The shortest time between claims is an hour, or longer when a whole unit takes longer to
    // build up: 50 an hour gives 1 hour, 0.25 an hour gives 4. A rate of 0 gives infinity, which
    // no elapsed time reaches, and keeps the division from running.
    const double wait =
        rate > 0 ? std::max(1.0, 1.0 / rate) : std::numeric_limits<double>::infinity();
    // At 50 an hour, 2.5 hours give 125, or 100 when the cap is 100. The product is narrowed to
    // float before the floor so that a rate that float holds slightly low still pays the whole
    // unit: 0.7 an hour for 10 hours is 6.9999999 as a double, which would floor to 6, but rounds
    // to 7 as a float.
    const std::int64_t amount =
        hours >= wait
            ? std::min<std::int64_t>(
                  cap, static_cast<std::int64_t>(std::floor(static_cast<float>(rate * hours))))
            : 0;
    if (amount <= 0)
    {
        return kErrNothingToClaim;
    }
    Credit(r, gold ? "gold" : "cash", amount);
    // Accrual starts over from now, so what the floor or the cap cut off is not carried on. At
    // 0.25 an hour, a claim after 6 hours pays 1 and the other half unit is dropped.
    SetInt(r, "profile", stampKey, now);
    Ok(r);
    Json::Value rewards = Json::Value::MakeObject();
    rewards.Set(gold ? "gold" : "cash", Json::Value(amount));
    r.custom().Set("rewards", rewards);
    return {};
}

std::string ClaimAdBoost(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const auto row = ctx.tables.adBoosts.find(PlayerLevel(ctx, r));
    if (row == ctx.tables.adBoosts.end())
    {
        return kErrNoAdBoosts;
    }
    const EconomyTables::AdBoostRow& def = row->second;
    const std::int64_t elapsedSecs = (ctx.Now() - GetInt(r, "profile", "lastAdBoostTs")) / 1000;
    // Whole refills since the last claim. The first test keeps a table row with no refill time
    // from dividing by zero, and the second keeps a stamp ahead of the clock from taking boosts
    // away.
    const std::int64_t refilled =
        def.refillTime > 0 && elapsedSecs > 0 ? elapsedSecs / def.refillTime : 0;
    // The stored count is what was left after the last claim, and refills are worked out here when
    // they are needed instead of being written as time passes. With 1 left, a refill time of 600
    // and 1500 seconds gone, 2 are added, which makes 3 before the limit of maxAds.
    const std::int64_t available =
        std::min<std::int64_t>(GetCount(r, "profile", "adBoosts") + refilled, def.maxAds);
    if (available < 1)
    {
        return kErrNoAdBoosts;
    }
    const bool boost = ParamInt(params, "boost").value_or(0) != 0;
    const std::int64_t reward = boost ? def.adReward : def.reward;
    Credit(r, "cash", reward);
    // The count and the stamp have to be written together: the count now includes the refills, so
    // leaving the old stamp would add the same refills again on the next claim. Seconds towards an
    // unfinished refill are dropped with it.
    SetInt(r, "profile", "adBoosts", available - 1);
    SetInt(r, "profile", "lastAdBoostTs", ctx.Now());
    Ok(r);
    r.custom().Set("reward", Json::Value(reward));
    return {};
}

// ---- draws ---------------------------------------------------------------------------------

const std::string kNoSeed;

// Builds a new generator from text on each call, so no generator state is kept between requests
// and equal inputs give equal draws. `what` separates the kinds of draw within a run; changing its
// wording at a caller changes what that caller draws.
std::mt19937 Draws(const Context& ctx, const RecordEdit& r, const std::string& what)
{
    // With a fixed seed in the settings, the player and the run's start are left out of the text,
    // so players in the same chapter get the same draws for the same wave. Otherwise beganTs makes
    // two runs of one player differ.
    const std::string& fixed = ctx.core != nullptr ? ctx.core->settings().drawSeed : kNoSeed;
    const std::string seed =
        fixed.empty()
            ? r.uid() + ":" + std::to_string(GetInt(r, kRunSection, "beganTs")) + ":" + what
            : "seed " + fixed + ":" + std::to_string(GetInt(r, kRunSection, "chapterId")) + ":" +
                  what;
    return std::mt19937(static_cast<std::mt19937::result_type>(std::hash<std::string>{}(seed)));
}

// One index by weight; weights of 0 or less are never drawn; -1 when nothing can be.
template <class Weights>
int DrawIndex(std::mt19937& rng, const Weights& weights)
{
    // Negative weights count as 0 here and in the loop below. The two must agree, or the pick
    // could run past the last entry.
    std::int64_t total = 0;
    for (const std::int64_t w : weights)
    {
        total += std::max<std::int64_t>(0, w);
    }
    if (total <= 0)
    {
        return -1;
    }
    // Walks the weights until the pick goes below zero. For weights 5, 0, 3 the total is 8 and the
    // pick lies in 0 to 7: a pick of 4 becomes -1 at index 0, while 6 becomes 1, stays 1 at the
    // zero weight, and becomes -2 at index 2.
    std::int64_t pick = std::uniform_int_distribution<std::int64_t>(0, total - 1)(rng);
    for (std::size_t i = 0; i < weights.size(); ++i)
    {
        pick -= std::max<std::int64_t>(0, weights[i]);
        if (pick < 0)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- tool offers ---------------------------------------------------------------------------

std::int64_t HeldLevel(const RecordEdit& r, const std::string& tool)
{
    // A tool that is not held answers -1, not 0, since 0 is a real level. DrawOffer relies on
    // this: adding one offers an unheld tool at level 0.
    const std::optional<Json::Value> tools = r.Get(kRunSection, "tools");
    const Json::Value* held = tools ? tools->Find(tool) : nullptr;
    return held != nullptr ? held->GetInt64().value_or(-1) : -1;
}

// The held tools are one cell, an object from tool name to level, so a change reads the whole
// object, sets one member and writes it all back. A cell that is missing or not an object is
// started afresh.
void Hold(RecordEdit& r, const std::string& tool, std::int64_t level)
{
    Json::Value tools = r.Get(kRunSection, "tools").value_or(Json::Value::MakeObject());
    if (!tools.IsObject())
    {
        tools = Json::Value::MakeObject();
    }
    tools.Set(tool, Json::Value(level));
    r.Set(kRunSection, "tools", tools);
}

// The part of a request that says which wave it is about, as read by ReadWave. The horde and the
// wave together make the key under which an offer or a wheel is stored; vanFull affects which
// tools DrawOffer lets in and is not part of that key.
struct WaveParams
{
    std::string hordeId;
    std::int64_t wave = 0;
    bool vanFull = false;
};

// Horde "h" and wave 3 give "h#3". The same text is stored with the offer and the wheel, compared
// when a request comes again, and mixed into the draw's seed, so a change of format makes stored
// offers stop matching.
std::string OfferKey(const WaveParams& w)
{
    return w.hordeId + "#" + std::to_string(w.wave);
}

// Both a fresh draw and a repeated request answer through here, so they give the client the same
// shape of reply.
void AnswerOffer(RecordEdit& r, const Json::Value& offer)
{
    Ok(r);
    const Json::Value* tools = offer.Find("tools");
    const Json::Value* levels = offer.Find("levels");
    r.custom().Set("tools", tools != nullptr ? *tools : Json::Value::MakeArray());
    r.custom().Set("levels", levels != nullptr ? *levels : Json::Value::MakeArray());
    const Json::Value* used = offer.Find("respinUsed");
    // The stored flag and the reply have opposite senses: respinUsed 1 is answered as respin 0,
    // none left. An offer without the flag counts as having its respin left.
    r.custom().Set("respin", Json::Value(used != nullptr && used->GetInt64() == 1 ? 0 : 1));
}

// Draws up to the table's number of distinct tools from the wave's pool: a held tool comes one
// level up, a tool at its last level is left out, and van tools are left out while the van is
// whole.
std::string DrawOffer(const Context& ctx, RecordEdit& r, const WaveParams& w, std::int64_t respin)
{
    // An unknown wave and a wave whose pool is not in the table both end as the end iterator, so
    // one test below refuses both.
    const EconomyTables::Wave* wave =
        ctx.tables.FindWave(w.hordeId, static_cast<std::int32_t>(w.wave));
    const auto pool =
        wave != nullptr ? ctx.tables.toolPools.find(wave->toolPool) : ctx.tables.toolPools.end();
    if (pool == ctx.tables.toolPools.end())
    {
        return kErrNoOffer;
    }
    // The three lists run in parallel: one index names a tool, the level it is offered at and its
    // weight.
    std::vector<std::string> tools;
    std::vector<std::int64_t> levels;
    std::vector<std::int64_t> weights;
    for (const EconomyTables::PoolTool& t : pool->second)
    {
        const std::int64_t level = HeldLevel(r, t.tool) + 1;
        // A tool held at level 2 is offered at 3, and left out if its top level is 2. The rfind
        // from position 0 is a prefix test, so it matches the names that begin with "tool_van".
        if (level > ctx.tables.TopToolLevel(t.tool) ||
            (w.vanFull && t.tool.rfind("tool_van", 0) == 0))
        {
            continue;
        }
        tools.push_back(t.tool);
        levels.push_back(level);
        weights.push_back(t.weight);
    }
    // The respin number is part of the seed text; without it a respin would start from the same
    // generator as the first draw.
    std::mt19937 rng = Draws(ctx, r, "tools:" + OfferKey(w) + ":" + std::to_string(respin));
    Json::Value offer = Json::Value::MakeObject();
    Json::Value chosenTools = Json::Value::MakeArray();
    Json::Value chosenLevels = Json::Value::MakeArray();
    // Setting a drawn tool's weight to 0 keeps the choices distinct without moving the lists'
    // indices. When fewer tools can be drawn than toolChoices asks for, the loop stops early and
    // the offer is shorter; an empty one is still stored and answered as a success.
    for (std::int32_t n = 0; n < ctx.tables.toolChoices; ++n)
    {
        const int i = DrawIndex(rng, weights);
        if (i < 0)
        {
            break;
        }
        chosenTools.Append(Json::Value(tools[static_cast<std::size_t>(i)]));
        chosenLevels.Append(Json::Value(levels[static_cast<std::size_t>(i)]));
        weights[static_cast<std::size_t>(i)] = 0;
    }
    offer.Set("key", Json::Value(OfferKey(w)));
    offer.Set("tools", chosenTools);
    offer.Set("levels", chosenLevels);
    offer.Set("respinUsed", Json::Value(respin));
    // Replaces the stored offer, so one offer at most is open in a run, and ConfirmTool reads the
    // tools and levels from it instead of taking them from the client.
    r.Set(kRunSection, "offer", offer);
    AnswerOffer(r, offer);
    return {};
}

// The caller names the wave's parameter because the tool requests send "waveIdx" and the wheel
// request "waveIndex". Answers nothing when the horde or the wave is missing; a missing
// vanHealthFull counts as not full.
std::optional<WaveParams> ReadWave(const Json::Value& params, std::string_view waveKey)
{
    WaveParams w;
    w.hordeId = ParamText(params, "hordeId");
    const std::optional<std::int64_t> wave = ParamInt(params, waveKey);
    if (w.hordeId.empty() || !wave)
    {
        return std::nullopt;
    }
    w.wave = *wave;
    w.vanFull = ParamInt(params, "vanHealthFull").value_or(0) != 0;
    return w;
}

// With no offer this is an empty object, as it is after ConfirmTool, so callers find no key or
// lists in it and need no separate test for absence.
Json::Value CurrentOffer(const RecordEdit& r)
{
    return r.Get(kRunSection, "offer").value_or(Json::Value::MakeObject());
}

std::string ToolChoices(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::optional<WaveParams> w = ReadWave(params, "waveIdx");
    if (!w)
    {
        return kErrBadRequest;
    }
    // What matters here is whether a run is open; the chapter's number is not used.
    if (!OpenRunChapter(r))
    {
        return kErrNoRun;
    }
    const Json::Value offer = CurrentOffer(r);
    const Json::Value* key = offer.Find("key");
    // A repeated request for the wave gets the stored offer as it stands. After a respin that is
    // the respun one, with its respin still marked as used.
    if (key != nullptr && key->GetString() != nullptr && *key->GetString() == OfferKey(*w))
    {
        AnswerOffer(r, offer);
        return {};
    }
    return DrawOffer(ctx, r, *w, 0);
}

std::string Respin(const Context& ctx, RecordEdit& r, const Json::Value& params, bool viaAd)
{
    const std::optional<WaveParams> w = ReadWave(params, "waveIdx");
    if (!w)
    {
        return kErrBadRequest;
    }
    const std::optional<std::int32_t> chapterId = OpenRunChapter(r);
    if (!chapterId)
    {
        return kErrNoRun;
    }
    const Json::Value offer = CurrentOffer(r);
    const Json::Value* key = offer.Find("key");
    const Json::Value* used = offer.Find("respinUsed");
    // A respin needs the offer still open for this very wave and not yet respun. A confirmed offer
    // has lost its key, so it is refused here too.
    if (key == nullptr || key->GetString() == nullptr || *key->GetString() != OfferKey(*w) ||
        (used != nullptr && used->GetInt64() == 1))
    {
        return kErrNoRespin;
    }
    const EconomyTables::Chapter* c = ctx.tables.FindChapter(*chapterId);
    const std::int64_t cost = viaAd || c == nullptr ? 0 : c->respinCashCost;
    // The charge comes before the draw. Should DrawOffer then fail, its error is returned, and the
    // service rolls back the changes of a refused request, the charge included.
    if (!Charge(r, "cash", cost))
    {
        return kErrNotEnoughCash;
    }
    // The 1 both seeds a different draw and is stored as respinUsed, which closes the offer to
    // another respin. DrawOffer also fills in the reply.
    const std::string error = DrawOffer(ctx, r, *w, 1);
    if (error.empty() && cost > 0)
    {
        ReportCost(r, "cash", cost);
    }
    return error;
}

std::string ToolRespin(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    return Respin(ctx, r, params, false);
}
std::string ToolRespinViaAd(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    return Respin(ctx, r, params, true);
}

std::string ConfirmTool(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::optional<std::int32_t> chapterId = OpenRunChapter(r);
    if (!chapterId)
    {
        return kErrNoRun;
    }
    const Json::Value offer = CurrentOffer(r);
    const Json::Value* tools = offer.Find("tools");
    const Json::Value* levels = offer.Find("levels");
    // A missing index becomes -1 and falls under the same refusal as one outside the lists.
    const std::int64_t choice = ParamInt(params, "choiceIdx").value_or(-1);
    if (tools == nullptr || levels == nullptr || choice < 0 ||
        static_cast<std::size_t>(choice) >= tools->items().size() ||
        static_cast<std::size_t>(choice) >= levels->items().size())
    {
        return kErrNoOffer;
    }
    // Points into the local copy of the offer, so the name stays valid after the stored offer is
    // cleared below.
    const std::string* tool = tools->items()[static_cast<std::size_t>(choice)].GetString();
    std::int64_t level = levels->items()[static_cast<std::size_t>(choice)].GetInt64().value_or(0);
    if (tool == nullptr)
    {
        return kErrNoOffer;
    }
    std::int64_t cost = 0;
    // An upgrade asked for at the tool's top level is passed over without a charge, and the tool
    // is confirmed at the level offered.
    if (ParamInt(params, "wantsUpgrade").value_or(0) != 0 &&
        level < ctx.tables.TopToolLevel(*tool))
    {
        const EconomyTables::Chapter* c = ctx.tables.FindChapter(*chapterId);
        if (ParamInt(params, "upgradesViaCash").value_or(0) != 0 && c != nullptr)
        {
            // Indexed by the offered level, before it goes up: going from level 1 to 2 costs
            // toolCashCost[1].
            cost = c->toolCashCost[static_cast<std::size_t>(level)];
        }
        if (!Charge(r, "cash", cost))
        {
            return kErrNotEnoughCash;
        }
        ++level;
    }
    // The offered level was fixed when the offer was drawn; taking the larger of the two keeps a
    // confirmation from lowering a tool that is held at a higher level by now.
    Hold(r, *tool, std::max(level, HeldLevel(r, *tool)));
    // Uses the offer up: confirming again finds no lists and is refused with kErrNoOffer.
    r.Set(kRunSection, "offer", Json::Value::MakeObject());
    Ok(r);
    ReportCost(r, "cash", cost);
    return {};
}

// ---- the wheel -----------------------------------------------------------------------------

Json::Value Segment(std::int64_t id, std::int64_t weight, const char* type, std::string custom)
{
    // `custom` is text for each kind of wedge: the amount in digits for cash and gold, the tool's
    // name for a tool. Prize reads it back by the type.
    Json::Value s = Json::Value::MakeObject();
    s.Set("id", Json::Value(id));
    s.Set("weight", Json::Value(weight));
    s.Set("type", Json::Value(type));
    s.Set("custom", Json::Value(std::move(custom)));
    return s;
}

// Cash from the chapter's continue price, gold from its gold price, and the tools of the wave's
// pool; wedges worth nothing are left out.
Json::Value BuildSegments(const Context& ctx, const EconomyTables::Chapter& c,
                          const EconomyTables::Wave& wave)
{
    Json::Value segments = Json::Value::MakeArray();
    // The id goes up for a wedge that is left out as well, so the currency wedges keep ids 1 to 4
    // and tools start at 5 whatever the chapter's prices are.
    std::int64_t id = 1;
    const auto add = [&](std::int64_t amount, std::int64_t weight, const char* type)
    {
        if (amount > 0)
        {
            segments.Append(Segment(id, weight, type, std::to_string(amount)));
        }
        ++id;
    };
    // With a cash price of 300 and a gold price of 3, the wedges are 150 and 300 cash, then 1 and
    // 3 gold. The fifth of 3 rounds down to 0 and is raised to 1, so the smaller gold wedge is
    // present in any chapter.
    add(c.cashResetCost / 2, 30, "Cash");
    add(c.cashResetCost, 15, "Cash");
    add(std::max(1, c.goldResetCost / 5), 10, "Gold");
    add(c.goldResetCost, 3, "Gold");
    if (const auto pool = ctx.tables.toolPools.find(wave.toolPool);
        pool != ctx.tables.toolPools.end())
    {
        for (const EconomyTables::PoolTool& t : pool->second)
        {
            // A pool tool becomes a wedge even if its weight is 0; it is then shown but cannot be
            // drawn.
            segments.Append(Segment(id++, t.weight, "Tool", t.tool));
        }
    }
    return segments;
}

// Takes back the prize of the selected wedge (sign -1) or gives it (sign 1).
void Prize(RecordEdit& r, const Json::Value& segment, int sign)
{
    const std::string* type =
        segment.Find("type") != nullptr ? segment.Find("type")->GetString() : nullptr;
    const std::string* custom =
        segment.Find("custom") != nullptr ? segment.Find("custom")->GetString() : nullptr;
    if (type == nullptr || custom == nullptr)
    {
        return;
    }
    if (*type == "Tool")
    {
        // A tool the player holds already is left at its level and the flag is not set. The flag
        // tells the later take-back whether the wheel added the tool: one held at level 2 before
        // the spin stays when its wedge is respun away.
        if (sign > 0 && HeldLevel(r, *custom) < 0)
        {
            Hold(r, *custom, 0);
            SetInt(r, kRunSection, "wheelToolAdded", 1);
        }
        else if (sign < 0 && GetInt(r, kRunSection, "wheelToolAdded") == 1)
        {
            // Rebuilds the object without the one tool and clears the flag, so a second take-back
            // does nothing.
            Json::Value tools = r.Get(kRunSection, "tools").value_or(Json::Value::MakeObject());
            Json::Value kept = Json::Value::MakeObject();
            for (const Json::Member& m : tools.members())
            {
                if (m.key != *custom)
                {
                    kept.Set(m.key, m.value);
                }
            }
            r.Set(kRunSection, "tools", kept);
            SetInt(r, kRunSection, "wheelToolAdded", 0);
        }
        return;
    }
    const std::int64_t amount = Engine::Invariant::ParseInt64Or(*custom, 0);
    // Winnings gather in the run's own totals and are not credited to the profile here. Taking
    // back 150 cash adds -150, which leaves wins from earlier wheels in place.
    AddInt(r, kRunSection, *type == "Gold" ? "wheelGold" : "wheelCash", sign * amount);
}

// Draws among the wedges not excluded; answers the index or -1.
int DrawSegment(std::mt19937& rng, const Json::Value& segments, std::int64_t excludedId)
{
    // The excluded wedge keeps its place with weight 0, so the index drawn is also the index into
    // the segments.
    std::vector<std::int64_t> weights;
    for (const Json::Value& s : segments.items())
    {
        const std::int64_t id = s.Find("id") != nullptr ? s.Find("id")->GetInt64().value_or(0) : 0;
        weights.push_back(id == excludedId ? 0 : s.Find("weight")->GetInt64().value_or(0));
    }
    return DrawIndex(rng, weights);
}

std::string WheelChoices(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::optional<WaveParams> w = ReadWave(params, "waveIndex");
    if (!w)
    {
        return kErrBadRequest;
    }
    const std::optional<std::int32_t> chapterId = OpenRunChapter(r);
    if (!chapterId)
    {
        return kErrNoRun;
    }
    Json::Value wheel = r.Get(kRunSection, "wheel").value_or(Json::Value::MakeObject());
    const Json::Value* key = wheel.Find("key");
    // A wheel already stored for this wave is answered again without a new draw, so its prize is
    // not given twice.
    if (key == nullptr || key->GetString() == nullptr || *key->GetString() != OfferKey(*w))
    {
        const EconomyTables::Wave* wave =
            ctx.tables.FindWave(w->hordeId, static_cast<std::int32_t>(w->wave));
        const EconomyTables::Chapter* c = ctx.tables.FindChapter(*chapterId);
        if (wave == nullptr || !wave->wheel || c == nullptr)
        {
            // No wheel after this wave: the answer carries no selection.
            Ok(r);
            return {};
        }
        wheel = Json::Value::MakeObject();
        wheel.Set("key", Json::Value(OfferKey(*w)));
        const Json::Value segments = BuildSegments(ctx, *c, *wave);
        std::mt19937 rng = Draws(ctx, r, "wheel:" + OfferKey(*w));
        // Nothing is excluded on the first spin: ids start at 1, so the lowest integer matches no
        // wedge.
        const int i = DrawSegment(rng, segments, std::numeric_limits<std::int64_t>::min());
        if (i < 0)
        {
            Ok(r);
            return {};
        }
        const Json::Value& won = segments.items()[static_cast<std::size_t>(i)];
        wheel.Set("segments", segments);
        wheel.Set("selected", *won.Find("id"));
        // A respin excludes the wedge selected before, so a wheel with a single wedge has nothing
        // to respin to and starts with its respin used.
        wheel.Set("respinUsed", Json::Value(segments.items().size() > 1 ? 0 : 1));
        // The flag may remain from an earlier wave's wheel. It must be cleared before Prize, or a
        // respin of this wheel could take away a tool the player held before it.
        SetInt(r, kRunSection, "wheelToolAdded", 0);
        Prize(r, won, 1);
        r.Set(kRunSection, "wheel", wheel);
    }
    Ok(r);
    // The members are read without a test for absence: the code above stores a wheel once its key,
    // segments, selection and respin flag are all set, and returns early otherwise.
    r.custom().Set("segments", *wheel.Find("segments"));
    r.custom().Set("selected", *wheel.Find("selected"));
    r.custom().Set("respin", Json::Value(wheel.Find("respinUsed")->GetInt64() == 1 ? 0 : 1));
    return {};
}

std::string WheelRespin(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::string type = ParamText(params, "spintype");
    if (type != "gold" && type != "ad")
    {
        return kErrBadRequest;
    }
    const std::optional<std::int32_t> chapterId = OpenRunChapter(r);
    Json::Value wheel = r.Get(kRunSection, "wheel").value_or(Json::Value::MakeObject());
    const Json::Value* segments = wheel.Find("segments");
    const Json::Value* used = wheel.Find("respinUsed");
    // The request names no wave and acts on the wheel stored last. The flag must be exactly 0; one
    // that is missing is refused, unlike with tool offers.
    if (!chapterId || segments == nullptr || used == nullptr || used->GetInt64() != 0)
    {
        return kErrNoRespin;
    }
    const EconomyTables::Chapter* c = ctx.tables.FindChapter(*chapterId);
    const std::int64_t cost = type == "gold" && c != nullptr ? c->goldResetCost : 0;
    const std::int64_t previous = wheel.Find("selected")->GetInt64().value_or(0);
    std::mt19937 rng = Draws(ctx, r, "wheel respin:" + *wheel.Find("key")->GetString());
    // Drawn before the charge, so a wheel with no other wedge to land on is refused with no gold
    // taken.
    const int i = DrawSegment(rng, *segments, previous);
    if (i < 0)
    {
        return kErrNoRespin;
    }
    if (!Charge(r, "gold", cost))
    {
        return kErrNotEnoughGold;
    }
    // The old prize goes back before the new one is given, because both use the wheelToolAdded
    // flag. In the other order, a newly added tool would set the flag and the take-back could then
    // remove a tool the player had held before the wheel.
    for (const Json::Value& s : segments->items())
    {
        if (s.Find("id")->GetInt64() == previous)
        {
            Prize(r, s, -1);
            break;
        }
    }
    // A copy, because `segments` points into `wheel`, which is changed below while the wedge is
    // still needed for the reply.
    const Json::Value won = segments->items()[static_cast<std::size_t>(i)];
    Prize(r, won, 1);
    wheel.Set("selected", *won.Find("id"));
    wheel.Set("respinUsed", Json::Value(1));
    r.Set(kRunSection, "wheel", wheel);
    Ok(r);
    r.custom().Set("selected", *won.Find("id"));
    r.custom().Set("respin", Json::Value(0));
    ReportCost(r, "gold", cost);
    return {};
}

// This and ClaimCash give ClaimIncome the signature that the command table needs; the parameters
// are not used.
std::string ClaimGold(const Context& ctx, RecordEdit& r, const Json::Value&)
{
    return ClaimIncome(ctx, r, true);
}
std::string ClaimCash(const Context& ctx, RecordEdit& r, const Json::Value&)
{
    return ClaimIncome(ctx, r, false);
}

using Rule = std::string (*)(const Context&, RecordEdit&, const Json::Value&);
}  // namespace

void InstallRewardCommands(DatasetService& records, const ContextPtr& context)
{
    static constexpr std::pair<const char*, Rule> kCommands[] = {
        {"claim gold passive income", &ClaimGold}, {"claim cash passive income", &ClaimCash},
        {"claim ad boost", &ClaimAdBoost},         {"request tool choices", &ToolChoices},
        {"request tool respin", &ToolRespin},      {"request tool respin via ad", &ToolRespinViaAd},
        {"confirm tool choice", &ConfirmTool},     {"request wheel choices", &WheelChoices},
        {"request wheel respin", &WheelRespin},
    };
    for (const auto& [name, rule] : kCommands)
    {
        // Each command holds its own share of the context, so the tables last as long as the
        // commands registered with the service. The function pointer is copied out of the loop's
        // binding, which is gone by the time a command runs.
        records.RegisterRecordCommand(
            name, [context, rule = rule](RecordEdit& r, const Json::Value& params)
            { return rule(*context, r, params); });
    }
}

// What the economy commands decide; a client's own value for these would mint currency.
static bool EconomyCell(std::string_view section, std::string_view key)
{
    // The time stamps matter as much as the balances: ClaimIncome and ClaimAdBoost work out what
    // is due from them, so a stamp set back by a client would pay out at once. A new profile key
    // that a command relies on belongs in this list, since other profile keys are not covered by
    // this rule.
    static constexpr std::string_view kProfileKeys[] = {"cash",
                                                        "gold",
                                                        "perkoins",
                                                        "xp",
                                                        "energy",
                                                        "lastEnergyRefillTs",
                                                        "doubleCashStack",
                                                        "lastDoubleCashAdTs",
                                                        "piGoldClaimTs",
                                                        "piCashClaimTs",
                                                        "adBoosts",
                                                        "lastAdBoostTs",
                                                        "lifetimeCash",
                                                        "lifetimeGold",
                                                        "lastPlayedId"};
    if (section == "profile")
    {
        return std::find(std::begin(kProfileKeys), std::end(kProfileKeys), key) !=
               std::end(kProfileKeys);
    }
    // Gadget slots hold what the player owns: only what the server grants fills them.
    return section == kRunSection || section == "stats" || section.starts_with("chapter_") ||
           section.starts_with("gadget");
}

void Install(DatasetService& records, ContextPtr context)
{
    // The groups of commands share one context, and so one set of tables. The rule for
    // server-owned cells is added along with them, as the commands count on stored values that a
    // client cannot write.
    InstallRunCommands(records, context);
    InstallRewardCommands(records, context);
    MetaGameCommands::Install(records, context);
    StoreCommands::Install(records, context);
    records.AddServerOwnedCells(&EconomyCell);
}

void Install(DatasetService& records, const ServerCore& core)
{
    auto context = std::make_shared<Context>();
    context->tables = EconomyTables::Load();
    // A plain pointer that Draws reads on later commands, so the core must outlive the commands
    // registered here.
    context->core = &core;
    Install(records, std::move(context));
}

}  // namespace HoldoutServer::EconomyCommands
