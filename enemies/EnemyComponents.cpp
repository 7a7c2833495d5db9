#include "enemies/EnemyComponents.h"

#include "effects/BlobShadow.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/EnemyProps.h"
#include "enemies/EscapeCarRig.h"
#include "enemies/GetawayVan.h"
#include "enemies/GetawayVanAnimation.h"
#include "enemies/HordeSetup.h"
#include "enemies/MiniGunModel.h"
#include "enemies/PathRunner.h"
#include "enemies/ScavengerWaypoints.h"
#include "enemies/ThiefRicochet.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/TurretLookTarget.h"
#include "enemies/ZombieAttacks.h"
#include "game/Shooter.h"
#include "platform/engine/ComponentTypes.h"

namespace Enemies
{
void RegisterComponentTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<GetawayVan>("GetawayVan");
    ComponentTypes::Register<GetawayVanAnimation>("GetawayVanAnimation");
    ComponentTypes::Register<PathRunner>("PathRunner");
    ComponentTypes::Register<WnX::EscapeCarRig>("EscapeCarRig");
    ComponentTypes::Register<ScavengerWaypoints>("ScavengerWaypoints");
    ComponentTypes::Register<ScavengerMultiPath>("ScavengerMultiPath");
    ComponentTypes::Register<SpotEffectWithFade>("SpotEffectWithFade");
    ComponentTypes::Register<MiniGunModel>("MiniGunModel");
    ComponentTypes::Register<TurretLookTarget>("TurretLookTarget");
    ThiefTemplates::RegisterThiefTypes();
    BlobShadow::Connect();  // the zombie templates cast shadows
    EnemyProps::Register();
    HordeSetup::Install();
    ZombieAttacks::InstallBarricadeHook();
    Shooter::ricochetZombieOf = &ThiefRicochet::Of;
}
}  // namespace Enemies
