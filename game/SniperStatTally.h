#pragma once
// The local sniper's participant record as the game data's status reports reach it: the
// statuses the sniper's area effects inflicted, counted by kind.

#include "data/StatHelper.h"

class SniperStatTally final : public StatHelper::Sniper
{
public:
    std::map<std::string, int>* StatusesAfflicted() override;

    // Makes the level's sniper the one source.
    static void Install();
};
