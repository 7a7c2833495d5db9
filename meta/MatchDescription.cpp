/*
 * Answers for the match about to load, with fallbacks while no map is selected, and fills the
 * local persona from the player's profile.
 */
#include "meta/MatchDescription.h"

#include "foundation/Debug.h"
#include "meta/PlayerProfile.h"

float MatchDescription::GetGameDuration() const
{
    return selectedMap ? selectedMap->GameDuration : kDefaultGameDuration;
}

std::string Matchmaking::matchScene()
{
    // The description is tested before its map, since either pointer can be null.
    if (!matchDescription || !matchDescription->selectedMap)
    {
        Kv4::Debug::LogError("Matchmaking: no map selected for the match");
        return {};
    }
    return matchDescription->selectedMap->SceneFile;
}

void FillLocalPersona(MatchPersona& p)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        p.publicID = profile->publicID();
        // An unset nick becomes an empty name.
        p.name = profile->nick.value_or("");
        p.xp = profile->xp;
        p.gearID = profile->rifleID;
        p.gearLevel = profile->rifleLevel;
    }
}
