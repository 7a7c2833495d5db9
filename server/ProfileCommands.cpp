/*
 * Holds the rules of a player's own commands and the function that hangs them on the record
 * service. Install registers each rule by its command name; a rule reads the request's params,
 * changes the player's record through the RecordEdit, and puts its answer in the reply's custom
 * part. It returns an error code when it refuses and an empty string otherwise. Offerwall gold
 * takes two steps: RecordOfferwallCredit adds a signed credit to the record's unclaimed sum, and
 * the later "ad offerwall" command pays that sum out. Promo gifts likewise go to the inbox as a
 * message instead of being credited at once.
 */
#include "server/ProfileCommands.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "foundation/RegexHelper.h"
#include "platform/ads/AdsPlatform.h"
#include "platform/crypto/Hmac.h"
#include "server/InboxCommands.h"
#include "server/ServerCore.h"

namespace HoldoutServer::ProfileCommands
{
namespace
{
using namespace EconomyRules;

// Marks the reply as a success. The rules call it after their checks, so a refusal leaves through
// its returned code without this mark.
void Ok(RecordEdit& r)
{
    r.custom().Set("errCode", Json::Value("OK"));
}

// ---- nickname ----------------------------------------------------------------------------

// A name the client's own rule would refuse is refused here too: it could not be shown.
std::string ChangeNick(RecordEdit& r, const Json::Value& params)
{
    const std::string nick = ParamText(params, "nick");
    if (nick.empty() || !RegexHelper::IsValidNickName(nick, true))
    {
        return kErrInvalidName;
    }
    // A missing flag counts as 0, which means a name the player picked.
    const bool isDefault = ParamInt(params, "isDefault").value_or(0) != 0;
    r.Set("profile", "nick", Json::Value(nick));
    // A default name is stored like any other, but it neither marks the nickname as chosen nor
    // counts as a change.
    if (!isDefault)
    {
        SetInt(r, "profile", "nickChosen", 1);
        AddInt(r, "stats", "nicknameChanges", 1);
    }
    Ok(r);
    // Renaming is free.
    ReportCost(r, "gold", 0);
    return {};
}

// ---- tutorial gates ----------------------------------------------------------------------

// A gate is one bit of the cleared mask; the mask only ever gains bits.
std::string ClearTutorialGate(RecordEdit& r, const Json::Value& params)
{
    const std::optional<std::int64_t> id = ParamInt(params, "id");
    // The range check must come before the shift below: shifting a 32-bit value by a negative
    // count or by 32 and more is undefined.
    if (!id || *id < 0 || *id >= kTutorialGateBits)
    {
        return kErrBadRequest;
    }
    // The mask is stored as a signed 32-bit number, so it turns negative once gate 31 is cleared:
    // 0x80000000 is kept as -2147483648. The cast back to unsigned restores the same bits.
    const auto mask = static_cast<std::uint32_t>(GetInt(r, kTutorialsSection, "clearedB"));
    const std::uint32_t cleared = mask | (1u << static_cast<unsigned>(*id));
    // Clearing a gate again writes nothing and still answers OK.
    if (cleared != mask)
    {
        SetInt(r, kTutorialsSection, "clearedB", static_cast<std::int32_t>(cleared));
    }
    Ok(r);
    return {};
}

// ---- rankings ----------------------------------------------------------------------------

// A ranking table is a counter every record keeps.
struct Table
{
    // The name is what a request asks for; section and key say which cell of a record holds the
    // score.
    std::string_view name, section, key;
};
constexpr Table kTables[] = {{"xp", "profile", "xp"},
                             {"lifetimeCash", "profile", "lifetimeCash"},
                             {"kills", "stats", "kills"},
                             {"headShots", "stats", "headShots"}};
constexpr std::int64_t kDefaultResults = 10;
constexpr std::int64_t kMaxResults = 100;

struct Standing
{
    std::string uid;
    std::int64_t score = 0;
};

// The pointer goes into the constant table above, so it stays valid for good; null means no table
// has that name.
const Table* FindTable(std::string_view name)
{
    const auto it = std::find_if(std::begin(kTables), std::end(kTables),
                                 [name](const Table& t) { return t.name == name; });
    return it == std::end(kTables) ? nullptr : &*it;
}

// Highest score first; equal scores in record-id order.
std::vector<Standing> Standings(const RecordEdit& r, const Table& table)
{
    std::vector<Standing> out;
    // Only records that hold the cell are listed, so a player without it has no rank and is not
    // part of the total.
    for (const auto& [uid, value] : r.Column(table.section, table.key))
    {
        // The tuning record sits among the players' records but is not a player.
        if (uid != DatasetService::kTuningUid)
        {
            // A score that is negative or not an integer ranks as 0.
            out.push_back({uid, std::max<std::int64_t>(0, value.GetInt64().value_or(0))});
        }
    }
    // The column comes in record-id order and a stable sort keeps that order among equals: a=5,
    // b=9, c=5 gives b, a, c. A plain sort could swap a and c from one request to the next.
    std::stable_sort(out.begin(), out.end(),
                     [](const Standing& a, const Standing& b) { return a.score > b.score; });
    return out;
}

// The 1-based place in the list, or 0 for a record that is not in it. Players with equal scores
// still get different ranks, since the place is what counts.
std::int64_t RankOf(const std::vector<Standing>& standings, std::string_view uid)
{
    const auto it = std::find_if(standings.begin(), standings.end(),
                                 [uid](const Standing& s) { return s.uid == uid; });
    return it == standings.end() ? 0 : (it - standings.begin()) + 1;
}

// The reply's rows for the zero-based places from `from` up to but not including `to`, cut off at
// the end of the list. Ranks are places plus one, so they agree with RankOf.
Json::Value Entries(const RecordEdit& r, const std::vector<Standing>& standings,
                    std::size_t from, std::size_t to)
{
    const std::map<std::string, Json::Value> nicks = r.Column("profile", "nick");
    Json::Value entries = Json::Value::MakeArray();
    for (std::size_t i = from; i < to && i < standings.size(); ++i)
    {
        Json::Value e = Json::Value::MakeObject();
        e.Set("rank", Json::Value(static_cast<std::int64_t>(i + 1)));
        e.Set("id", Json::Value(standings[i].uid));
        const auto nick = nicks.find(standings[i].uid);
        // A record that never stored a nickname is still listed, with an empty name.
        e.Set("nick", nick != nicks.end() ? nick->second : Json::Value(""));
        e.Set("score", Json::Value(standings[i].score));
        entries.Append(e);
    }
    return entries;
}

std::string ListTable(RecordEdit& r, const Json::Value& params)
{
    const Table* table = FindTable(ParamText(params, "tableName"));
    if (table == nullptr)
    {
        return kErrUnknownTable;
    }
    const std::vector<Standing> standings = Standings(r, *table);
    // Without the parameter the reply holds 10 rows; 0 or less is raised to 1 and 500 is cut to
    // 100.
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(ParamInt(params, "maxResults").value_or(kDefaultResults), 1,
                                 kMaxResults));
    std::size_t from = 0;
    // Puts the caller near the middle of the window. With 10 rows, rank 8 is place 7, so the
    // window starts at place 2 and shows ranks 3 to 12.
    if (ParamText(params, "mode") == "FocusUser")
    {
        const std::int64_t rank = RankOf(standings, r.uid());
        // A caller who is not ranked gets the top of the table.
        const std::size_t at = rank > 0 ? static_cast<std::size_t>(rank - 1) : 0;
        // The comparison keeps the unsigned subtraction from wrapping: rank 4 is place 3, not
        // above 5, so the window starts at 0. It is not moved back at the lower end, so the last
        // of 20 players sees only ranks 15 to 20.
        from = at > count / 2 ? at - count / 2 : 0;
    }
    Ok(r);
    r.custom().Set("tableName", Json::Value(std::string(table->name)));
    r.custom().Set("entries", Entries(r, standings, from, from + count));
    // The size of the whole table, not the number of rows sent.
    r.custom().Set("total", Json::Value(static_cast<std::int64_t>(standings.size())));
    return {};
}

// Rows for the members asked for, in the order of the request and with their ranks in the whole
// table. A missing list, or one that is not an array, gives no rows and no error.
std::string ListMembers(RecordEdit& r, const Json::Value& params)
{
    const Table* table = FindTable(ParamText(params, "tableName"));
    const Json::Value* members = params.Find("members");
    if (table == nullptr)
    {
        return kErrUnknownTable;
    }
    const std::vector<Standing> standings = Standings(r, *table);
    Json::Value entries = Json::Value::MakeArray();
    for (const Json::Value& id : members != nullptr && members->IsArray() ? members->items()
                                                                           : Json::Array{})
    {
        const std::string* uid = id.GetString();
        // An id that is not a string, or has no score in this table, is passed over, so the reply
        // can hold fewer rows than were asked for.
        const std::int64_t rank = uid != nullptr ? RankOf(standings, *uid) : 0;
        if (rank > 0)
        {
            const auto at = static_cast<std::size_t>(rank - 1);
            // The rank came from these same standings, so the one-place range always yields a row
            // and front() has something to return.
            entries.Append(Entries(r, standings, at, at + 1).items().front());
        }
    }
    Ok(r);
    r.custom().Set("tableName", Json::Value(std::string(table->name)));
    r.custom().Set("entries", entries);
    return {};
}

std::string MyRank(RecordEdit& r, const Json::Value& params)
{
    const Table* table = FindTable(ParamText(params, "tableName"));
    if (table == nullptr)
    {
        return kErrUnknownTable;
    }
    const std::vector<Standing> standings = Standings(r, *table);
    Ok(r);
    // Rank 0 tells the client that it has no score in this table; that is an answer, not an error.
    r.custom().Set("rank", Json::Value(RankOf(standings, r.uid())));
    r.custom().Set("total", Json::Value(static_cast<std::int64_t>(standings.size())));
    return {};
}

// ---- advert rewards ----------------------------------------------------------------------

constexpr const char* kAdSection = "adRewards";
// One reward per placement in this time: a request sent again for the same advert pays nothing.
constexpr std::int64_t kAdRewardWindowMs = 30'000;
constexpr std::int64_t kVideoGold = 1;
// The offerwall's credits the provider reported and no claim has paid yet.
constexpr const char* kOfferwallSection = "owCredits";
// One cell holding an object of amounts by transaction id. Entries outlive the payment, which is
// how a transaction reported again is recognized.
constexpr const char* kOfferwallLedger = "transactions";
constexpr const char* kOfferwallUnclaimed = "unclaimed";
// Also keeps an accepted amount well within the 32 bits it is narrowed to for signing.
constexpr std::int64_t kMaxOfferwallCredit = 100000;

// Pays `gold` for the placement unless it paid within the window; the rewards of the reply.
void PayAdReward(RecordEdit& r, std::int64_t now, const std::string& stampKey, std::int64_t gold)
{
    // Stays empty when nothing is paid: the client then gets OK with no rewards.
    Json::Value rewards = Json::Value::MakeObject();
    const std::optional<Json::Value> last = r.Get(kAdSection, stampKey);
    const std::int64_t lastMs = last ? last->GetInt64().value_or(0) : 0;
    // Paid at 100000, a request at 129999 earns nothing and one at 130000 pays. The last test
    // covers a clock set back: without it, a stamp in the future would block the placement until
    // the clock had caught up.
    if (!last || now - lastMs >= kAdRewardWindowMs || now < lastMs)
    {
        Credit(r, "gold", gold);
        // Only a payment moves the stamp, so repeated requests do not lengthen the wait.
        SetInt(r, kAdSection, stampKey, now);
        rewards.Set("gold", Json::Value(gold));
    }
    Ok(r);
    r.custom().Set("rewards", rewards);
}

std::string AdVideoWatched(const ServerCore& core, RecordEdit& r, const Json::Value& params)
{
    const std::string placement = ParamText(params, "placementID");
    if (placement.empty())
    {
        return kErrBadRequest;
    }
    // The placement is part of the stamp's key, so each one has a window of its own.
    PayAdReward(r, core.NowMs(), "video_" + placement, kVideoGold);
    return {};
}

// Changes nothing in the record; the unused parameters are there to fit TimedRule.
std::string AdVideoDeclined(const ServerCore&, RecordEdit& r, const Json::Value&)
{
    Ok(r);
    return {};
}

// Pays what the provider credited and no claim paid yet; the amount the client names is not
// what is paid, so a claim sent again, or for more, pays nothing beyond the provider's word.
std::string AdOfferwall(const ServerCore&, RecordEdit& r, const Json::Value& params)
{
    const std::string placement = ParamText(params, "placementID");
    const std::int64_t claimed = ParamInt(params, "goldAmount").value_or(0);
    // Both values are only checked for being there; neither picks what is paid.
    if (placement.empty() || claimed <= 0)
    {
        return kErrBadRequest;
    }
    const std::int64_t owed = GetInt(r, kOfferwallSection, kOfferwallUnclaimed);
    Json::Value rewards = Json::Value::MakeObject();
    if (owed > 0)
    {
        Credit(r, "gold", owed);
        // Cleared in the same edit that credits the gold, so the next claim finds only what was
        // reported since.
        SetInt(r, kOfferwallSection, kOfferwallUnclaimed, 0);
        rewards.Set("gold", Json::Value(owed));
    }
    Ok(r);
    r.custom().Set("rewards", rewards);
    return {};
}

// ---- promo codes and prompts -------------------------------------------------------------

constexpr const char* kPromoSection = "promoCodes";

// The gift of a code in the settings' table; nothing for a code it does not hold.
std::optional<std::map<std::string, std::int64_t>> PromoGift(const ServerCore& core,
                                                             std::string_view code)
{
    // Entries are separated by semicolons, and the first colon in each ends the code and starts
    // its items.
    std::istringstream in(core.settings().promoCodes);
    for (std::string entry; std::getline(in, entry, ';');)
    {
        const std::size_t colon = entry.find(':');
        std::map<std::string, std::int64_t> items;
        // The code must match exactly, including case and spaces. An entry without a colon, or
        // whose items do not parse, is skipped, and the search goes on to later entries.
        if (colon != std::string::npos && entry.substr(0, colon) == code &&
            InboxCommands::ParseItems(entry.substr(colon + 1), items))
        {
            return items;
        }
    }
    return std::nullopt;
}

// A code is redeemed once per player; its gift arrives as a promo-code message to claim.
std::string RedeemPromo(const ServerCore& core, RecordEdit& r, const Json::Value& params)
{
    const std::string code = ParamText(params, "code");
    const auto gift = code.empty() ? std::nullopt : PromoGift(core, code);
    // All three outcomes travel in the reply's errCode while the command itself returns no error,
    // so this rule does not call Ok.
    const char* answer = "CODE-OK";
    // Tested before the used mark: a code taken out of the settings is answered as unknown even to
    // a player who redeemed it.
    if (!gift)
    {
        answer = "CODE-UNKNOWN";
    }
    else if (r.Get(kPromoSection, code))
    {
        answer = "CODE-USED";
    }
    else
    {
        // The presence of this cell is what marks the code as used; the time in it is not read
        // here. It is written in the same edit as the message.
        SetInt(r, kPromoSection, code, core.NowMs());
        InboxCommands::AddMessage(r, {"prmo", code, "", *gift}, core.NowMs());
    }
    r.custom().Set("errCode", Json::Value(answer));
    return {};
}

// Gifts are delivered as they are granted; nothing waits in a queue here.
std::string RefreshQueue(const ServerCore&, RecordEdit& r, const Json::Value&)
{
    Ok(r);
    return {};
}

std::string RequestedReview(const ServerCore& core, RecordEdit& r, const Json::Value& params)
{
    SetInt(r, "profile", "reviewAnsweredTs", core.NowMs());
    // Stored as exactly 0 or 1; a missing answer counts as not agreed.
    SetInt(r, "profile", "reviewAgreed", ParamInt(params, "agreed").value_or(0) != 0 ? 1 : 0);
    Ok(r);
    return {};
}

// Writes zeros over both cells that RequestedReview fills, rather than removing them.
std::string ClearReview(const ServerCore&, RecordEdit& r, const Json::Value&)
{
    SetInt(r, "profile", "reviewAnsweredTs", 0);
    SetInt(r, "profile", "reviewAgreed", 0);
    Ok(r);
    return {};
}

std::string OpenFaq(const ServerCore&, RecordEdit& r, const Json::Value&)
{
    AddInt(r, "profile", "faqViews", 1);
    Ok(r);
    return {};
}

std::string SawUpgradePopup(const ServerCore&, RecordEdit& r, const Json::Value&)
{
    SetInt(r, "profile", "showUpgradePopup", 0);
    Ok(r);
    return {};
}

using Rule = std::string (*)(RecordEdit&, const Json::Value&);
using TimedRule = std::string (*)(const ServerCore&, RecordEdit&, const Json::Value&);
}  // namespace

