#pragma once
// The player profile as the game states reach it during a run: how often a chapter has been
// played, the wheel-of-fortune request and the "game end" command.

#include "game/RunFlowServices.h"

class RunMetaLink final : public GameFlow::RunMeta
{
public:
    int GetChapterTimesPlayed(const Constants::ChapterDef& chapter) const override;
    // Without a profile the request fails at once (-1), as a refused one would.
    void RequestWheelSegments(std::string hordeId, int waveIndex, WheelDone done) override;
    // Without a profile the command fails at once with no totals.
    void RequestGameEnd(int chapterId, bool completed, GameEndDone done) override;

    // Makes the one link the game states' source of the profile.
    static void Install();
};
