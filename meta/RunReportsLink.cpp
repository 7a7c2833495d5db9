/*
 * Passes what happens in a run on to the mission trackers and analytics. Small adapters implement
 * the interfaces that combat, status effects and the local participant call, and translate each
 * event into a mission statistic; RunReportsLink itself forwards wave, chapter and currency
 * reports. Install() registers all of these, and the objects hold no state of their own, so the
 * counting happens in MissionTracker.
 */
#include "meta/RunReportsLink.h"

#include <utility>

#include "data/KillMissions.h"
#include "data/StatHelper.h"
#include "game/GamePlayer.h"
#include "game/Shooter.h"
#include "meta/MetaAnalytics.h"
#include "meta/MissionTracker.h"

namespace
{
// The statuses area effects inflict, for the missions that count them.
class StatusMissions final : public StatHelper::Missions
{
public:
    void TrackStatusAfflicted(const WnX::MissionThiefStatusInfo& info) override
    {
        WnX::MissionTracker::TrackStat(WnX::MissionStat::StatusAfflicted, info);
    }
};

// The player's shots, kills and broken breakables, counted by the trackers of their statistic.
class PlayMissions final : public KillMissions
{
public:
    void ShotFired() override { WnX::MissionTracker::Track(WnX::MissionStat::ShotFired); }
    // The player's id goes along, as it does for headshots, whereas kills and catches are tracked
    // without one.
    void ThiefShot(std::int32_t playerID) override
    {
        WnX::MissionTracker::TrackPlayer(WnX::MissionStat::ThiefShot, playerID);
    }
    void Headshot(std::int32_t playerID) override
    {
        WnX::MissionTracker::TrackPlayer(WnX::MissionStat::Headshot, playerID);
    }
    void ThiefCaught() override { WnX::MissionTracker::Track(WnX::MissionStat::ThiefCaught); }
    void ThiefKill() override { WnX::MissionTracker::Track(WnX::MissionStat::ThiefKill); }
    void ThiefKillWithStatus(const WnX::MissionThiefStatusInfo& info) override
    {
        WnX::MissionTracker::TrackStat(WnX::MissionStat::ThiefKillWithStatus, info);
    }
    void ThiefKillWithTurret() override
    {
        WnX::MissionTracker::Track(WnX::MissionStat::ThiefKillWithTurret);
    }
    void ItemBroken() override { WnX::MissionTracker::Track(WnX::MissionStat::ItemBroken); }
};

// The local participant's distances, measured from its shooter, and its gadget uses.
class ParticipantMissions final : public ParticipantServices
{
public:
    // The shooter is looked up on each call and the position returned by value, so no pointer to
    // it is kept. Without a shooter for that id the result is empty, and the caller must then do
    // without a distance.
    std::optional<glm::vec3> ShootingPosition(int playerID) const override
    {
        if (const Shooter* shooter = Shooter::FindWithPlayerID(playerID))
        {
            return shooter->shootingPosition();
        }
        return std::nullopt;
    }
    void TrackFloat(ParticipantStat stat, float value) override
    {
        WnX::MissionTracker::TrackFloat(ToMissionStat(stat), value);
    }
    void TrackGadget(ParticipantStat stat, std::string_view gadgetID) override
    {
        WnX::MissionTracker::TrackGadget(ToMissionStat(stat), std::string(gadgetID));
    }

private:
    // Keeps the participant code free of the mission enumeration. A new ParticipantStat needs a
    // case here, or its events are tracked as None.
    static WnX::MissionStat ToMissionStat(ParticipantStat stat)
    {
        switch (stat)
        {
            case ParticipantStat::GadgetUsed:
                return WnX::MissionStat::GadgetUsed;
            case ParticipantStat::ShotHitAtDistance:
                return WnX::MissionStat::ShotHitAtDistance;
            case ParticipantStat::ThiefKillAtDistance:
                return WnX::MissionStat::ThiefKillAtDistance;
            case ParticipantStat::HeadshotAtDistance:
                return WnX::MissionStat::HeadshotAtDistance;
        }
        // Placed after the switch instead of in a default case, so compilers that check enum
        // switches can still warn about a missing enumerator.
        return WnX::MissionStat::None;
    }
};
}  // namespace

void RunReportsLink::Install()
{
    // The sources are registered by address, so each object is static and stays valid after this
    // returns. A second call registers the same objects again.
    static RunReportsLink link;
    GameFlow::RunReports::SetSource(&link);
    static StatusMissions statuses;
    StatHelper::Missions::SetSource(&statuses);
    static PlayMissions play;
    KillMissions::SetSource(&play);
    static ParticipantMissions participants;
    ParticipantServices::SetSource(&participants);
}

void RunReportsLink::InstantiateMissionTrackers()
{
    WnX::MissionTracker::InstantiateMissionTrackers();
}

void RunReportsLink::ReportWaveStart(int chapterId, int waveIndex)
{
    MetaAnalytics::ReportWaveStart(chapterId, waveIndex);
}

void RunReportsLink::ReportWaveEnd(int chapterId, int waveIndex, bool win,
                                   const GameDataManager::WaveData& wave)
{
    // Analytics takes the outcome as a number: 1 for a win, 0 for a loss.
    MetaAnalytics::ReportWaveEnd(chapterId, waveIndex, win ? 1 : 0, wave);
}

void RunReportsLink::ReportWaveContinue(GameStateManager::RestartMode mode)
{
    MetaAnalytics::ReportWaveContinue(mode);
}

void RunReportsLink::ReportChapterEnd(int chapterId, int cash, int gold, int perkoins, int xp)
{
    MetaAnalytics::ReportChapterEnd(chapterId, cash, gold, perkoins, xp);
}

void RunReportsLink::ReportGetCurrency(std::string currency, int amount, std::string source)
{
    // Both strings are by-value parameters owned by this call, so they can be moved on without a
    // copy.
    MetaAnalytics::ReportGetCurrency(std::move(currency), amount, std::move(source));
}
