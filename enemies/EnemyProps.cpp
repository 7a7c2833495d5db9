/*
 * Registers the prop component types under the names templates use, then each entry of
 * `kTemplates` with its file.
 */
#include "enemies/EnemyProps.h"

#include <string>

#include "enemies/Carried.h"
#include "enemies/Destructible.h"
#include "enemies/Explosions.h"
#include "enemies/FireTrail.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/Throwable.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Resources.h"

namespace EnemyProps
{
// A new kind of prop needs its type added here and its template in `kTemplates`, whose size is
// part of its type.
void Register()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<Destructible>("Destructible");
    ComponentTypes::Register<MultiStageDestructible>("MultiStageDestructible");
    ComponentTypes::Register<Throwable>("Throwable");
    ComponentTypes::Register<CarriedBox>("CarriedBox");
    ComponentTypes::Register<CarriedExplosive>("CarriedExplosive");
    ComponentTypes::Register<CarriedShield>("CarriedShield");
    ComponentTypes::Register<FireTrail>("FireTrail");
    ComponentTypes::Register<BaseExplosion>("BaseExplosion");
    ComponentTypes::Register<SimpleExplosion>("SimpleExplosion");
    for (std::string_view name : kTemplates)
    {
        // Folder and extension are shared with the thief templates, so "FireDrop" gives
        // "templates/FireDrop.template".
        const std::string file = std::string(ThiefTemplates::kFolder) + std::string(name) +
                                 std::string(ThiefTemplates::kExtension);
        Engine::Resources::RegisterTemplateFile(std::string(name), file);
    }
}
}  // namespace EnemyProps
