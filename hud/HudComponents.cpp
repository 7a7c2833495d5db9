#include "hud/HudComponents.h"

#include "frontend/Widgets.h"
#include "hud/GadgetBtnSniper.h"
#include "hud/GameUI.h"
#include "hud/HUDRage.h"
#include "hud/HUDReticle.h"
#include "hud/HUDVanHealth.h"
#include "hud/InRunScreens.h"
#include "hud/SniperHUD.h"
#include "hud/SniperHUDRPGReticle.h"
#include "platform/engine/ComponentTypes.h"

namespace FE
{
void RegisterHudComponentTypes()
{
    Engine::ComponentTypes::Register<GameUI>("GameUI");
    Engine::ComponentTypes::Register<SniperHUD>("SniperHUD");
    Engine::ComponentTypes::Register<EndlessModeDisplay>("EndlessModeDisplay");
    Engine::ComponentTypes::Register<GadgetBtnSniper>("GadgetBtnSniper");
    Engine::ComponentTypes::Register<HUDReticle>("HUDReticle");
    Engine::ComponentTypes::Register<HUDRage>("HUDRage");
    Engine::ComponentTypes::Register<HUDVanHealth>("HUDVanHealth");
    Engine::ComponentTypes::Register<UIProgressStars>("UIProgressStars");
    Engine::ComponentTypes::Register<SniperHUDRPGReticle>("SniperHUDRPGReticle");
    RegisterInRunScreenTypes();
    RegisterInterfaceComponentTypes();
}
}  // namespace FE