// Registers two kinds of rules: those that need only the record and the params go in as they are,
// while those that take the core are wrapped to fit the same signature. A new rule needs an entry
// in one of the two tables.
void Install(DatasetService& records, const ServerCore& core)
{
    static constexpr std::pair<const char*, Rule> kCommands[] = {
        {"change nick", &ChangeNick},
        {"clear tutorial gate", &ClearTutorialGate},
        {"list ranking table", &ListTable},
        {"list member rankings", &ListMembers},
        {"get my rank and total", &MyRank},
    };
    for (const auto& [name, rule] : kCommands)
    {
        records.RegisterRecordCommand(name, rule);
    }
    static constexpr std::pair<const char*, TimedRule> kTimed[] = {
        {"ad video watched", &AdVideoWatched},
        {"ad video declined", &AdVideoDeclined},
        {"ad offerwall", &AdOfferwall},
        {"promocodes redeem", &RedeemPromo},
        {"refresh queue", &RefreshQueue},
        {"requested review", &RequestedReview},
        {"dev clear review", &ClearReview},
        {"on open faq", &OpenFaq},
        {"saw upgrade popup", &SawUpgradePopup},
    };
    for (const auto& [name, rule] : kTimed)
    {
        // The function pointer is copied because the loop's binding is gone by the time the
        // command runs; the core is held by reference.
        records.RegisterRecordCommand(name, [&core, rule = rule](RecordEdit& r,
                                                                 const Json::Value& params)
                                      { return rule(core, r, params); });
    }
    records.AddServerOwnedCells(
        [](std::string_view section, std::string_view key)
        {
            // Profile cells are matched one by one, as the section holds other keys too. The
            // advert and promo sections match whole, because their keys are built from placement
            // names and codes and cannot be listed.
            static constexpr std::string_view kProfileKeys[] = {
                "nick", "nickChosen", "faqViews", "showUpgradePopup", "reviewAnsweredTs",
                "reviewAgreed"};
            return (section == "profile" && std::find(std::begin(kProfileKeys),
                                                      std::end(kProfileKeys),
                                                      key) != std::end(kProfileKeys)) ||
                   section == kAdSection || section == kPromoSection ||
                   section == kTutorialsSection;
        });
}

