// The profile's economy commands and timers: run begin and end, continues and the cash
// doubling, energy, double cash, passive income and ad boosts. Balances and timers change only
// through the server's sections; these read the mirrored fields against the tables.

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/AdSettings.h"
#include "data/ChapterDef.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/TimeHelper.h"
#include "meta/PlayerProfile.h"

using Constants::GameGlobals;
using Constants::PaymentModel;
using std::chrono::milliseconds;
using ResultMap = PlayerProfile::ResultMap;

namespace
{
void NoParams(Kv4::Json&) {}

// A reply amount as 32 bits; 0 when absent.
std::int32_t ReplyInt(const ResultMap& recv, std::string_view name)
{
    const auto it = recv.find(name);
    if (it == recv.end() || !it->second.IsInt())
    {
        return 0;
    }
    return static_cast<std::int32_t>(it->second.Int());
}

// Adapts a callback that takes only success or failure to the dataset's reply form, logging the
// error text that the caller will not see. The command name is copied into a string because a view
// might not last until the reply.
Kv4::Dataset::ResultCallback Simple(PlayerProfile::SuccessCallback cb, std::string_view command)
{
    return [cb = std::move(cb), command = std::string(command)](const std::string& error,
                                                                const ResultMap&, const auto&)
    {
        if (!error.empty())
        {
            Kv4::Debug::LogErrorf("{0} failed: {1}", command, error);
        }
        if (cb)
        {
            cb(error.empty());
        }
    };
}

milliseconds Minutes(double minutes)
{
    // Rounds to the nearest millisecond, so a fractional minute count does not lose one to
    // truncation: 0.5 minutes gives 30000.
    return milliseconds(std::llround(minutes * 60000.0));
}

Kv4::DateTime Now()
{
    return Kv4::TimeHelper::nowDT();
}

double Hours(milliseconds span)
{
    return static_cast<double>(span.count()) / 3600000.0;
}
}  // namespace

// The profile's commands go through here. Without user data the result is called before this
// returns, with an error and empty reply, and the fill callback never runs. Callers must therefore
// set their state before sending.
void PlayerProfile::Send(std::string_view command, Kv4::Dataset::FillParamsCallback fill,
                         Kv4::Dataset::ResultCallback result)
{
    Kv4::Dataset* data = userData();
    if (data == nullptr)
    {
        if (result)
        {
            result("no user data", {}, {});
        }
        return;
    }
    data->Execute(command, std::move(fill), std::move(result));
}

// ---- run begin and end -------------------------------------------------------------------

void PlayerProfile::RequestGameBegin(std::int32_t chapterId, SuccessCallback callback)
{
    Send(
        "game begin", [chapterId](Kv4::Json& json) { json.Name("chapterId").Value(chapterId); },
        Simple(std::move(callback), "game begin"));
}

void PlayerProfile::RequestResetChapterCooldown(std::int32_t chapterId, SuccessCallback callback)
{
    Send(
        "reset chapter cooldown",
        [chapterId](Kv4::Json& json) { json.Name("chapterId").Value(chapterId); },
        Simple(std::move(callback), "reset chapter cooldown"));
}

