#pragma once
// The chapter run state of the game data as the level code's source of the chapter being
// played and of kill reports: no run while no run state exists.

#include "game/ChapterRun.h"

class GameDataChapterRun final : public ChapterRun
{
public:
    std::shared_ptr<const Constants::ChapterDef> currentChapter() const override;
    bool HasRunState() const override;
    std::shared_ptr<const Constants::ChapterDef> matchChapter() const override;
    std::shared_ptr<const Constants::ChapterDef> lastUnlockedChapter() const override;
    void ReportKillHeadshot(const Constants::ZombieDef& zombie) override;
    void ReportKillBodyshot(const Constants::ZombieDef& zombie) override;
    void ReportKillViaGadget(const Constants::ZombieDef& zombie) override;
    void AddEarnings(std::int32_t cash, std::int32_t xp) override;

    // Makes the run state the one source.
    static void Install();
};
