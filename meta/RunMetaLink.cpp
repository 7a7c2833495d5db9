/*
 * Connects the game states to the player profile during a run. Install() registers a single static
 * link; each call then looks up the profile afresh, so the link may be installed before a profile
 * exists.
 */
#include "meta/RunMetaLink.h"

#include <optional>
#include <utility>

#include "foundation/Debug.h"
#include "meta/PlayerProfile.h"

namespace
{
RunMetaLink& Link()
{
    static RunMetaLink link;
    return link;
}
}  // namespace

int RunMetaLink::GetChapterTimesPlayed(const Constants::ChapterDef& chapter) const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->GetChapterTimesPlayed(chapter) : 0;
}

void RunMetaLink::RequestWheelSegments(std::string hordeId, int waveIndex, WheelDone done)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        Kv4::Debug::LogWarning("No profile to ask for the wheel choices");
        // The callback runs before this returns, so callers must be ready for an immediate answer.
        done({}, -1);
        return;
    }
    // The wheel travels inside a std::any, which spares the game states its type; an empty one
    // means failure, and a receiver must cast to PlayerProfile::WheelDefinition.
    profile->RequestWheelSegments(
        hordeId, waveIndex,
        [done = std::move(done)](std::optional<PlayerProfile::WheelDefinition> wheel,
                                 std::int32_t selected)
        { done(wheel ? std::any(std::move(*wheel)) : std::any(), selected); });
}

void RunMetaLink::RequestGameEnd(int chapterId, bool completed, GameEndDone done)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        Kv4::Debug::LogWarning("No profile to send the game end to");
        done(false, 0, 0, 0, 0, 0);
        return;
    }
    profile->RequestGameEnd(chapterId, completed, std::move(done));
}

void RunMetaLink::Install()
{
    GameFlow::RunMeta::SetSource(&Link());
}
