#include "hud/HudComponents.h"

#include "hud/GameUI.h"
#include "hud/InRunScreens.h"
#include "hud/SniperHUD.h"
#include "platform/engine/ComponentTypes.h"

namespace FE
{
void RegisterHudComponentTypes()
{
    Engine::ComponentTypes::Register<GameUI>("GameUI");
    Engine::ComponentTypes::Register<SniperHUD>("SniperHUD");
    Engine::ComponentTypes::Register<EndlessModeDisplay>("EndlessModeDisplay");
    RegisterInRunScreenTypes();
}
}  // namespace FE
