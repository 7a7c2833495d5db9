// The player's missions as the server keeps them: the active slots, the completed ones not yet
// seen, each mission's statistic, the points, the ranks reached and the title shown, with the
// three mission commands. The run's trackers add what the current run counted.

#include <algorithm>

#include "data/Missions.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "meta/MissionTracker.h"
#include "meta/PlayerProfile.h"

namespace
{
// Answers questions about the mission state held in the profile and sends the commands that change
// it. Slot lists hold mission ids with 0 for an empty slot, which is why counting skips zeros. A
// command turns its slot into an id, sends that id, and reports success when the reply's code is
// "OK"; the handlers do not edit the lists themselves. Progress combines the server's statistic
// with the tracker of the current run, and ReloadRankData rebuilds the rank lookup that the title
// and rank selection rely on.
std::int32_t NonZero(const std::vector<std::int32_t>& ids)
{
    return static_cast<std::int32_t>(
        std::count_if(ids.begin(), ids.end(), [](std::int32_t id) { return id != 0; }));
}

// The id at a slot counted from 1; nothing outside the list.
std::optional<std::int32_t> AtSlot(const std::vector<std::int32_t>& ids, std::int32_t slot)
{
    // The test for slots below 1 comes first, since a negative number cast to size_t would turn
    // huge. With three ids, slot 3 reads index 2, while 0 and 4 are refused.
    if (slot < 1 || static_cast<std::size_t>(slot) > ids.size())
    {
        Kv4::Debug::LogErrorf("[MISSIONS] slot {0} is outside the {1} slots", slot, ids.size());
        return std::nullopt;
    }
    return ids[static_cast<std::size_t>(slot - 1)];
}

// Lets the commands refuse a request at once; an empty callback is allowed.
void Fail(const PlayerProfile::SuccessCallback& cb)
{
    if (cb)
    {
        cb(false);
    }
}
}  // namespace

std::int32_t PlayerProfile::ActiveMissionsCount() const
{
    return NonZero(activeMissions);
}

std::int32_t PlayerProfile::UnseenMissionsCount() const
{
    return NonZero(unseenMissions);
}

// An unknown id is logged and gives a default MissionStat, so the progress methods can calculate
// without a check of their own.
PlayerProfile::MissionStat PlayerProfile::GetMissionStat(std::int32_t id) const
{
    const auto it = missionStats.find(id);
    if (it == missionStats.end())
    {
        Kv4::Debug::LogError("[MISSIONS] Failed to get mission stat for ID " + std::to_string(id));
        return {};
    }
    return it->second;
}

// Progress by the server's numbers alone, without the run's tracker: an initialValue of 5 and a
// currentValue of 12 give 7.
std::int32_t PlayerProfile::GetMissionProgressAtMatchStart(std::int32_t id) const
{
    const MissionStat stat = GetMissionStat(id);
    return stat.currentValue - stat.initialValue;
}

// Picks one of four sources: the server's difference without a tracker, the tracker's value worked
// out from the stored details, the run's count plus the starting progress, or the run's count
// alone. With 4 at the start and 3 counted in the run, the third gives 7.
std::int32_t PlayerProfile::GetMissionProgress(std::int32_t id) const
{
    const MissionStat stat = GetMissionStat(id);
    const std::int32_t server = stat.currentValue - stat.initialValue;
    const WnX::Mission* tracker = WnX::MissionTracker::Find(id);
    if (tracker == nullptr)
    {
        return server;
    }
    if (tracker->TracksDetails())
    {
        return tracker->GetCurrentValue(stat.currentDetails);
    }
    // The run's count is added to the progress the run started from: once the run has ended
    // the server's progress already holds it.
    return tracker->TrackStatsBetweenMissions()
               ? tracker->CurrentValue() + WnX::MissionTracker::ProgressAtStart(id)
               : tracker->CurrentValue();
}

