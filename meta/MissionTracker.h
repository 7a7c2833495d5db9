#pragma once
// The in-run trackers of the player's active missions: at each chapter run's set-up one
// tracker per active mission that can be followed on the device, chosen by the mission's
// statistic text; every mission-relevant event of play is handed to the trackers of its
// statistic, which keep their own running value and say when the mission is complete.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/Missions.h"
#include "data/StatHelper.h"
#include "services/ServerConnection.h"

namespace WnX
{
enum class MissionStat : std::int32_t
{
    None = 0,
    GadgetUsed = 1,
    ThiefDodge = 2,
    AmountHealed = 3,
    NarrowEscape = 4,
    DistanceRun = 5,
    TauntInCover = 6,
    TauntInOpen = 7,
    ShotFired = 8,
    ShotHitMidair = 9,
    ThiefShot = 10,
    ItemBroken = 11,
    ShotHitAtDistance = 12,
    HeadshotAtDistance = 13,
    ThiefKillAtDistance = 14,
    ThiefKillAtMinZoom = 15,
    Headshot = 16,
    DecoyDestroyed = 17,
    ThiefKill = 18,
    ThiefKillWithStatus = 19,
    ThiefCaught = 20,
    StatusAfflicted = 21,
    ThiefKillWithTurret = 22,
    RpgShotDown = 23,
};
std::string_view MissionStatName(MissionStat stat);

// One event's value: none, text, integer, float, status or status record.
using MissionValue = std::variant<std::monostate, std::string, std::int32_t, float,
                                  MissionThiefStatus, MissionThiefStatusInfo>;

class Mission
{
public:
    virtual ~Mission() = default;

    // A new tracker for the definition's statistic text, or null (logged) for an unknown one.
    static std::unique_ptr<Mission> Create(const Constants::MissionDef& missionData);
    static bool CanCompleteInGame(const Constants::MissionDef& missionData);
    static bool RequiresTracking(const Constants::MissionDef& missionData);

    virtual std::string ToString() const;
    virtual std::int32_t CurrentValue() const = 0;
    virtual bool TracksDetails() const { return false; }
    virtual std::int32_t GetCurrentValue(const std::map<std::string, std::int32_t>&) const
    {
        return CurrentValue();
    }
    virtual void Record(const MissionValue& value) = 0;
    virtual void Update() {}

    std::int32_t ID() const { return _missionData.MissionID; }
    bool Tracks(MissionStat stat) const { return stat == _trackedStat; }
    bool TrackStatsBetweenMissions() const;
    // `progressAtStart` is the mission's progress when the run began (for missions whose
    // statistic runs on between missions).
    bool Complete(std::int32_t progressAtStart) const;

protected:
    Mission(MissionStat stat, const Constants::MissionDef& def)
        : _trackedStat(stat), _missionData(def)
    {
    }
    void FailToRecord(const MissionValue& value) const;

    MissionStat _trackedStat;
    Constants::MissionDef _missionData;
};

class MissionTracker
{
public:
    MissionTracker() = delete;

    static void Track(MissionStat stat);
    static void TrackGadget(MissionStat stat, std::string gadgetID);
    static void TrackPlayer(MissionStat stat, std::int32_t playerID);
    static void TrackFloat(MissionStat stat, float value);
    static void TrackInt(MissionStat stat, std::int32_t value);
    static void TrackStat(MissionStat stat, MissionThiefStatus type);
    static void TrackStat(MissionStat stat, MissionThiefStatusInfo statusInfo);

    // Replaces the trackers with one per active mission of the profile that needs tracking;
    // an entry is empty for a mission whose statistic has no kind.
    static void InstantiateMissionTrackers();
    // The same for a given list of mission ids, with each mission's progress at the start.
    static void InstantiateMissionTrackers(const std::vector<std::int32_t>& missionIds,
                                           std::map<std::int32_t, std::int32_t> progress);

    static const std::vector<std::unique_ptr<Mission>>& ActiveMissions();
    // The first tracker of a mission, or null.
    static const Mission* Find(std::int32_t missionId);
    // A mission's progress as the server had it when the trackers were set up (0 when unknown).
    static std::int32_t ProgressAtStart(std::int32_t missionId);
    // Raised with a mission id when it becomes complete, and for every other event a tracker
    // of the mission received.
    static inline Kv4::ListenerList<std::int32_t> OnComplete;
    static inline Kv4::ListenerList<std::int32_t> OnProgress;

private:
    static void DoTrack(MissionStat stat, const MissionValue& value);
};

}  // namespace WnX
