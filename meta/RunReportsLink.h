#pragma once
// The mission trackers and analytics reports as the game states reach them during a run.

#include "game/RunFlowServices.h"

class RunReportsLink final : public GameFlow::RunReports
{
public:
    void InstantiateMissionTrackers() override;
    void ReportWaveStart(int chapterId, int waveIndex) override;
    void ReportWaveEnd(int chapterId, int waveIndex, bool win,
                       const GameDataManager::WaveData& wave) override;
    void ReportWaveContinue(GameStateManager::RestartMode mode) override;
    void ReportChapterEnd(int chapterId, int cash, int gold, int perkoins, int xp) override;
    void ReportGetCurrency(std::string currency, int amount, std::string source) override;

    // Makes the one link the game states' source of the reports, and the mission trackers
    // the place inflicted statuses, the player's shots, kills and broken breakables, and the
    // local participant's distances and gadget uses are counted.
    static void Install();
};
