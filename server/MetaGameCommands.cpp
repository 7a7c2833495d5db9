/*
 * Applies the server's rules for perk draws, missions with their ranks, and the Zindle campaign to
 * a player's record. Each command checks its request against the record and the economy tables,
 * charges where there is a price, and only then writes; the returned text is an error code, empty
 * on success. Missions also move outside the commands: BeginRunMissions sets the starting counts
 * of a run, and UpdateMissions compares the counters with them and pays what is completed. The
 * progress lives in the record, and Install protects those cells from client writes, adds the
 * setup of new players and registers the commands.
 */
#include "server/MetaGameCommands.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/crypto/Md5.h"
#include "server/DatasetService.h"
#include "server/ServerCore.h"

namespace HoldoutServer::MetaGameCommands
{
namespace
{
using namespace EconomyRules;
using Rule = std::string (*)(const Context&, RecordEdit&, const Json::Value&);

constexpr const char* kErrAllCollected = "ERR_ALL_PERKS_COLLECTED";
constexpr const char* kErrNoDraws = "ERR_NO_DRAWS_LEFT";
constexpr const char* kErrNotActive = "ERR_MISSION_NOT_ACTIVE";
constexpr const char* kErrCompleted = "ERR_MISSION_COMPLETED";
constexpr const char* kErrNotCompleted = "ERR_MISSION_NOT_COMPLETED";
constexpr const char* kErrRankNotReached = "ERR_RANK_NOT_REACHED";
constexpr const char* kErrNoCampaign = "ERR_NO_CAMPAIGN";
constexpr const char* kErrCampaignRunning = "ERR_CAMPAIGN_NOT_COMPLETE";
constexpr const char* kErrClaimed = "ERR_CAMPAIGN_CLAIMED";
constexpr const char* kPerks = "perks";
constexpr const char* kMissions = "missions";
constexpr std::string_view kStatPrefix = "missionStat_";
constexpr std::string_view kCampaignPrefix = "zindleCampaign_";
constexpr std::size_t kMaxCampaignId = 64;

void Ok(RecordEdit& r)
{
    r.custom().Set("errCode", Json::Value("OK"));
}

// A missing cell gives an empty list. An item that is not an integer becomes 0 instead of being
// dropped, because the positions carry meaning: an entry of a perk table or a mission slot.
std::vector<std::int64_t> IntList(const RecordEdit& r, std::string_view section,
                                  std::string_view key)
{
    std::vector<std::int64_t> out;
    if (const std::optional<Json::Value> v = r.Get(section, key))
    {
        for (const Json::Value& item : v->items())
        {
            out.push_back(item.GetInt64().value_or(0));
        }
    }
    return out;
}

void SetIntList(RecordEdit& r, std::string_view section, std::string_view key,
                const std::vector<std::int64_t>& list)
{
    Json::Value array = Json::Value::MakeArray();
    for (const std::int64_t v : list)
    {
        array.Append(Json::Value(v));
    }
    r.Set(section, key, array);
}

// A draw's order follows the server's seed when it has one, so that a seeded run repeats.
std::mt19937 DrawsFor(const Context& ctx, const RecordEdit& r, const std::string& what)
{
    const std::string fixed = ctx.core != nullptr ? ctx.core->settings().drawSeed : "";
    // Without a fixed seed the text holds the player, the time and the purpose. With one, player
    // and time are left out, so two players drawing for the same purpose get the same result.
    const std::string seed = fixed.empty() ? r.uid() + ":" + std::to_string(ctx.Now()) + ":" + what
                                           : "seed " + fixed + ":" + what;
    return std::mt19937(static_cast<std::mt19937::result_type>(std::hash<std::string>{}(seed)));
}

// ---- perks ---------------------------------------------------------------------------------

void StartPerkTable(const Context& ctx, RecordEdit& r, std::size_t index)
{
    std::vector<std::int64_t> draws;
    // An index past the last table stores an empty list instead of reading outside the tables.
    if (index < ctx.tables.perkTables.size())
    {
        for (const EconomyTables::PerkEntry& e : ctx.tables.perkTables[index].entries)
        {
            draws.push_back(std::max(0, e.count));
        }
    }
    SetInt(r, kPerks, "perkTableIndex", static_cast<std::int64_t>(index));
    SetIntList(r, kPerks, "perkDraws", draws);
}

// A table is returned only when it has entries, which lets the callers read the price from
// entries.front() without a check. Null stands for an index beyond the tables or an empty table.
const EconomyTables::PerkTable* CurrentPerkTable(const Context& ctx, const RecordEdit& r)
{
    const auto index = static_cast<std::size_t>(GetCount(r, kPerks, "perkTableIndex"));
    return index < ctx.tables.perkTables.size() && !ctx.tables.perkTables[index].entries.empty()
               ? &ctx.tables.perkTables[index]
               : nullptr;
}

// Takes one draw of an entry; the table's last draw moves the player to the next table (the
// last table stays, with nothing left to draw).
void Award(const Context& ctx, RecordEdit& r, const EconomyTables::PerkTable& table,
           std::vector<std::int64_t>& draws, std::size_t entry)
{
    // The caller has checked that this entry has a draw left, so the count does not go below zero.
    --draws[entry];
    Json::Value awarded = r.Get(kPerks, "perksAwarded").value_or(Json::Value::MakeObject());
    if (!awarded.IsObject())
    {
        awarded = Json::Value::MakeObject();
    }
    const std::string& perk = table.entries[entry].perk;
    const Json::Value* had = awarded.Find(perk);
    // A perk not had before, or stored with a negative or unreadable count, starts from 0 and
    // becomes 1.
    awarded.Set(perk,
                Json::Value(std::max<std::int64_t>(0, had ? had->GetInt64().value_or(0) : 0) + 1));
    r.Set(kPerks, "perksAwarded", awarded);
    const auto index = static_cast<std::size_t>(GetCount(r, kPerks, "perkTableIndex"));
    const bool finished =
        std::all_of(draws.begin(), draws.end(), [](std::int64_t d) { return d <= 0; });
    // With draws 0 and 1 left, taking the second entry leaves 0 and 0, and the next table starts
    // with full counts. On the last table the zeros are stored instead, so later purchases find
    // nothing left and are refused.
    if (finished && index + 1 < ctx.tables.perkTables.size())
    {
        StartPerkTable(ctx, r, index + 1);
    }
    else
    {
        SetIntList(r, kPerks, "perkDraws", draws);
    }
    Ok(r);
    r.custom().Set("drawIndex", Json::Value(static_cast<std::int64_t>(entry)));
}

// The draws left of the current table, one per entry; empty when everything is collected.
std::vector<std::int64_t> DrawsLeft(const EconomyTables::PerkTable& table, const RecordEdit& r)
{
    std::vector<std::int64_t> draws = IntList(r, kPerks, "perkDraws");
    // Fits the stored list to the table as it is now, so a changed table cannot lead to an index
    // out of range. Stored draws 3, 1 against entry counts 2, 1, 4 become 2, 1, 0.
    draws.resize(table.entries.size(), 0);
    for (std::size_t i = 0; i < draws.size(); ++i)
    {
        draws[i] = std::clamp<std::int64_t>(draws[i], 0, std::max(0, table.entries[i].count));
    }
    return draws;
}

std::string PurchasePerk(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const EconomyTables::PerkTable* table = CurrentPerkTable(ctx, r);
    if (table == nullptr)
    {
        return kErrAllCollected;
    }
    std::vector<std::int64_t> draws = DrawsLeft(*table, r);
    const std::optional<std::int64_t> entry = ParamInt(params, "drawindex");
    // The range is checked before the cast is used as an index; a negative entry would otherwise
    // turn into a huge one.
    if (!entry || *entry < 0 || static_cast<std::size_t>(*entry) >= draws.size())
    {
        return kErrBadRequest;
    }
    if (draws[static_cast<std::size_t>(*entry)] <= 0)
    {
        return kErrNoDraws;
    }
    // One price holds for the whole table, that of its first entry, whichever entry is drawn.
    const std::int64_t price = table->entries.front().goldPrice;
    // The charge is the last step that can refuse. The checks before it have passed by then, so
    // gold is not taken for a draw that is not given.
    if (!Charge(r, "gold", price))
    {
        return kErrNotEnoughGold;
    }
    Award(ctx, r, *table, draws, static_cast<std::size_t>(*entry));
    ReportCost(r, "gold", price);
    return {};
}

std::string PurchaseRandomPerk(const Context& ctx, RecordEdit& r, const Json::Value&)
{
    const EconomyTables::PerkTable* table = CurrentPerkTable(ctx, r);
    if (table == nullptr)
    {
        return kErrAllCollected;
    }
    std::vector<std::int64_t> draws = DrawsLeft(*table, r);
    std::int64_t left = 0;
    for (const std::int64_t d : draws)
    {
        left += d;
    }
    // Needed before the draw below, whose range of 0 to left - 1 would be invalid with nothing
    // left.
    if (left <= 0)
    {
        return kErrAllCollected;
    }
    const std::int64_t price = table->entries.front().cashPrice;
    if (!Charge(r, "cash", price))
    {
        return kErrNotEnoughCash;
    }
    // Every draw left is equally likely.
    std::mt19937 rng = DrawsFor(ctx, r, "perk:" + table->id + ":" + std::to_string(left));
    // The number of draws left is part of the generator's seed text. It falls with each award, so
    // a server with a fixed seed does not start every draw of a table from the same point.
    std::int64_t pick = std::uniform_int_distribution<std::int64_t>(0, left - 1)(rng);
    std::size_t entry = 0;
    // Walks the entries as if their draws lay end to end. With draws 2, 0, 3 and pick 3, the first
    // entry takes off 2, the second takes off 0, and the remaining 1 falls into the third. An
    // entry with no draws cannot be chosen, and pick being below the sum ends the loop inside the
    // list.
    while (pick >= draws[entry])
    {
        pick -= draws[entry++];
    }
    Award(ctx, r, *table, draws, entry);
    ReportCost(r, "cash", price);
    return {};
}

// ---- missions ------------------------------------------------------------------------------

// The record counters a mission's statistic follows: the kills a run's end reports and the
// head shots its resume saves report. No request carries the other statistics (gadget uses,
// turret kills, shots, distances, afflictions), so their missions move only by what the
// client's trackers show during a run.
std::optional<std::int64_t> Counter(const RecordEdit& r, const std::string& stat)
{
    if (stat == "kills")
    {
        return GetCount(r, "stats", "kills");
    }
    if (stat == "headShots")
    {
        return GetCount(r, "stats", "headShots");
    }
    // No value is different from 0 here: UpdateMissions leaves such a mission alone instead of
    // measuring it against a counter that stands still.
    return std::nullopt;
}

const EconomyTables::Mission* FindMission(const Context& ctx, std::int64_t id)
{
    const auto it = std::find_if(ctx.tables.missions.begin(), ctx.tables.missions.end(),
                                 [id](const EconomyTables::Mission& m) { return m.id == id; });
    return it == ctx.tables.missions.end() ? nullptr : &*it;
}

// The "completed" mask: hexadecimal digits, the last one holding missions 0 to 3.
int Digit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : 0;
}

// Four missions share a digit, counted from the right. In the mask "12", mission 4 is bit 0 of the
// "1" and mission 1 is bit 1 of the "2", so both are set. A mission beyond the left end counts as
// not completed.
bool HasBit(const std::string& mask, std::int64_t id)
{
    const auto k = static_cast<std::size_t>(id / 4);
    return id >= 0 && k < mask.size() && (Digit(mask[mask.size() - 1 - k]) >> (id % 4) & 1) != 0;
}

std::string WithBit(std::string mask, std::int64_t id, bool on)
{
    if (id < 0)
    {
        return mask;
    }
    const auto k = static_cast<std::size_t>(id / 4);
    if (k >= mask.size())
    {
        // Lengthens the mask on the left, which keeps the place of the digits already there.
        // Setting mission 9 in "2" needs three digits: it becomes "002" and then "202".
        mask.insert(0, k + 1 - mask.size(), '0');
    }
    char& c = mask[mask.size() - 1 - k];
    int d = Digit(c);
    d = on ? d | (1 << (id % 4)) : d & ~(1 << (id % 4));
    c = "0123456789abcdef"[d];
    return mask;
}

std::string CompletedMask(const RecordEdit& r)
{
    const std::optional<Json::Value> v = r.Get(kMissions, "completed");
    const std::string* text = v ? v->GetString() : nullptr;
    // A record without a mask, or with one that is not text, counts as having no mission
    // completed.
    return text != nullptr ? *text : std::string("0");
}

std::string StatSection(std::int64_t id)
{
    return std::string(kStatPrefix) + std::to_string(id);
}

// The ranks the points reach, in table order: each asks for its points on top of those
// before it, and an inactive rank cannot be reached (nor any after it).
std::vector<std::int32_t> ReachedRanks(const Context& ctx, std::int64_t points)
{
    std::vector<std::int32_t> reached;
    std::int64_t needed = 0;
    for (const EconomyTables::Rank& rank : ctx.tables.ranks)
    {
        // The requirements add up: for ranks asking 0, 100 and 200, the sums are 0, 100 and 300,
        // so 250 points reach the first two. A negative requirement counts as 0, so the sum cannot
        // fall.
        needed += std::max(0, rank.requiredPoints);
        if (!rank.active || needed > points)
        {
            break;
        }
        reached.push_back(rank.id);
    }
    return reached;
}

void UpdateRank(const Context& ctx, RecordEdit& r)
{
    const std::vector<std::int32_t> reached = ReachedRanks(ctx, GetCount(r, kMissions, "points"));
    // Rank 0 stands for none reached.
    SetInt(r, kMissions, "rank", reached.empty() ? 0 : reached.back());
}

void StartMission(RecordEdit& r, const EconomyTables::Mission& m)
{
    const std::string section = StatSection(m.id);
    // The counter's present value becomes the starting point, so kills made before the mission was
    // given do not count towards it. A statistic with no counter starts at 0.
    const std::int64_t now = Counter(r, m.stat).value_or(0);
    SetInt(r, section, "missionId", m.id);
    SetInt(r, section, "initialValue", now);
    SetInt(r, section, "statValue", now);
    r.Set(section, "gadgetUses", Json::Value::MakeObject());
}

std::vector<std::int64_t> ActiveSlots(const RecordEdit& r)
{
    std::vector<std::int64_t> active = IntList(r, kMissions, "active");
    // Brings the list to the fixed number of slots: missing ones are added as 0, which means
    // empty, and surplus ones are cut off.
    active.resize(kMissionSlots, 0);
    return active;
}

// Fills each empty slot with the next mission of the table not yet given to the player.
void FillSlots(const Context& ctx, RecordEdit& r, std::vector<std::int64_t> active)
{
    std::vector<std::int64_t> retired = IntList(r, kMissions, "retired");
    // Looks at the slots while they are being filled, so a mission just put into one slot is not
    // given to the next as well. With active 1, 0, 3 and retired 2, the empty slot gets mission 4
    // if the table has one.
    const auto given = [&](std::int64_t id)
    {
        return std::find(active.begin(), active.end(), id) != active.end() ||
               std::find(retired.begin(), retired.end(), id) != retired.end();
    };
    for (std::int64_t& slot : active)
    {
        if (slot != 0)
        {
            continue;
        }
        for (const EconomyTables::Mission& m : ctx.tables.missions)
        {
            // Missions with an id of 0 or less are passed over, since 0 marks an empty slot. When
            // the table has nothing new, the slot stays 0 and is tried again at the next call.
            if (m.id > 0 && !given(m.id))
            {
                slot = m.id;
                StartMission(r, m);
                break;
            }
        }
    }
    SetIntList(r, kMissions, "active", active);
}

// Takes a mission out of its slot for good and gives the slot the next one.
void Retire(const Context& ctx, RecordEdit& r, std::int64_t id)
{
    std::vector<std::int64_t> retired = IntList(r, kMissions, "retired");
    // Has to be stored before FillSlots runs, which reads this list from the record; otherwise the
    // mission just taken out could go straight back into the slot.
    retired.push_back(id);
    SetIntList(r, kMissions, "retired", retired);
    // The mask keeps only missions still in a slot, so the bit goes out with the mission, as its
    // statistics section does.
    r.Set(kMissions, "completed", Json::Value(WithBit(CompletedMask(r), id, false)));
    r.DeleteSection(StatSection(id));
    std::vector<std::int64_t> active = ActiveSlots(r);
    // Only the slot of this mission is emptied, so the others keep their place and their progress.
    std::replace(active.begin(), active.end(), id, std::int64_t{0});
    FillSlots(ctx, r, active);
}

bool IsActive(const RecordEdit& r, std::int64_t id)
{
    const std::vector<std::int64_t> active = ActiveSlots(r);
    // An empty slot also holds 0, so 0 is ruled out first. The commands rely on this, as they turn
    // a missing id into 0.
    return id != 0 && std::find(active.begin(), active.end(), id) != active.end();
}

std::string SkipMission(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::int64_t id = ParamInt(params, "id").value_or(0);
    const EconomyTables::Mission* m = FindMission(ctx, id);
    if (m == nullptr || !IsActive(r, id))
    {
        return kErrNotActive;
    }
    // A completed mission leaves through MarkAsSeen at no cost, so it is refused here before gold
    // is charged. Skipping gives neither the points nor the reward.
    if (HasBit(CompletedMask(r), id))
    {
        return kErrCompleted;
    }
    if (!Charge(r, "gold", m->skipCost))
    {
        return kErrNotEnoughGold;
    }
    Retire(ctx, r, id);
    Ok(r);
    ReportCost(r, "gold", m->skipCost);
    return {};
}

std::string MarkAsSeen(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::int64_t id = ParamInt(params, "id").value_or(0);
    if (!IsActive(r, id))
    {
        return kErrNotActive;
    }
    if (!HasBit(CompletedMask(r), id))
    {
        return kErrNotCompleted;
    }
    // The points and cash were paid when UpdateMissions found the mission completed, so seeing it
    // just frees the slot.
    Retire(ctx, r, id);
    Ok(r);
    return {};
}

std::string SetSelectedRank(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::int64_t rank = ParamInt(params, "rank").value_or(-1);
    // Worked out from the points and not from the stored rank, so the choice follows the rank
    // table as it is now.
    const std::vector<std::int32_t> reached = ReachedRanks(ctx, GetCount(r, kMissions, "points"));
    // Selecting 0 is allowed without points. A missing rank was turned into -1, which has to be
    // among the reached ranks like another number.
    if (rank != 0 && std::find(reached.begin(), reached.end(), rank) == reached.end())
    {
        return kErrRankNotReached;
    }
    SetInt(r, kMissions, "selectedRank", rank);
    Ok(r);
    return {};
}

// ---- Zindle campaign -----------------------------------------------------------------------

std::string CampaignSectionOf(const RecordEdit& r, const std::string& id)
{
    for (const std::string& section : r.Sections())
    {
        if (section.starts_with(kCampaignPrefix))
        {
            const std::optional<Json::Value> v = r.Get(section, "campaignID");
            if (v && v->GetString() != nullptr && *v->GetString() == id)
            {
                return section;
            }
        }
    }
    return {};
}

std::string RunningCampaign(const RecordEdit& r)
{
    const std::optional<Json::Value> v = r.Get("profile", "zindleCampaignID");
    // An empty text means that no campaign runs; cancelling stores exactly that.
    return v && v->GetString() != nullptr ? *v->GetString() : std::string();
}

bool ValidCampaignId(const std::string& id)
{
    // The id later becomes part of the texts stored with the prize, so its length and characters
    // are limited here. The character is taken as unsigned because isalnum is undefined for
    // negative values.
    return !id.empty() && id.size() <= kMaxCampaignId &&
           std::all_of(id.begin(), id.end(),
                       [](unsigned char c)
                       { return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.'; });
}

std::string StartCampaign(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const std::string id = ParamText(params, "campaignID");
    if (!ValidCampaignId(id))
    {
        return kErrBadRequest;
    }
    // A campaign whose prize was claimed cannot be started again, which keeps it to one prize for
    // each player.
    if (!CampaignSectionOf(r, id).empty())
    {
        return kErrClaimed;
    }
    // Starting the running campaign again keeps its countdown.
    if (RunningCampaign(r) != id)
    {
        r.Set("profile", "zindleCampaignID", Json::Value(id));
        // The table gives seconds and the clock runs in milliseconds: 3600 seconds add 3600000.
        // The factor is widened to 64 bits first, since more than 2147483 seconds would overflow a
        // 32-bit product. Starting another campaign replaces the running one and begins a new
        // countdown.
        SetInt(r, "profile", "zindleCompletionTs",
               ctx.Now() + std::int64_t{std::max(0, ctx.tables.zindleActiveSecs)} * 1000);
    }
    Ok(r);
    return {};
}

std::string CancelCampaign(const Context&, RecordEdit& r, const Json::Value&)
{
    // Succeeds with no campaign running too, since both cells are simply set to their empty state.
    r.Set("profile", "zindleCampaignID", Json::Value(""));
    SetInt(r, "profile", "zindleCompletionTs", 0);
    Ok(r);
    return {};
}

std::string ClaimCampaign(const Context& ctx, RecordEdit& r, const Json::Value&)
{
    const std::string id = RunningCampaign(r);
    if (id.empty())
    {
        return kErrNoCampaign;
    }
    // The claim opens at the very millisecond the countdown ends, as equal times pass.
    if (GetInt(r, "profile", "zindleCompletionTs") > ctx.Now())
    {
        return kErrCampaignRunning;
    }
    // The running id stays in the profile after a claim, so it is this check that stops a second
    // prize.
    if (!CampaignSectionOf(r, id).empty())
    {
        return kErrClaimed;
    }
    std::size_t claimed = 0;
    for (const std::string& section : r.Sections())
    {
        claimed += section.starts_with(kCampaignPrefix) ? 1 : 0;
    }
    // With two claimed campaigns the next section ends in 3. The number is free as long as
    // campaign sections are not deleted, and no command here deletes one.
    const std::string section = std::string(kCampaignPrefix) + std::to_string(claimed + 1);
    // Made before the first write, so a claim refused for want of a code leaves the record
    // unchanged and can be tried again.
    const std::string code = Crypto::RandomHex(6);
    if (code.empty())
    {
        return kErrBadRequest;
    }
    r.Set(section, "campaignID", Json::Value(id));
    r.Set(section, "rewardName", Json::Value("Prize of " + id));
    r.Set(section, "redemptionCode", Json::Value(code));
    r.Set(section, "redemptionURL", Json::Value("https://prizes.invalid/redeem"));
    r.Set(section, "keyImageURL", Json::Value(""));
    r.Set(section, "winningMessage", Json::Value("You won the prize of " + id + "!"));
    SetInt(r, section, "redeemed", 0);
    Ok(r);
    return {};
}

std::string RedeemCampaign(const Context&, RecordEdit& r, const Json::Value& params)
{
    const std::string section = CampaignSectionOf(r, ParamText(params, "campaignID"));
    if (section.empty())
    {
        return kErrNoCampaign;
    }
    // Redeeming again writes the same 1 and succeeds, so a repeated request does no harm.
    SetInt(r, section, "redeemed", 1);
    Ok(r);
    return {};
}

std::string SawPromo(const Context&, RecordEdit& r, const Json::Value&)
{
    SetInt(r, "profile", "zindleCampaignPopupShown", 1);
    Ok(r);
    return {};
}

bool ServerOwned(std::string_view section, std::string_view key)
{
    // Perks, missions, mission statistics and campaigns belong to the server as whole sections.
    // The profile is shared with other data, so there just the three campaign cells are named.
    return section == kPerks || section == kMissions || section.starts_with("missionStat") ||
           section.starts_with("zindleCampaign") ||
           (section == "profile" && (key == "zindleCampaignID" || key == "zindleCompletionTs" ||
                                     key == "zindleCampaignPopupShown"));
}
}  // namespace

// Run this after the counters in the record have changed. It copies each counter into its
// mission's statistics and pays the missions that have reached their target; these keep their
// slots until the player has seen them.
void UpdateMissions(const Context& ctx, RecordEdit& r)
{
    // A record from before the missions gets its slots filled here, counting from now.
    FillSlots(ctx, r, ActiveSlots(r));
    // Kept as a local copy through the loop and stored once at the end, so several missions can
    // complete in one call without overwriting each other's bits.
    std::string mask = CompletedMask(r);
    bool completed = false;
    // Read again from the record, because FillSlots worked on its own copy of the list and stored
    // the result there.
    for (const std::int64_t id : ActiveSlots(r))
    {
        const EconomyTables::Mission* m = FindMission(ctx, id);
        const std::optional<std::int64_t> value = m ? Counter(r, m->stat) : std::nullopt;
        // An empty slot, a mission no longer in the table and a statistic without a counter all
        // end here with nothing changed.
        if (!value)
        {
            continue;
        }
        const std::string section = StatSection(id);
        SetInt(r, section, "statValue", *value);
        // With a starting value of 120 and a target of 50, the mission completes at 170. The mask
        // is what keeps it from being paid again at the next call, when the difference is still
        // large enough.
        if (*value - GetInt(r, section, "initialValue") >= m->target && !HasBit(mask, id))
        {
            mask = WithBit(mask, id, true);
            AddInt(r, kMissions, "points", m->points);
            Credit(r, "cash", m->reward);
            completed = true;
        }
    }
    // The rank depends on the points, which change here only when a mission completes.
    if (completed)
    {
        r.Set(kMissions, "completed", Json::Value(mask));
        UpdateRank(ctx, r);
    }
}

// Call this as a run starts, before its kills are counted. Missions that must be done within one
// run have their starting value moved up to the present counter, so progress from earlier runs is
// lost; the others go on counting.
void BeginRunMissions(const Context& ctx, RecordEdit& r)
{
    for (const std::int64_t id : ActiveSlots(r))
    {
        const EconomyTables::Mission* m = FindMission(ctx, id);
        const std::optional<std::int64_t> value =
            m && m->perRun ? Counter(r, m->stat) : std::nullopt;
        // A completed mission waiting to be seen keeps its values, so its progress does not fall
        // back to zero on display.
        if (value && !HasBit(CompletedMask(r), id))
        {
            SetInt(r, StatSection(id), "initialValue", *value);
            SetInt(r, StatSection(id), "statValue", *value);
        }
    }
}

void Install(DatasetService& records, const ContextPtr& context)
{
    static constexpr std::pair<const char*, Rule> kCommands[] = {
        {"purchase perk", &PurchasePerk},
        {"purchase random perk", &PurchaseRandomPerk},
        {"skip mission", &SkipMission},
        {"mark as seen mission", &MarkAsSeen},
        {"set selected rank", &SetSelectedRank},
        {"start zindle campaign", &StartCampaign},
        {"cancel zindle campaign", &CancelCampaign},
        {"claim zindle campaign", &ClaimCampaign},
        {"redeem zindle campaign", &RedeemCampaign},
        {"saw zindle promo", &SawPromo},
    };
    for (const auto& [name, rule] : kCommands)
    {
        // The function holds its own share of the context, so the tables and the core pointer in
        // it stay reachable for as long as the command is registered.
        records.RegisterRecordCommand(
            name, [context, rule = rule](RecordEdit& r, const Json::Value& params)
            { return rule(*context, r, params); });
    }
    records.AddNewPlayerStep(
        [context](RecordEdit& r)
        {
            // A new record starts with the first perk table and filled mission slots. The rank is
            // worked out even with no points, because a first rank that asks for 0 points is
            // reached at once.
            StartPerkTable(*context, r, 0);
            FillSlots(*context, r, ActiveSlots(r));
            UpdateRank(*context, r);
        });
    records.AddServerOwnedCells(&ServerOwned);
}

}  // namespace HoldoutServer::MetaGameCommands
