#pragma once
// The run's mission trackers as gameplay reports to them: one event of a statistic, with no
// item, with a participant's id, or with a zombie status record. The missions are built above
// the game data and install themselves; while none is installed the events go nowhere.

#include <cstdint>
#include <string>

#include "data/RunHooks.h"
#include "data/StatHelper.h"

namespace WnX
{
// The statistic an event belongs to.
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

class MissionTracker : public Constants::RunSource<MissionTracker>
{
public:
    virtual ~MissionTracker() = default;
    virtual void Track(MissionStat stat) = 0;
    virtual void TrackPlayer(MissionStat stat, const std::string& playerID) = 0;
    virtual void TrackStat(MissionStat stat, const MissionThiefStatusInfo& info) = 0;

protected:
    MissionTracker() = default;
    MissionTracker(const MissionTracker&) = default;
    MissionTracker& operator=(const MissionTracker&) = default;
};
}  // namespace WnX
