#pragma once
// The loot zombie's controller: it never taunts or hunts, it only runs on to another random
// waypoint whenever it comes within its drawn range of the current one.

#include "enemies/ThiefBot.h"

class LootBot final : public ThiefBot
{
public:
    // A random normal waypoint other than `currentCover`; with no other one it keeps going
    // where it was going.
    void StartTravel(GameFlow::CoverPoint* currentCover) override;

protected:
    Engine::Routine DoRunning() override;

private:
    void RunningStep();
    bool spewedNoWaypoint_ = false;
};
