#include "enemies/HordeSetup.h"

#include "enemies/ZombieBarricade.h"
#include "enemies/ZombieHordeSpawner.h"
#include "platform/engine/ComponentTypes.h"

namespace HordeSetup
{
void Install()
{
    ZombieHordeSpawner::InstallFactory();
    Engine::ComponentTypes::Register<ZombieBarricade>("ZombieBarricade");
}
}  // namespace HordeSetup
