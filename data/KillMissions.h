#pragma once
// What the zombies tell the run's missions about the player's shots and kills: a shot that
// lands, a head-shot kill (both with the zombie's participant id), every kill, a kill with a
// status on the zombie, and a turret kill. The missions are built above the game data and
// install their side; while none is installed nothing is told.

#include <cstdint>

#include "data/RunHooks.h"
#include "data/StatHelper.h"

class KillMissions : public Constants::RunSource<KillMissions>
{
public:
    virtual ~KillMissions() = default;
    virtual void ThiefShot(std::int32_t playerID) = 0;
    virtual void Headshot(std::int32_t playerID) = 0;
    virtual void ThiefCaught() = 0;
    virtual void ThiefKill() = 0;
    virtual void ThiefKillWithStatus(const WnX::MissionThiefStatusInfo& info) = 0;
    virtual void ThiefKillWithTurret() = 0;

protected:
    KillMissions() = default;
    KillMissions(const KillMissions&) = default;
    KillMissions& operator=(const KillMissions&) = default;
};
