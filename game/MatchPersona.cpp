/*
 * Builds the local player's persona through the installed localPlayer hook and formats personas as
 * text for object names and output.
 */
#include "game/MatchPersona.h"

#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"

MatchPersona MatchPersona::GetLocalPersona(GameRole role)
{
    MatchPersona p;
    if (localPlayer != nullptr)
    {
        localPlayer(p);
    }
    // Assigned after the hook, so these values replace whatever it wrote to the same fields.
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
