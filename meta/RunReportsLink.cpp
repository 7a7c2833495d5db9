#include "meta/RunReportsLink.h"

#include <utility>

#include "data/StatHelper.h"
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
}  // namespace

void RunReportsLink::Install()
{
    static RunReportsLink link;
    GameFlow::RunReports::SetSource(&link);
    static StatusMissions statuses;
    StatHelper::Missions::SetSource(&statuses);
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
    MetaAnalytics::ReportGetCurrency(std::move(currency), amount, std::move(source));
}