void PlayerProfile::RequestGameEnd(std::int32_t chapterId, bool completed,
                                   RequestGameEndResults results)
{
    const std::optional<PlayerProfileRunResults> run =
        hooks.chapterRun ? hooks.chapterRun() : std::nullopt;
    // Without a run snapshot the command still goes out, built from a default-constructed result.
    const PlayerProfileRunResults r = run.value_or(PlayerProfileRunResults{});
    const std::int32_t kills = r.totalBodyKills + r.totalGadgetKills + r.totalHeadKills;
    // In a chase the zombies go for the prey, never the van: the prey's health rates the run.
    const bool chase = hooks.scavengersNormalisedHp && hooks.scavengersNormalisedHp();
    // The stars are settled before sending and captured, so the server and the callback get the
    // same number even if the run state is gone when the reply comes.
    const std::int32_t stars =
        chase ? GetCurrentStarsForScavengerHp(completed) : GetCurrentStarsForVanHp(completed);
    std::int32_t cash = r.earnedCash;
    if (HasDoubleCashEnabled())
    {
        // Rounds down to whole cash: a bonus of 1.5 on 101 gives 151.5, sent as 151. The bonus is
        // judged by the clock at this moment, not at the time the cash was earned.
        cash = static_cast<std::int32_t>(
            std::floor(GetDoubleCashCurrentBonus() * static_cast<float>(cash)));
    }
    Send(
        "game end",
        [=](Kv4::Json& json)
        {
            json.Name("chapterId").Value(chapterId);
            json.Name("completed").Value(completed);
            json.Name("cash").Value(cash);
            json.Name("gold").Value(r.earnedGold);
            json.Name("xp").Value(r.earnedXP);
            json.Name("stars").Value(stars);
            json.Name("kills").Value(kills);
        },
        [results = std::move(results), stars](const std::string& error, const ResultMap& recv,
                                              const auto&)
        {
            if (!error.empty())
            {
                Kv4::Debug::LogErrorf("game end failed: {0}", error);
            }
            if (results)
            {
                // The amounts are those the server replied with, not the ones sent, and read 0 if
                // absent. The stars are the local value, passed on even when the command failed.
                results(error.empty(), ReplyInt(recv, "cash"), ReplyInt(recv, "gold"),
                        ReplyInt(recv, "perkoins"), ReplyInt(recv, "xp"), stars);
            }
        });
}

void PlayerProfile::PayForContinue(PaymentModel paymentModel, const Constants::ChapterDef& chapter,
                                   OnPaidForContinue onPaid)
{
    // Anything other than Cash is treated as Gold, both here and in the amount below; the two
    // choices must stay in step so that the report matches the command.
    const std::string model = paymentModel == PaymentModel::Cash ? "Cash" : "Gold";
    // Copied out so that the lambda does not hold a reference to the caller's chapter.
    const std::int32_t chapterId = chapter.id;
    Send(
        "pay for continue",
        [model, chapterId](Kv4::Json& json)
        {
            json.Name("paymentModel").Value(model);
            json.Name("chapter").Value(chapterId);
        },
        Simple(std::move(onPaid), "pay for continue"));
    const std::int32_t amount =
        paymentModel == PaymentModel::Cash ? chapter.cashResetCost : chapter.goldResetCost;
    // Reported at once: the spend counts even when the server later refuses it.
    if (hooks.reportSpendCurrency)
    {
        hooks.reportSpendCurrency(model, amount, "pay to continue");
    }
}

void PlayerProfile::RequestDoubleCashBonus(SuccessCallback callback)
{
    Send("request double cash bonus", &NoParams,
         Simple(std::move(callback), "request double cash bonus"));
}

void PlayerProfile::RequestDoubleCashBonusAtGameEnd(
    std::function<void(bool success, std::int32_t cash)> callback)
{
    Send("request double cash bonus at game end", &NoParams,
         [callback = std::move(callback)](const std::string& error, const ResultMap& recv,
                                          const auto&)
         {
             if (!error.empty())
             {
                 Kv4::Debug::LogErrorf("request double cash bonus at game end failed: {0}", error);
             }
             if (callback)
             {
                 // The cash comes from the reply, so a failure without that entry reports false
                 // and 0.
                 callback(error.empty(), ReplyInt(recv, "cash"));
             }
         });
}

std::int32_t PlayerProfile::GetCurrentStarsForVanHp(bool completed) const
{
    if (!completed)
    {
        return 0;
    }
    const std::optional<PlayerProfileRunResults> run =
        hooks.chapterRun ? hooks.chapterRun() : std::nullopt;
    // A completed run without a snapshot still earns one star; only an unfinished run gives 0.
    if (!run)
    {
        return 1;
    }
    // A van without health counts as unhurt rather than dividing by zero.
    const float h = run->vanMaxHealth > 0
                        ? static_cast<float>(run->vanHealth) / static_cast<float>(run->vanMaxHealth)
                        : 1.0f;
    return StarsForNormalisedProgress(h);
}

std::int32_t PlayerProfile::GetCurrentStarsForScavengerHp(bool completed) const
{
    if (!completed)
    {
        return 0;
    }
    const std::optional<float> hp =
        hooks.scavengersNormalisedHp ? hooks.scavengersNormalisedHp() : std::nullopt;
    // A missing prey health gives one star for a completed chapter, the same fallback as for the
    // van.
    return hp ? StarsForNormalisedProgress(*hp) : 1;
}

