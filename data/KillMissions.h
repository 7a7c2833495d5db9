#pragma once
// What play tells the run's missions about the player's shots and kills: every shot fired, a
// shot that lands on a zombie, a head-shot kill (both with the zombie's participant id), every
// kill, a kill with a status on the zombie, a turret kill, and a broken breakable. The missions
// are built above the game data and install their side; while none is installed nothing is
// told.

#include <cstdint>

#include "data/RunHooks.h"
#include "data/StatHelper.h"

class KillMissions : public Constants::RunSource<KillMissions>
{
public:
    virtual ~KillMissions() = default;
    virtual void ShotFired() = 0;
    virtual void ThiefShot(std::int32_t playerID) = 0;
    virtual void Headshot(std::int32_t playerID) = 0;
    virtual void ThiefCaught() = 0;
    virtual void ThiefKill() = 0;
    virtual void ThiefKillWithStatus(const WnX::MissionThiefStatusInfo& info) = 0;
    virtual void ThiefKillWithTurret() = 0;
    virtual void ItemBroken() = 0;

protected:
    KillMissions() = default;
    KillMissions(const KillMissions&) = default;
    KillMissions& operator=(const KillMissions&) = default;
};
