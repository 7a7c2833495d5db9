/*
 * Fills the engine's registry with the enemies' component types and template files, and connects
 * the enemy code to systems that call it through hooks. RegisterComponentTypes is the single
 * entry; it hands the crew and the tentacles to local helpers and the thieves, props and scene
 * effects to their own modules. The names given here are the ones scenes and templates use, so
 * renaming one breaks the content that mentions it.
 */
#include "enemies/EnemyComponents.h"

#include "effects/BlobShadow.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/EnemyProps.h"
#include "enemies/EscapeCarRig.h"
#include "enemies/GetawayVan.h"
#include "enemies/GetawayVanAnimation.h"
#include "enemies/HordeSetup.h"
#include "enemies/HuntedPath.h"
#include "enemies/MiniGunModel.h"
#include "enemies/PathRunner.h"
#include "enemies/ScavengerManager.h"
#include "enemies/ScavengerWaypoints.h"
#include "enemies/SceneEffectTriggers.h"
#include "enemies/Tentacle.h"
#include "enemies/ThiefRicochet.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/TurretLookTarget.h"
#include "enemies/ZombieAttacks.h"
#include "game/Shooter.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SplineWalker.h"

namespace Enemies
{
namespace
{
// The characters the van carries.
constexpr std::string_view kCrewTemplates[] = {"Crew_Male", "Crew_Female", "Prey_Male",
                                               "Prey_Female"};

// The crew's component types and pawn classes, then one template file per character.
void RegisterCrew()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<ScavengerManager>("ScavengerManager");
    ComponentTypes::Register<Scavenger>("Scavenger");
    ComponentTypes::Register<Hunted>("Hunted");
    ComponentTypes::Register<HuntedPath>("HuntedPath");
    ComponentTypes::Register<HuntedNode>("HuntedNode");
    // ScavengerBase is declared as a pawn class only; unlike the two after it, it gets no
    // component name here.
    Pawn::Set::DeclareClass<ScavengerBase>();
    Pawn::Set::DeclareClass<Scavenger>();
    Pawn::Set::DeclareClass<Hunted>();
    for (std::string_view name : kCrewTemplates)
    {
        // The name is both the template's key and its file name: "Crew_Male" is looked up in
        // "templates/Crew_Male.template".
        Engine::Resources::RegisterTemplateFile(std::string(name),
                                                "templates/" + std::string(name) + ".template");
    }
}

// The tentacle horde: the tentacle, its points and what it throws.
constexpr std::string_view kTentacleTemplates[] = {"Tentacle", "TentacleThrownZombie"};

// Same pattern as the crew: types, pawn class, then the files, such as
// "templates/Tentacle.template".
void RegisterTentacles()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<Tentacle>("Tentacle");
    ComponentTypes::Register<TentacleSpawn>("TentacleSpawn");
    // TentacleSpawn is a plain component type here, so only the tentacle itself is declared as a
    // pawn class.
    Pawn::Set::DeclareClass<Tentacle>();
    for (std::string_view name : kTentacleTemplates)
    {
        Engine::Resources::RegisterTemplateFile(std::string(name),
                                                "templates/" + std::string(name) + ".template");
    }
}
}  // namespace

void RegisterComponentTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<GetawayVan>("GetawayVan");
    ComponentTypes::Register<GetawayVanAnimation>("GetawayVanAnimation");
    ComponentTypes::Register<PathRunner>("PathRunner");
    ComponentTypes::Register<WnX::EscapeCarRig>("EscapeCarRig");
    ComponentTypes::Register<ScavengerWaypoints>("ScavengerWaypoints");
    ComponentTypes::Register<ScavengerMultiPath>("ScavengerMultiPath");
    RegisterCrew();
    RegisterTentacles();
    ComponentTypes::Register<Engine::SplineWalker>("SplineWalker");
    WnX::RegisterSceneEffectTypes();
    ComponentTypes::Register<SpotEffectWithFade>("SpotEffectWithFade");
    ComponentTypes::Register<MiniGunModel>("MiniGunModel");
    ComponentTypes::Register<TurretLookTarget>("TurretLookTarget");
    ThiefTemplates::RegisterThiefTypes();
    BlobShadow::Connect();  // the zombie templates cast shadows
    EnemyProps::Register();
    // From here on nothing is registered by name; these calls install the enemy side's hooks.
    HordeSetup::Install();
    ZombieAttacks::InstallBarricadeHook();
    // Shooter reaches the ricochet lookup through this function pointer. A repeated call stores
    // the same value again.
    Shooter::ricochetZombieOf = &ThiefRicochet::Of;
}
}  // namespace Enemies