std::int32_t PlayerProfile::StarsForNormalisedProgress(float normalisedHp)
{
    const std::optional<PlayerProfileRunResults> run =
        hooks.chapterRun ? hooks.chapterRun() : std::nullopt;
    if (!run)
    {
        return 1;
    }
    const std::vector<float>& t = run->starsThresholds;
    // Tries the thresholds from last to first, so they must be in rising order for the best match
    // to win. With 0.2, 0.5 and 0.9, a health of 0.6 fails 0.9 and meets 0.5 at index 1, which
    // gives 2 stars. Below them all, or with an empty list, the result is 1. The decrement inside
    // the condition keeps the unsigned index from wrapping at zero.
    for (std::size_t i = t.size(); i-- > 0;)
    {
        if (normalisedHp >= t[i])
        {
            return static_cast<std::int32_t>(i) + 1;
        }
    }
    return 1;
}

// ---- energy ------------------------------------------------------------------------------

milliseconds PlayerProfile::GetTimeToNextEnergyRefill() const
{
    // Full energy has no next refill, and a rate of zero or less must stop here because the rate
    // is a divisor below.
    if (energy >= GameGlobals::maxEnergy || GameGlobals::energyRefillRatePerMin <= 0.0f)
    {
        return milliseconds(0);
    }
    // The rate is points per minute, so its inverse is the wait for one point: 0.5 per minute
    // gives 2 minutes, or 120000 ms.
    const Kv4::DateTime next =
        lastEnergyRefillTime + Minutes(1.0 / GameGlobals::energyRefillRatePerMin);
    const milliseconds left = next - Now();
    // An overdue refill reads as 0 until lastEnergyRefillTime moves on, so a countdown never shows
    // a negative time.
    return left.count() > 0 ? left : milliseconds(0);
}

void PlayerProfile::RequestEnergyRefill(SuccessCallback callback, const std::string& currency)
{
    Send(
        "refill energy", [currency](Kv4::Json& json) { json.Name("currency").Value(currency); },
        Simple(std::move(callback), "refill energy"));
}

void PlayerProfile::RequestRefreshEnergy(SuccessCallback callback)
{
    Send("refresh energy", &NoParams, Simple(std::move(callback), "refresh energy"));
}

// ---- double cash -------------------------------------------------------------------------

milliseconds PlayerProfile::GetTimeSinceLastDoubleCashOfferActivation() const
{
    return Now() - lastDoubleCashAdActivatedTime;
}

bool PlayerProfile::HasDoubleCashEnabled() const
{
    // Activity is derived from the last activation stamp and the duration, with no stored flag to
    // keep up to date. The bonus ends exactly when the duration is reached.
    return GetTimeSinceLastDoubleCashOfferActivation().count() / 1000.0 <
           GameGlobals::doubleCashPerAdDurationMins * 60.0;
}

milliseconds PlayerProfile::GetDoubleCashOfferTimeLeft() const
{
    // Not clamped: once the offer has run out this is negative, so callers that display it should
    // test HasDoubleCashEnabled first.
    return (lastDoubleCashAdActivatedTime + Minutes(GameGlobals::doubleCashPerAdDurationMins)) -
           Now();
}

std::int32_t PlayerProfile::GetDoubleCashMaxStack()
{
    const auto& levels = GameGlobals::doubleCashBonusLevels;
    // The highest valid index, not the number of entries: four levels give 3. An empty list gives
    // 0, so code that indexes with it must check for empty first, as BonusAt does.
    return levels.empty() ? 0 : static_cast<std::int32_t>(levels.size()) - 1;
}

bool PlayerProfile::HasReachedDoubleCashMaxStack() const
{
    return HasDoubleCashEnabled() && doubleCashBonusStack >= GetDoubleCashMaxStack();
}

namespace
{
// The multiplier at a stack, clamped to the list (a server stack past it reads the last).
float BonusAt(std::int32_t stack)
{
    const auto& levels = GameGlobals::doubleCashBonusLevels;
    if (levels.empty())
    {
        return 1.0f;
    }
    const std::size_t i = static_cast<std::size_t>(
        std::clamp<std::int32_t>(stack, 0, PlayerProfile::GetDoubleCashMaxStack()));
    return levels[i];
}
}  // namespace

