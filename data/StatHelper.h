#pragma once
// Reports the area-effect statuses inflicted on zombies to the local sniper's participant
// statistics and to mission tracking. The zombie, the sniper and the mission trackers are
// built above the game data: the zombie answers its status queries through `StatHelper::Zombie`,
// and the sniper's side and the missions' side install where the reports go.

#include <map>
#include <string>
#include <vector>

#include "data/AreaEffectDef.h"
#include "data/RunHooks.h"

namespace Engine
{
class Component;
}

namespace WnX
{
// The zombie statuses that missions count.
enum class MissionThiefStatus : int
{
    Freeze = 0,
    Poison = 1,
    Disease = 2,
    Caltrops = 3,
    Boogie = 4,
    BigHead = 5,
    Taunt = 6,
    MiniMe = 7,
    Explosion = 8,
};

// One inflicted status and the statuses the zombie already showed.
struct MissionThiefStatusInfo
{
    MissionThiefStatus inflictedType = MissionThiefStatus::Freeze;
    std::vector<MissionThiefStatus> existingStatuses;
};
}  // namespace WnX

class StatHelper
{
public:
    StatHelper() = delete;

    // The state queries of a zombie character.
    class Zombie
    {
    public:
        virtual ~Zombie() = default;
        virtual bool isFrozen() const = 0;
        virtual bool isTaunting() const = 0;
        virtual bool isBurned() const = 0;
        virtual bool isPoisoned() const = 0;
        virtual bool isBoogieing() const = 0;
        virtual bool isBigheaded() const = 0;
        virtual bool isMiniMe() const = 0;
        virtual bool isCaltropped() const = 0;

    protected:
        Zombie() = default;
        Zombie(const Zombie&) = default;
        Zombie& operator=(const Zombie&) = default;
    };

    // The local sniper's participant record while a level runs; installed by the level side.
    class Sniper : public Constants::RunSource<Sniper>
    {
    public:
        virtual ~Sniper() = default;
        // The sniper's tally of inflicted statuses; null while there is no local sniper.
        virtual std::map<std::string, int>* StatusesAfflicted() = 0;

    protected:
        Sniper() = default;
        Sniper(const Sniper&) = default;
        Sniper& operator=(const Sniper&) = default;
    };

    // The mission trackers; installed by the missions side.
    class Missions : public Constants::RunSource<Missions>
    {
    public:
        virtual ~Missions() = default;
        // The mission statistic StatusAfflicted with that status record.
        virtual void TrackStatusAfflicted(const WnX::MissionThiefStatusInfo& info) = 0;

    protected:
        Missions() = default;
        Missions(const Missions&) = default;
        Missions& operator=(const Missions&) = default;
    };

    // An area effect of `type` took hold of `thief`; `gameController` is not used.
    static void ReportEffectStat(const Engine::Component* gameController, AreaEffectType type,
                                 const Zombie& thief);
    // The statuses that hold: Freeze, Taunt, Disease, Poison, Boogie, BigHead, MiniMe,
    // Caltrops, in that order.
    static std::vector<WnX::MissionThiefStatus> GetAllExistingStatuses(const Zombie& thief);
};
