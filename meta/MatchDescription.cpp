#include "meta/MatchDescription.h"

#include "foundation/Debug.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"

float MatchDescription::GetGameDuration() const
{
    return selectedMap ? selectedMap->GameDuration : kDefaultGameDuration;
}

std::string Matchmaking::matchScene()
{
    if (!matchDescription || !matchDescription->selectedMap)
    {
        Kv4::Debug::LogError("Matchmaking: no map selected for the match");
        return {};
    }
    return matchDescription->selectedMap->SceneFile;
}

MatchPersona MatchPersona::GetLocalPersona(GameRole role)
{
    MatchPersona p;
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        p.publicID = profile->publicID();
        p.name = profile->nick.value_or("");
        p.xp = profile->xp;
        p.gearID = profile->rifleID;
        p.gearLevel = profile->rifleLevel;
    }
    p.role = role;
    p.level = 1;
    p.maxAdrenaline = DEFAULT_ADRENALINE_MAX;
    p.index = -1;
    p.roomIdx = -1;
    p.roomID = -1;
    return p;
}

void MatchPersona::SetDevName(Engine::GameObject& object) const
{
    object.SetName(Engine::Format("{0}[{1}]", object.name(), name));
}

std::string MatchPersona::ToString() const
{
    return Engine::Format("[{0}:{1} [{2}]]", publicID, cookie, name);
}
