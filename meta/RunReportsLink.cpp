#include "meta/RunReportsLink.h"

#include <utility>

#include "meta/MetaAnalytics.h"
#include "meta/MissionTracker.h"

void RunReportsLink::Install()
{
    static RunReportsLink link;
    GameFlow::RunReports::SetSource(&link);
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
