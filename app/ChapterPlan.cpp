/*
 * Two overloads share the work: Next() turns the player's profile into a list sorted by id, and
 * Next(chapters) chooses from that list alone, without touching the profile. The result is a
 * chapter id, with reason_ telling a chapter played for stars from one played to be won, or no
 * value, with done_ or why_ telling the cause. Tries grow only through Played(), so the caller has
 * to report each run; otherwise a chapter that stays unwon is offered without end.
 */
#include "app/ChapterPlan.h"

#include <algorithm>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "meta/PlayerProfile.h"

std::optional<std::int32_t> ChapterPlan::Next()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        why_ = "the player's record is not loaded";
        return std::nullopt;
    }
    std::vector<Shown> shown;
    for (const auto& def : Constants::ChapterDefs)
    {
        if (!def || !def->active || def->id > through_)
        {
            continue;
        }
        const PlayerProfile::ChapterInfo* info = profile->GetChapter(def->id);
        shown.push_back({def->id, info != nullptr && info->completed,
                         profile->IsChapterUnlocked(def->id), info != nullptr ? info->maxStars : 0,
                         !def->debug && !def->IsTutorial()});
    }
    // The other overload takes the first unwon entry as the goal and the last entry as through_,
    // so both depend on ascending ids.
    std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.id < b.id; });
    return Next(shown);
}

std::optional<std::int32_t> ChapterPlan::Next(const std::vector<Shown>& chapters)
{
    // With through_ 5 and only chapters 1 to 4 active, the last id is 4 and the plan stops here
    // instead of reporting done after chapter 4.
    if (chapters.empty() || chapters.back().id != through_)
    {
        why_ = "there is no chapter " + std::to_string(through_);
        return std::nullopt;
    }
    const auto unwon = std::find_if(chapters.begin(), chapters.end(),
                                    [](const Shown& c) { return !c.won; });
    if (unwon == chapters.end())
    {
        done_ = true;
        return std::nullopt;
    }
    if (unwon->open)
    {
        if (Tryable(unwon->id))
        {
            reason_.clear();
            return unwon->id;
        }
        why_ = "chapter " + std::to_string(unwon->id) + " was lost " +
               std::to_string(tries(unwon->id)) + " times";
        return std::nullopt;
    }
    // Locked: more stars from an open chapter. One still to be won comes first, as it has to be
    // played anyway; then the one with the fewest stars, which has the most to give.
    const Shown* best = nullptr;
    for (const Shown& c : chapters)
    {
        if (!c.open || !c.starsCount || c.stars >= 3 || !Tryable(c.id))
        {
            continue;
        }
        // Unwon beats won whatever the stars; the strict comparison keeps the earlier chapter on a
        // tie. Won chapters 2, 3 and 4 with 2, 1 and 1 stars give chapter 3.
        if (best == nullptr || (!c.won && best->won) ||
            (c.won == best->won && c.stars < best->stars))
        {
            best = &c;
        }
    }
    if (best != nullptr)
    {
        reason_ = "chapter " + std::to_string(unwon->id) + " is locked";
        return best->id;
    }
    why_ = "chapter " + std::to_string(unwon->id) +
           " stays locked: no open chapter can win more stars in its tries";
    return std::nullopt;
}