float PlayerProfile::GetDoubleCashCurrentBonus() const
{
    // The stored stack can outlast the offer, so it counts only while the time is still running;
    // otherwise the multiplier is neutral.
    if (!HasDoubleCashEnabled() || GameGlobals::doubleCashBonusLevels.empty())
    {
        return 1.0f;
    }
    return BonusAt(doubleCashBonusStack);
}

float PlayerProfile::GetDoubleCashNextBonus() const
{
    if (!HasDoubleCashEnabled())
    {
        // With no offer running, the stored stack is ignored and the preview is the entry at index
        // 1. For levels 1, 2 and 3 that shows 2; a running offer at stack 1 shows 3, and at stack
        // 2 it stays at 3.
        return BonusAt(1);
    }
    if (HasReachedDoubleCashMaxStack())
    {
        return BonusAt(doubleCashBonusStack);
    }
    return BonusAt(doubleCashBonusStack + 1);
}

// ---- passive income ----------------------------------------------------------------------

namespace
{
// The row follows the player's current level, so a level-up changes the rate and cap for the whole
// time since the last claim. It can be null, and each caller tests for that.
Constants::PassiveIncomeDefPtr IncomeRow(const PlayerProfile& p)
{
    return Constants::GetPassiveIncomeDefByLevel(p.GetCurrentPlayerLevel());
}
bool Known(PaymentModel currency)
{
    return currency == PaymentModel::Cash || currency == PaymentModel::Gold;
}
}  // namespace

float PlayerProfile::GetCurrentPassiveIncomeRate(PaymentModel currency) const
{
    const auto row = IncomeRow(*this);
    // A currency other than Gold reads the cash column here and in the cap below; only
    // IsPassiveIncomeEnabled and GetClaimablePassiveIncome reject other currencies.
    return !row ? 0.0f : currency == PaymentModel::Gold ? row->goldPerHour : row->cashPerhour;
}

std::int32_t PlayerProfile::GetCurrentMaxPassiveIncome(PaymentModel currency) const
{
    const auto row = IncomeRow(*this);
    return !row ? 0 : currency == PaymentModel::Gold ? row->maxGold : row->maxCash;
}

bool PlayerProfile::IsPassiveIncomeEnabled(PaymentModel currency) const
{
    const auto row = IncomeRow(*this);
    if (!row || !Known(currency))
    {
        return false;
    }
    return currency == PaymentModel::Gold ? row->GoldEnabled() : row->CashEnabled();
}

bool PlayerProfile::IsPassiveIncomeEnabled() const
{
    return IsPassiveIncomeEnabled(PaymentModel::Cash) || IsPassiveIncomeEnabled(PaymentModel::Gold);
}

namespace
{
// The shortest wait in hours before anything is claimable; a rate of 0 never pays.
double MinimumWaitHours(float rate)
{
    // At least an hour, or longer when a whole unit takes longer: a rate of 20 waits 1 hour, while
    // 0.25 waits 4. The test for a positive rate also keeps zero out of the division.
    return rate > 0.0f ? std::max(1.0, 1.0 / rate) : std::numeric_limits<double>::infinity();
}
}  // namespace

std::int32_t PlayerProfile::GetClaimablePassiveIncome(PaymentModel currency) const
{
    const auto row = IncomeRow(*this);
    if (!Known(currency) || !row)
    {
        return 0;
    }
    const bool gold = currency == PaymentModel::Gold;
    const Kv4::DateTime last =
        gold ? lastPassiveIncomeGoldClaimTime : lastPassiveIncomeCashClaimTime;
    const float rate = gold ? row->goldPerHour : row->cashPerhour;
    const std::int32_t cap = gold ? row->maxGold : row->maxCash;
    const float hours = static_cast<float>(Hours(Now() - last));
    // Also catches a claim stamp ahead of the clock, since negative hours are always below the
    // minimum.
    if (hours < MinimumWaitHours(rate))
    {
        return 0;
    }
    // Partial units are dropped before the cap applies. At 20 per hour with a cap of 50, 2.4 hours
    // pay 48, and 3 hours pay 50 rather than 60.
    return std::min(cap, static_cast<std::int32_t>(std::floor(rate * hours)));
}

bool PlayerProfile::HasClaimablePassiveIncome() const
{
    return IsPassiveIncomeEnabled() && (GetClaimablePassiveIncome(PaymentModel::Cash) > 0 ||
                                        GetClaimablePassiveIncome(PaymentModel::Gold) > 0);
}

