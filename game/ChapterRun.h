#pragma once
// What the level code needs of the chapter run being played: which chapter it is and where
// kills are counted. The game data's run state is the source (GameDataChapterRun); without a
// source there is no run.

#include <cstdint>
#include <memory>

#include "data/ChapterDef.h"

namespace Constants
{
class ZombieDef;
}

class ChapterRun
{
public:
    virtual ~ChapterRun() = default;
    // The chapter being played, or null outside a run.
    virtual std::shared_ptr<const Constants::ChapterDef> currentChapter() const = 0;
    // Whether the run state exists; the source outlives it.
    virtual bool HasRunState() const = 0;
    // The chapter of the current match, whatever the run record says.
    virtual std::shared_ptr<const Constants::ChapterDef> matchChapter() const = 0;
    // The chapter the player had last unlocked when the run began, or null.
    virtual std::shared_ptr<const Constants::ChapterDef> lastUnlockedChapter() const = 0;
    virtual void ReportKillHeadshot(const Constants::ZombieDef& zombie) = 0;
    virtual void ReportKillBodyshot(const Constants::ZombieDef& zombie) = 0;
    virtual void ReportKillViaGadget(const Constants::ZombieDef& zombie) = 0;
    // Adds to the run's earned cash and experience.
    virtual void AddEarnings(std::int32_t cash, std::int32_t xp) = 0;

    // The run state, or null while none exists.
    static ChapterRun* Source() { return source_; }
    // Installs the source; a later call replaces it, null removes it.
    static void SetSource(ChapterRun* source) { source_ = source; }
    // The chapter being played, or null without a run.
    static std::shared_ptr<const Constants::ChapterDef> CurrentChapter()
    {
        return source_ != nullptr ? source_->currentChapter() : nullptr;
    }
    // The last unlocked chapter of the run, or null without a run.
    static std::shared_ptr<const Constants::ChapterDef> LastUnlockedChapter()
    {
        return source_ != nullptr ? source_->lastUnlockedChapter() : nullptr;
    }

protected:
    ChapterRun() = default;
    ChapterRun(const ChapterRun&) = default;
    ChapterRun& operator=(const ChapterRun&) = default;

private:
    static inline ChapterRun* source_ = nullptr;
};