bool RecordOfferwallCredit(DatasetService& records, std::string_view key,
                           const OfferwallCredit& credit)
{
    if (key.empty() || credit.transactionId.empty() || credit.amount <= 0 ||
        credit.amount > kMaxOfferwallCredit)
    {
        return false;
    }
    // The signature covers the player, the transaction and the amount together, so one made for a
    // credit does not fit another. The amount was bounded above, so the cast loses nothing.
    const std::string expected = AdsPlatform::SignCredit(
        key, credit.uid, credit.transactionId, static_cast<std::int32_t>(credit.amount));
    // An empty expected signature is refused on its own, or a credit with an empty signature would
    // equal it.
    if (expected.empty() || !Crypto::SameSecret(expected, credit.signature))
    {
        return false;
    }
    // Set only when the edit reaches its end: the edit function returns nothing, so this is how an
    // early return inside it is told from a credit that was kept.
    bool kept = false;
    const bool edited = records.EditRecord(
        credit.uid,
        [&](RecordEdit& r)
        {
            Json::Value ledger =
                r.Get(kOfferwallSection, kOfferwallLedger).value_or(Json::Value::MakeObject());
            // A known transaction changes nothing, and a ledger cell that is not an object is
            // refused rather than overwritten.
            if (!ledger.IsObject() || ledger.Find(credit.transactionId) != nullptr)
            {
                return;
            }
            ledger.Set(credit.transactionId, Json::Value(credit.amount));
            r.Set(kOfferwallSection, kOfferwallLedger, std::move(ledger));
            // Adds to what still waits: 20 unclaimed and a credit of 50 make 70, which one claim
            // pays in full. The ledger entry and the sum change in one edit and must stay
            // together, or a repeated report could be counted twice or a credit lost.
            SetInt(r, kOfferwallSection, kOfferwallUnclaimed,
                   GetInt(r, kOfferwallSection, kOfferwallUnclaimed) + credit.amount);
            kept = true;
        });
    return edited && kept;
}

}  // namespace HoldoutServer::ProfileCommands