milliseconds PlayerProfile::TimeLeftForNextPassiveIncome(PaymentModel currency) const
{
    if (!IsPassiveIncomeEnabled(currency))
    {
        // The largest duration stands for never, so adding to it would overflow; compare against
        // it before doing arithmetic.
        return milliseconds::max();
    }
    if (GetClaimablePassiveIncome(currency) > 0)
    {
        return milliseconds(0);
    }
    const Kv4::DateTime last = currency == PaymentModel::Gold ? lastPassiveIncomeGoldClaimTime
                                                              : lastPassiveIncomeCashClaimTime;
    const double w = MinimumWaitHours(GetCurrentPassiveIncomeRate(currency));
    // Counts from the last claim: at 0.25 per hour, one hour after a claim, the 4-hour wait leaves
    // 3 hours, or 10800000 ms.
    return (last + milliseconds(static_cast<std::int64_t>(w * 3600000.0))) - Now();
}

void PlayerProfile::ClaimPassiveIncome(PaymentModel currency, SuccessCallback callback)
{
    const char* command =
        currency == PaymentModel::Gold ? "claim gold passive income" : "claim cash passive income";
    Send(command, &NoParams, Simple(std::move(callback), command));
}

// ---- ad boosts ---------------------------------------------------------------------------

std::shared_ptr<Constants::AdBoostDef> PlayerProfile::GetCurrentAdBoostDef() const
{
    // Like the income rows, the boost settings follow the player's level and may be null when the
    // table has no match.
    return Constants::GetAdBoostDefByLevel(GetCurrentPlayerLevel());
}

std::int32_t PlayerProfile::GetMaxAdBoosts() const
{
    const auto def = GetCurrentAdBoostDef();
    return def ? def->maxAds : 0;
}

std::int32_t PlayerProfile::GetComputedAdBoostCount() const
{
    const auto def = GetCurrentAdBoostDef();
    if (!def)
    {
        return 0;
    }
    // Whole seconds, to match the unit in which refillTime is applied below.
    const std::int64_t elapsed = (Now() - lastAdBoostTime).count() / 1000;
    // A table without a refill time refills nothing; a stamp ahead of the clock refills nothing.
    const std::int64_t refilled =
        def->refillTime > 0 && elapsed > 0 ? elapsed / def->refillTime : 0;
    // Only full refill periods count: one stored boost, a refill time of 600 and 1500 seconds
    // elapsed give 1 + 2 = 3, or maxAds if that is lower. The sum is made and capped in 64 bits,
    // so a very old stamp cannot overflow the result.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{adBoosts} + refilled, def->maxAds));
}

milliseconds PlayerProfile::GetTimeToNextAdBoost() const
{
    const auto def = GetCurrentAdBoostDef();
    if (!def)
    {
        // No boost row for this level means there is no next boost, expressed as the largest
        // duration.
        return milliseconds::max();
    }
    const std::int64_t available = GetComputedAdBoostCount();
    return (lastAdBoostTime +
            milliseconds(std::int64_t{def->refillTime} * (available + 1) * 1000)) -
           Now();
}

void PlayerProfile::ClaimAdBoost(bool boost,
                                 std::function<void(bool success, std::int32_t reward)> callback)
{
    // The flag travels as the number 1 or 0, not as a JSON boolean.
    Send(
        "claim ad boost", [boost](Kv4::Json& json) { json.Name("boost").Value(boost ? 1 : 0); },
        [callback = std::move(callback)](const std::string& error, const ResultMap& recv,
                                         const auto&)
        {
            if (!error.empty())
            {
                Kv4::Debug::LogErrorf("claim ad boost failed: {0}", error);
            }
            if (callback)
            {
                callback(error.empty(), ReplyInt(recv, "reward"));
            }
        });
}

bool PlayerProfile::HasDisabledAds() const
{
    if (hasNoAds)
    {
        return true;
    }
    // A purchase found in the history is enough even when the hasNoAds flag is unset. An empty
    // history gives false.
    return std::any_of(IAPHistoryEntries.begin(), IAPHistoryEntries.end(),
                       [](const auto& e) { return e.second.sku == GameGlobals::noAdsBundleId; });
}
