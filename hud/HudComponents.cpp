/*
 * Ties the type names written in scene files to the component classes that are built for them, in
 * one call that also runs the registration functions of other interface parts.
 */
#include "hud/HudComponents.h"

#include "frontend/Widgets.h"
#include "hud/GadgetBtnSniper.h"
#include "hud/GameUI.h"
#include "hud/HUDOptions.h"
#include "hud/HealthBars.h"
#include "hud/HudLayout.h"
#include "hud/HUDRaceBar.h"
#include "hud/HUDRadar.h"
#include "hud/HUDRage.h"
#include "hud/HUDReticle.h"
#include "hud/HUDVanHealth.h"
#include "hud/InRunScreens.h"
#include "hud/MeshReticle.h"
#include "hud/ProgressMarks.h"
#include "hud/ProximityIndicator.h"
#include "hud/SniperHUD.h"
#include "hud/SniperHUDRPGReticle.h"
#include "platform/engine/ComponentTypes.h"

namespace FE
{
void RegisterHudComponentTypes()
{
    // Each string is what scene data spells out, so renaming a class must leave its string alone
    // unless the data changes with it. A new component needs its own line before a scene can name
    // it.
    Engine::ComponentTypes::Register<GameUI>("GameUI");
    Engine::ComponentTypes::Register<SniperHUD>("SniperHUD");
    Engine::ComponentTypes::Register<EndlessModeDisplay>("EndlessModeDisplay");
    Engine::ComponentTypes::Register<GadgetBtnSniper>("GadgetBtnSniper");
    Engine::ComponentTypes::Register<HUDReticle>("HUDReticle");
    Engine::ComponentTypes::Register<HUDRage>("HUDRage");
    Engine::ComponentTypes::Register<HUDVanHealth>("HUDVanHealth");
    // Two separate names, since the full row can reveal its stars one after another while the
    // small row applies every request at once.
    Engine::ComponentTypes::Register<UIProgressStars>("UIProgressStars");
    Engine::ComponentTypes::Register<UIProgressStarsMin>("UIProgressStarsMin");
    // The registered name leaves out the namespace, so it must not clash with a type of the same
    // short name elsewhere.
    Engine::ComponentTypes::Register<Ostrel::WNX::MeshReticle>("MeshReticle");
    Engine::ComponentTypes::Register<RangeIndicator>("RangeIndicator");
    Engine::ComponentTypes::Register<ReticleSwitcher>("ReticleSwitcher");
    Engine::ComponentTypes::Register<SniperHUDRPGReticle>("SniperHUDRPGReticle");
    Engine::ComponentTypes::Register<HUDOptions>("HUDOptions");
    Engine::ComponentTypes::Register<HUDRadar>("HUDRadar");
    Engine::ComponentTypes::Register<HUDRaceBar>("HUDRaceBar");
    Engine::ComponentTypes::Register<HUDRaceMarker>("HUDRaceMarker");
    Engine::ComponentTypes::Register<StageProgressPip>("StageProgressPip");
    Engine::ComponentTypes::Register<StageProgressVan>("StageProgressVan");
    Engine::ComponentTypes::Register<WaveMarker>("WaveMarker");
    // Adds GlobalHealthBar and HealthBar, which therefore have no lines of their own here.
    RegisterHealthBarTypes();
    // HudLayoutSwitcher looks for its layouts as components of this type, so a scene that uses the
    // switcher needs both names registered.
    Engine::ComponentTypes::Register<SniperHudLayoutReference>("SniperHudLayoutReference");
    Engine::ComponentTypes::Register<HudLayoutSwitcher>("HudLayoutSwitcher");
    Engine::ComponentTypes::Register<ApplyDeviceSafeArea>("ApplyDeviceSafeArea");
    Engine::ComponentTypes::Register<DisableIfControlScheme>("DisableIfControlScheme");
    Engine::ComponentTypes::Register<DisableIfRageModeDisabled>("DisableIfRageModeDisabled");
    Engine::ComponentTypes::Register<HideInMode>("HideInMode");
    Engine::ComponentTypes::Register<HideAndShow>("HideAndShow");
    Engine::ComponentTypes::Register<HUD3DRifle>("HUD3DRifle");
    Engine::ComponentTypes::Register<ProximityIndicator>("ProximityIndicator");
    Engine::ComponentTypes::Register<HUDRadarDot>("HUDRadarDot");
    Engine::ComponentTypes::Register<HUDRadarBarricade>("HUDRadarBarricade");
    Engine::ComponentTypes::Register<ToolsUIList>("ToolsUIList");
    Engine::ComponentTypes::Register<ToolPauseListEntry>("ToolPauseListEntry");
    RegisterInRunScreenTypes();
    RegisterInterfaceComponentTypes();
}
}  // namespace FE
