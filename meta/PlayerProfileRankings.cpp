// The profile's ranking reads and advert commands. None of them changes the profile: whatever
// the server grants arrives as section changes.

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "meta/PlayerProfile.h"

namespace
{
// Any view other than FocusUser is sent as Top, so a new enumerator needs its own case here.
const char* ViewName(PlayerProfile::RankingView view)
{
    return view == PlayerProfile::RankingView::FocusUser ? "FocusUser" : "Top";
}

// Reads a number from the reply, narrowed to 32 bits. A missing or non-integer entry reads as 0,
// which a caller cannot tell from a real zero.
std::int32_t Truncated(const PlayerProfile::ResultMap& recv, std::string_view name)
{
    const auto it = recv.find(name);
    return it != recv.end() && it->second.IsInt() ? static_cast<std::int32_t>(it->second.Int())
                                                  : 0;
}
}  // namespace

// The token is not sent to the server. It is handed back with the table name so the caller can
// match a reply to its request, for example when several are under way.
void PlayerProfile::RetrieveRankingTable(const std::string& tableName, const std::string& token,
                                         RankingView mode, std::int32_t maxResults,
                                         bool getRelatedClans, RankingRetrievalDelegate callback)
{
    Send(
        "list ranking table",
        [=](Kv4::Json& json)
        {
            json.Name("mode").Value(ViewName(mode)).Name("tableName").Value(tableName);
            json.Name("maxResults").Value(maxResults).Name("getRelatedClans").Value(getRelatedClans);
        },
        [=](const std::string& error, const ResultMap& recv, const auto&)
        {
            // An error reaches the delegate along with whatever the reply held; without a delegate
            // the outcome is dropped silently.
            if (callback)
            {
                callback(error, tableName, token, recv);
            }
        });
}

void PlayerProfile::RetrieveMemberRankings(const std::string& tableName, const std::string& token,
                                           const std::vector<std::string>& ids,
                                           RankingRetrievalDelegate callback)
{
    Send(
        "list member rankings",
        [=](Kv4::Json& json)
        {
            json.Name("tableName").Value(tableName).Name("members").BeginArray();
            // The ids go out in the caller's order with duplicates kept, and an empty list still
            // sends an empty array.
            for (const std::string& id : ids)
            {
                json.Value(id);
            }
            json.EndArray();
        },
        [=](const std::string& error, const ResultMap& recv, const auto&)
        {
            if (callback)
            {
                // The delegate gets the error to handle itself; it is logged only when no delegate
                // was given.
                callback(error, tableName, token, recv);
            }
            else if (!error.empty())
            {
                Kv4::Debug::LogErrorf("list member rankings failed: {0}", error);
            }
        });
}

void PlayerProfile::RetrieveMyRank(const std::string& tableName, MyRankRetrievalDelegate callback)
{
    Send(
        "get my rank and total",
        [tableName](Kv4::Json& json) { json.Name("tableName").Value(tableName); },
        [callback = std::move(callback)](const std::string& error, const ResultMap& recv,
                                         const auto&)
        {
            if (!error.empty())
            {
                Kv4::Debug::LogErrorf("get my rank and total failed: {0}", error);
                // A failure reports rank 0 and total 0 with the error text, so the error must be
                // checked before the numbers are used.
                callback(error, 0, 0);
                return;
            }
            callback(error, Truncated(recv, "rank"), Truncated(recv, "total"));
        });
}

void PlayerProfile::AdVideoWatched(const std::string& placementID, WatchedAdRewardsHandler cb)
{
    Send(
        "ad video watched",
        [placementID](Kv4::Json& json) { json.Name("placementID").Value(placementID); },
        [cb = std::move(cb)](const std::string&, const ResultMap&, const auto&)
        { cb(RewardsMap{}); });
}

void PlayerProfile::AdVideoDeclined(std::function<void()> cb)
{
    // The callback runs after a failed command as well, so the flow that waits for it carries on.
    Send(
        "ad video declined", [](Kv4::Json&) {},
        [cb = std::move(cb)](const std::string&, const ResultMap&, const auto&) { cb(); });
}

void PlayerProfile::ClaimOfferwallReward(const std::string& placementID,
                                         AdOfferwallRewardsHandler cb)
{
    // The pending amount is read once and captured, so the command sends the amount that was
    // tested here even if the hook's value changes meanwhile. Without a hook it counts as 0.
    const std::int32_t gold = hooks.pendingOfferwallReward ? hooks.pendingOfferwallReward() : 0;
    if (gold == 0)
    {
        // Nothing pending answers at once with nullopt, before the modal is raised and without any
        // command.
        cb(std::nullopt);
        return;
    }
    if (hooks.communicatingModal)
    {
        hooks.communicatingModal(true);
    }
    Send(
        "ad offerwall",
        [placementID, gold](Kv4::Json& json)
        { json.Name("placementID").Value(placementID).Name("goldAmount").Value(gold); },
        [cb = std::move(cb)](const std::string& error, const ResultMap&, const auto&)
        {
            // Lowered before the error test, so both outcomes close the modal raised above. The
            // hooks are static, which is why the lambda can use them without capturing the
            // profile.
            if (hooks.communicatingModal)
            {
                hooks.communicatingModal(false);
            }
            if (!error.empty())
            {
                // The pending reward is left in place on an error, so a later claim can send it
                // again. Only a success resets it, before the callback runs.
                cb(std::nullopt);
                return;
            }
            if (hooks.resetOfferwallReward)
            {
                hooks.resetOfferwallReward();
            }
            cb(RewardsMap{});
        });
}
