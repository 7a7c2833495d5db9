/*
 * Turns one inflicted area effect into a tally increment and a mission report. ReportEffectStat
 * looks the effect up in a fixed table, bumps the local sniper's count under that row's key, then
 * passes the status and the zombie's current ones to the missions. Without a sniper tally neither
 * happens.
 */
#include "data/StatHelper.h"

#include <string_view>
#include <utility>

namespace
{
struct EffectStatus
{
    AreaEffectType type;
    WnX::MissionThiefStatus status;
    std::string_view key;
};

// An effect type with no row here changes no tally and reaches no mission.
constexpr EffectStatus kCountedEffects[] = {
    {AreaEffectType::Freeze, WnX::MissionThiefStatus::Freeze, "frozen"},
    {AreaEffectType::BigHead, WnX::MissionThiefStatus::BigHead, "bigHead"},
    {AreaEffectType::Boogie, WnX::MissionThiefStatus::Boogie, "boogie"},
};
}  // namespace

void StatHelper::ReportEffectStat(const Engine::Component* gameController, AreaEffectType type,
                                  const Zombie& thief)
{
    (void)gameController;
    Sniper* sniper = Sniper::Source();
    std::map<std::string, int>* tally = sniper != nullptr ? sniper->StatusesAfflicted() : nullptr;
    if (tally == nullptr)
    {
        return;  // no local sniper
    }
    WnX::MissionThiefStatusInfo info;
    // Queried at call time, so an effect already applied to the zombie shows up among its own
    // existing statuses.
    info.existingStatuses = GetAllExistingStatuses(thief);
    for (const EffectStatus& e : kCountedEffects)
    {
        if (e.type == type)
        {
            // operator[] starts a missing key at 0, so the first freeze leaves "frozen" at 1.
            ++(*tally)[std::string(e.key)];
            info.inflictedType = e.status;
            if (Missions* missions = Missions::Source())
            {
                missions->TrackStatusAfflicted(info);
            }
            return;
        }
    }
}

std::vector<WnX::MissionThiefStatus> StatHelper::GetAllExistingStatuses(const Zombie& thief)
{
    using S = WnX::MissionThiefStatus;
    const std::pair<bool, S> checks[] = {
        {thief.isFrozen(), S::Freeze},    {thief.isTaunting(), S::Taunt},
        {thief.isBurned(), S::Disease},   {thief.isPoisoned(), S::Poison},
        {thief.isBoogieing(), S::Boogie}, {thief.isBigheaded(), S::BigHead},
        {thief.isMiniMe(), S::MiniMe},    {thief.isCaltropped(), S::Caltrops},
    };
    std::vector<S> out;
    for (const auto& [holds, status] : checks)
    {
        if (holds)
        {
            out.push_back(status);
        }
    }
    return out;
}
