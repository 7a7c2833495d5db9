// The profile's read-only questions over the chapter records and the experience points:
// unlocks, stars, cooldowns, the first-time tutorial, and the player level.

#include <algorithm>
#include <string>

#include "data/ChapterDef.h"
#include "data/Levels.h"
#include "foundation/TimeHelper.h"
#include "meta/PlayerProfile.h"

using std::chrono::milliseconds;

namespace
{
// IsChapterUnlocked uses this to pick the chapters whose completion gates the next one. Inactive
// and tutorial chapters still pass the test, so an unfinished one of those blocks whatever follows
// it.
bool MainLine(const Constants::ChapterDef& c)
{
    return !c.debug && !c.specialMission;
}
}  // namespace

std::int32_t PlayerProfile::GetChapterTimesPlayed(const Constants::ChapterDef& chapter) const
{
    const ChapterInfo* info = GetChapter(chapter.id);
    return info != nullptr ? info->timesPlayed : 0;
}

Kv4::DateTime PlayerProfile::GetLastChapterPlayTime(const Constants::ChapterDef& chapter) const
{
    // A chapter with no record yields kMinMs instead of an empty value, so the cooldown arithmetic
    // needs no separate case for a chapter never played.
    const ChapterInfo* info = GetChapter(chapter.id);
    return info != nullptr ? info->lastPlayedTime
                           : Kv4::DateTime::FromUnixMs(Kv4::DateTime::kMinMs);
}

milliseconds PlayerProfile::GetChapterCoolDownTimeLeft(const Constants::ChapterDef& chapter) const
{
    if (chapter.cooldownSecs <= 0)
    {
        return milliseconds(0);
    }
    // The result goes negative once the cooldown has run out and is not clamped. With a cooldown
    // of 300 seconds and a play 120 seconds ago, this gives -120000 + 300000 = 180000 ms. The
    // widening to 64 bits comes before the multiplication, because more than 2147483 seconds would
    // overflow 32 bits in milliseconds.
    return (GetLastChapterPlayTime(chapter) - Kv4::TimeHelper::nowDT()) +
           milliseconds(std::int64_t{chapter.cooldownSecs} * 1000);
}

bool PlayerProfile::IsChapterCoolingDown(const Constants::ChapterDef& chapter) const
{
    return GetChapterCoolDownTimeLeft(chapter).count() > 0;
}

std::int32_t PlayerProfile::GetTotalStarsEarned() const
{
    std::int32_t stars = 0;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        // Special missions do count here, unlike in GetLastChapterUnlocked, so their stars help to
        // open main chapters too.
        if (!chapter->active || chapter->debug || chapter->IsTutorial())
        {
            continue;
        }
        if (const ChapterInfo* info = GetChapter(chapter->id))
        {
            stars += info->maxStars;
        }
    }
    return stars;
}

bool PlayerProfile::IsChapterUnlocked(std::int32_t chapterID) const
{
    if (unlockedAllChapters)
    {
        return true;
    }
    const std::int32_t stars = GetTotalStarsEarned();
    // Starts true so that the first chapter in the table depends on stars alone. After that it
    // holds whether the nearest main-line chapter before the current one is completed, which makes
    // the order of ChapterDefs part of the unlock rules.
    bool prev = true;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        if (chapter->id == chapterID)
        {
            if (chapter->specialMission)
            {
                // A negative unlockAfter means no prerequisite. Special missions ignore prev and
                // wait only for the named chapter and the stars.
                if (chapter->unlockAfter >= 0)
                {
                    const ChapterInfo* after = GetChapter(chapter->unlockAfter);
                    if (after == nullptr || !after->completed)
                    {
                        return false;
                    }
                }
                return stars >= chapter->starsForUnlock;
            }
            return stars >= chapter->starsForUnlock && prev;
        }
        // Runs after the id test, so a chapter is never gated by its own record. Special and debug
        // chapters leave prev as it was.
        if (MainLine(*chapter))
        {
            const ChapterInfo* info = GetChapter(chapter->id);
            prev = info != nullptr && info->completed;
        }
    }
    return false;
}

std::int32_t PlayerProfile::GetLastChapterUnlocked() const
{
    std::int32_t result = -1;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        if (chapter->debug || !chapter->active || chapter->specialMission || chapter->IsTutorial())
        {
            continue;
        }
        // Stops at the first locked chapter, so an unlocked one further down is not reported. The
        // result stays -1 when even the first eligible chapter is locked.
        if (!IsChapterUnlocked(chapter->id))
        {
            break;
        }
        result = chapter->id;
    }
    return result;
}

bool PlayerProfile::HasCompletedFTUE() const
{
    for (const auto& [name, info] : _chapters)
    {
        if (info.completed)
        {
            return true;
        }
    }
    // With nothing completed, the tutorial still counts as done when chapter 0 is absent or
    // inactive, since there is then nothing to play.
    const auto tutorial = Constants::GetChapterById(0);
    return !tutorial || !tutorial->active;
}

std::int32_t PlayerProfile::GetCurrentPlayerLevel() const
{
    // A level number the table leaves out is passed over, so a table that starts at level 1
    // still gives its first level to a new player.
    const std::int32_t maxLevel = Constants::GetMaxLevel();
    std::int32_t result = -1;
    for (std::int32_t level = 0; level <= maxLevel; ++level)
    {
        const Constants::LevelDefPtr def = Constants::GetLevelDefByLevel(level);
        if (!def)
        {
            continue;
        }
        // Stopping here relies on requirements that rise with the level. With 0, 100 and 250 for
        // levels 1 to 3, 120 points give level 2; points below the first requirement give -1.
        if (xp < def->xpRequired)
        {
            break;
        }
        result = level;
    }
    return result;
}

namespace
{
// The requirement of a level; the one of the nearest listed level above when it is missing.
std::int32_t XpRequired(std::int32_t level)
{
    for (std::int32_t l = level; l <= Constants::GetMaxLevel(); ++l)
    {
        if (const auto def = Constants::GetLevelDefByLevel(l))
        {
            return def->xpRequired;
        }
    }
    return 0;
}
}  // namespace

std::int32_t PlayerProfile::GetXpLeftForNextLevel() const
{
    const std::int32_t level = GetCurrentPlayerLevel();
    if (level >= Constants::GetMaxLevel())
    {
        return 0;
    }
    // With requirements of 100 and 250 for levels 2 and 3, a player at 120 points has 130 left.
    return std::max(0, XpRequired(level + 1) - xp);
}

std::int32_t PlayerProfile::GetXpRequiredForNextLevel() const
{
    const std::int32_t level = GetCurrentPlayerLevel();
    if (level >= Constants::GetMaxLevel())
    {
        return 0;
    }
    // This is the width of the whole step and ignores progress inside it: 250 - 100 = 150 for the
    // same player. Below the first level nothing is subtracted, so the step is measured from zero.
    return XpRequired(level + 1) - (level < 0 ? 0 : XpRequired(level));
}
