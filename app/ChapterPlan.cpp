#include "app/ChapterPlan.h"

#include <algorithm>
#include <vector>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "meta/PlayerProfile.h"

namespace
{
struct Seen
{
    std::int32_t id = 0;
    bool won = false;
    bool open = false;
    int stars = 0;
};

// The chapters up to `through`, in the order of their ids, as the Play screen shows them.
std::vector<Seen> Chapters(std::int32_t through, const PlayerProfile& profile)
{
    std::vector<Seen> seen;
    for (const auto& def : Constants::ChapterDefs)
    {
        if (!def || !def->active || def->id > through)
        {
            continue;
        }
        const PlayerProfile::ChapterInfo* info = profile.GetChapter(def->id);
        seen.push_back({def->id, info != nullptr && info->completed,
                        profile.IsChapterUnlocked(def->id), info != nullptr ? info->maxStars : 0});
    }
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.id < b.id; });
    return seen;
}
}  // namespace

std::optional<std::int32_t> ChapterPlan::Next()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        why_ = "the player's record is not loaded";
        return std::nullopt;
    }
    const std::vector<Seen> chapters = Chapters(through_, *profile);
    if (chapters.empty() || chapters.back().id != through_)
    {
        why_ = "there is no chapter " + std::to_string(through_);
        return std::nullopt;
    }
    if (chapters.back().won)
    {
        done_ = true;
        return std::nullopt;
    }
    const auto tryable = [this](const Seen& c) { return tries_[c.id] < kMaxTries; };
    for (const Seen& c : chapters)
    {
        if (c.won)
        {
            continue;
        }
        if (c.open)
        {
            if (tryable(c))
            {
                return c.id;
            }
            why_ = "chapter " + std::to_string(c.id) + " was lost " +
                   std::to_string(tries_[c.id]) + " times";
            return std::nullopt;
        }
        // Locked: more stars from an open chapter (the first chapter's do not count).
        const Seen* best = nullptr;
        for (const Seen& other : chapters)
        {
            if (other.id != chapters.front().id && other.open && other.stars < 3 &&
                tryable(other) && (best == nullptr || other.stars < best->stars))
            {
                best = &other;
            }
        }
        if (best != nullptr)
        {
            return best->id;
        }
        why_ = "chapter " + std::to_string(c.id) +
               " stays locked: no open chapter can win more stars";
        return std::nullopt;
    }
    why_ = "chapter " + std::to_string(through_) + " cannot be reached";
    return std::nullopt;
}
