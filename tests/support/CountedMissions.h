#pragma once
// The shots fired and breakables broken the run's missions hear of, installed for the life of
// the counter.

#include <cstdint>

#include "data/KillMissions.h"

namespace TestSupport
{
class CountedMissions final : public KillMissions
{
public:
    CountedMissions() { SetSource(this); }
    ~CountedMissions() override { SetSource(nullptr); }
    CountedMissions(const CountedMissions&) = delete;
    CountedMissions& operator=(const CountedMissions&) = delete;

    void ShotFired() override { ++shotsFired; }
    void ThiefShot(std::int32_t) override {}
    void Headshot(std::int32_t) override {}
    void ThiefCaught() override {}
    void ThiefKill() override {}
    void ThiefKillWithStatus(const WnX::MissionThiefStatusInfo&) override {}
    void ThiefKillWithTurret() override {}
    void ItemBroken() override { ++itemsBroken; }

    int shotsFired = 0;
    int itemsBroken = 0;
};
}  // namespace TestSupport
