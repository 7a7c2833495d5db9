/*
 * Answers the level code's questions about the chapter and passes kills and earnings on to the
 * game data manager. Most calls first check that the manager exists, so without it queries return
 * null or false and reports are dropped. Install must run before the level code can reach this
 * object through the base class.
 */
#include "game/GameDataChapterRun.h"

#include "data/GameDataManager.h"

std::shared_ptr<const Constants::ChapterDef> GameDataChapterRun::currentChapter() const
{
    return GameDataManager::HasInstance() ? GameDataManager::instance()->chapterData().def
                                          : nullptr;
}

bool GameDataChapterRun::HasRunState() const
{
    return GameDataManager::HasInstance();
}

std::shared_ptr<const Constants::ChapterDef> GameDataChapterRun::matchChapter() const
{
    return GameDataManager::GetCurrentChapterDef();
}

std::shared_ptr<const Constants::ChapterDef> GameDataChapterRun::lastUnlockedChapter() const
{
    return GameDataManager::HasInstance()
               ? Constants::GetChapterById(GameDataManager::instance()->lastUnlockedChapter)
               : nullptr;
}

void GameDataChapterRun::ReportKillHeadshot(const Constants::ZombieDef& zombie)
{
    if (GameDataManager::HasInstance())
    {
        GameDataManager::instance()->ReportKillHeadshot(zombie);
    }
}

void GameDataChapterRun::ReportKillBodyshot(const Constants::ZombieDef& zombie)
{
    if (GameDataManager::HasInstance())
    {
        GameDataManager::instance()->ReportKillBodyshot(zombie);
    }
}

void GameDataChapterRun::ReportKillViaGadget(const Constants::ZombieDef& zombie)
{
    if (GameDataManager::HasInstance())
    {
        GameDataManager::instance()->ReportKillViaGadget(zombie);
    }
}

void GameDataChapterRun::AddEarnings(std::int32_t cash, std::int32_t xp)
{
    if (GameDataManager::HasInstance())
    {
        // Taken by reference so that the sums land in the manager's own run data.
        GameDataManager::ChapterData& run = GameDataManager::instance()->chapterData();
        run.earnedCash += cash;
        run.earnedXP += xp;
    }
}

void GameDataChapterRun::Install()
{
    // The static object outlives the pointer handed to SetSource, and a repeated call installs the
    // same one again.
    static GameDataChapterRun run;
    SetSource(&run);
}
