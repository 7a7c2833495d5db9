#include "hud/HudComponents.h"

#include "hud/GameUI.h"
#include "platform/engine/ComponentTypes.h"

namespace FE
{
void RegisterHudComponentTypes()
{
    Engine::ComponentTypes::Register<GameUI>("GameUI");
}
}  // namespace FE
