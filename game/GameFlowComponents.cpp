/*
 * Fills the engine's table of component names, so that a name read from data can be turned into a
 * C++ type. It then connects the pieces that need more than a name: the sniper's template, the
 * game assets, the rifle series and the route for sniper signals. The platform modules add their
 * own types last. It has to run before anything that looks up these names.
 */
#include "game/GameFlowComponents.h"

#include "foundation/SignalGrid.h"
#include "game/AndroidBoot.h"
#include "game/AreaTrigger.h"
#include "game/Effector.h"
#include "game/Follow.h"
#include "game/GameAssets.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameSceneLoader.h"
#include "game/LevelMarkers.h"
#include "game/LevelUtilities.h"
#include "game/LoadSplash.h"
#include "game/NavigationShortcut.h"
#include "game/PrefabSpawner.h"
#include "game/RifleInfoPopup.h"
#include "game/RifleSeries.h"
#include "game/Shooter.h"
#include "game/SniperOnOff.h"
#include "game/SniperPlayer.h"
#include "game/SplashScreen.h"
#include "game/VirtualJoystick.h"
#include "platform/anim/Animator.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/nav/Nav.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/ComponentNames.h"
#include "services/DownloadHelper.h"

namespace GameFlow
{
void RegisterComponentTypes()
{
    using Engine::ComponentTypes;
    // The string is the key, and it leaves out the C++ namespace: FE::AndroidBoot is found as
    // AndroidBoot. Renaming a class is harmless as long as its string stays, but changing the
    // string breaks the data that uses it. Types from different namespaces share this one set of
    // names, so their strings must differ.
    ComponentTypes::Register<FE::AndroidBoot>("AndroidBoot");
    ComponentTypes::Register<Kv4::DownloadHelper>("DownloadHelper");
    ComponentTypes::Register<FE::LoadSplash>("LoadSplash");
    ComponentTypes::Register<GameCamera>("GameCamera");
    ComponentTypes::Register<ExitRoundCam>("ExitRoundCam");
    ComponentTypes::Register<Follow>("Follow");
    ComponentTypes::Register<SniperOnOff>("SniperOnOff");
    ComponentTypes::Register<OffOn>("OffOn");
    ComponentTypes::Register<Enabler>("Enabler");
    ComponentTypes::Register<NavigationShortcut>("NavigationShortcut");
    ComponentTypes::Register<PacedEvents>("PacedEvents");
    ComponentTypes::Register<Recyclable>("Recyclable");
    ComponentTypes::Register<Marker>("Marker");
    ComponentTypes::Register<WorldCamera>("WorldCamera");
    ComponentTypes::Register<Visibility>("Visibility");
    ComponentTypes::Register<SpawnArea>("SpawnArea");
    ComponentTypes::Register<CoverPoint>("CoverPoint");
    ComponentTypes::Register<SplashScreen>("SplashScreen");
    ComponentTypes::Register<VirtualJoystick>("VirtualJoystick");
    ComponentTypes::Register<PrefabSpawner>("PrefabSpawner");
    ComponentTypes::Register<Effector>("Effector");
    ComponentTypes::Register<Collidable>("Collidable");
    ComponentTypes::Register<AreaTrigger>("AreaTrigger");
    ComponentTypes::Register<GameController>("GameController");
    ComponentTypes::Register<SniperPlayer>("SniperPlayer");
    ComponentTypes::Register<SniperPlayerData>("SniperPlayerData");
    // This adds to the name registered above and does not replace it: the name serves component
    // lookup, the template serves creating a sniper from code.
    SniperPlayer::RegisterTemplate();
    GameAssets::RegisterResource();
    ComponentTypes::Register<RifleInfoPopup>("RifleInfoPopup");
    // The rifles are read at the sniper's step of the table load order; affliction signals
    // reach the shooters.
    Constants::SniperRifles::Install();
    // Hands over the address of the routing function built for Shooter. Nothing is sent here; the
    // controller calls it when a signal of the Sniper kind arrives.
    GameController::SetSignalRoute(GameSignal::Sniper, &SignalGrid::Route<Shooter>);
    // What the scenes are made of: interface, animators, rendering state, particles,
    // colliders and navigation sources.
    UI::RegisterComponentTypes();
    Anim::RegisterComponentTypes();
    Render::RegisterComponentTypes();
    Particles::RegisterComponentTypes();
    Physics::RegisterComponents();
    Nav::RegisterComponents();
}
}  // namespace GameFlow
