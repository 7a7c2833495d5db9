#include "meta/HudStarsLink.h"

#include "meta/PlayerProfile.h"

int HudStarsLink::GetCurrentStarsForVanHp(bool completed) const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->GetCurrentStarsForVanHp(completed) : 0;
}

void HudStarsLink::Install()
{
    static HudStarsLink link;
    FE::HudStars::SetSource(&link);
}