// A slot outside the list calls back with false before anything is sent. The id is captured by
// value, so later changes to activeMissions do not alter the request.
void PlayerProfile::SkipMission(std::int32_t slot, SuccessCallback cb)
{
    const std::optional<std::int32_t> id = AtSlot(activeMissions, slot);
    if (!id)
    {
        return Fail(cb);
    }
    Send(
        "skip mission", [id = *id](Kv4::Json& json) { json.Name("id").Value(id); },
        [this, cb = std::move(cb)](const std::string& error, const ResultMap& recv, const auto&)
        {
            // A reply without a code gives "" and so counts as failure. Passing false keeps the
            // error event from being raised; the callback is the one report.
            const bool ok = error.empty() && GetErrorCode(recv, false) == "OK";
            if (cb)
            {
                cb(ok);
            }
        });
}

// Works like SkipMission, but the slot counts through unseenMissions, so a slot number from the
// active list must not be passed here.
void PlayerProfile::MarkAsSeen(std::int32_t slot, SuccessCallback cb)
{
    const std::optional<std::int32_t> id = AtSlot(unseenMissions, slot);
    if (!id)
    {
        return Fail(cb);
    }
    Send(
        "mark as seen mission", [id = *id](Kv4::Json& json) { json.Name("id").Value(id); },
        [this, cb = std::move(cb)](const std::string& error, const ResultMap& recv, const auto&)
        {
            const bool ok = error.empty() && GetErrorCode(recv, false) == "OK";
            if (cb)
            {
                cb(ok);
            }
        });
}

// Rank 0 stands for no title, as in GetSelectedTitle, and skips the lookup. Other ranks must be in
// availableRanksHash, which ReloadRankData fills with the ranks reached.
void PlayerProfile::SetSelectedRank(std::int32_t rank, SuccessCallback cb)
{
    if (rank != 0 && availableRanksHash.find(rank) == availableRanksHash.end())
    {
        return Fail(cb);
    }
    Send(
        "set selected rank", [rank](Kv4::Json& json) { json.Name("rank").Value(rank); },
        [this, cb = std::move(cb)](const std::string&, const ResultMap& recv, const auto&)
        {
            const bool ok = GetErrorCode(recv, false) == "OK";
            if (cb)
            {
                cb(ok);
            }
        });
}

std::string PlayerProfile::GetSelectedTitle() const
{
    if (selectedRank == 0)
    {
        return {};
    }
    const auto it = availableRanksHash.find(selectedRank);
    // The pointer is tested as well as the entry, so an unknown or null rank gives an empty title.
    return it != availableRanksHash.end() && it->second ? it->second->titleReward : std::string();
}

// prevUnseen must hold the joined ids from before the change; it is compared here, not updated. A
// mission leaving the list raises the event just as a new one does.
void PlayerProfile::OnMissionsChanged()
{
    if (prevUnseen != JoinIds(unseenMissions))
    {
        OnMissionComplete.Raise();
    }
}

// Both arguments are ignored: the reload reads MissionRank, which must already hold the new rank.
void PlayerProfile::OnMissionRankChanged(std::int32_t, std::int32_t)
{
    ReloadRankData();
}

// Walks the rank table from its start up to MissionRank, so the table's order decides which ranks
// count as reached. With requiredPoints of 10, 20 and 30 and the second rank reached, the base is
// 10 + 20 = 30 and the third is the candidate for NextRank.
void PlayerProfile::ReloadRankData()
{
    availableRanks.clear();
    availableRanksHash.clear();
    CurrentRankBasePoints = 0;
    const auto& ranks = Constants::missionRankDefs;
    // With no rank reached, the lists stay empty, the base stays 0 and the first rank is the next
    // goal.
    if (MissionRank == 0)
    {
        if (!ranks.empty())
        {
            NextRank = ranks.front();
        }
        return;
    }
    for (std::size_t i = 0; i < ranks.size(); ++i)
    {
        const Constants::MissionRankDefPtr& rank = ranks[i];
        availableRanks.push_back(rank);
        availableRanksHash[rank->id] = rank;
        CurrentRankBasePoints += rank->requiredPoints;
        if (rank->id != MissionRank)
        {
            continue;
        }
        const Constants::MissionRankDefPtr next = i + 1 < ranks.size() ? ranks[i + 1] : nullptr;
        // Depends on activeMissions, so that list must be up to date before the reload. No next
        // rank is offered after the last one or when the active slots are empty.
        if (!next || ActiveMissionsCount() == 0)
        {
            NextRank = nullptr;
        }
        else if (next->active)
        {
            NextRank = next;
        }
        return;
    }
}
