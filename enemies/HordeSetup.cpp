/*
 * Connects the horde spawner to the level controller and registers the barricade both as a
 * component type and as a template.
 */
#include "enemies/HordeSetup.h"

#include <string>

#include "enemies/ThiefTemplates.h"
#include "enemies/ZombieBarricade.h"
#include "enemies/ZombieHordeSpawner.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Resources.h"

namespace HordeSetup
{
void Install()
{
    ZombieHordeSpawner::InstallFactory();
    Engine::ComponentTypes::Register<ZombieBarricade>("ZombieBarricade");
    // The file path is the folder, template name and extension joined, so the barricade's file
    // must be named after its template.
    Engine::Resources::RegisterTemplateFile(std::string(ZombieBarricade::kTemplateName),
                                            std::string(ThiefTemplates::kFolder) +
                                                std::string(ZombieBarricade::kTemplateName) +
                                                std::string(ThiefTemplates::kExtension));
}
}  // namespace HordeSetup
