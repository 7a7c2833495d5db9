#include "gadgets/GadgetComponents.h"

#include <string>

#include "effects/StageVFX.h"
#include "gadgets/BrainGadget.h"
#include "gadgets/GadgetKinds.h"
#include "gadgets/RPG.h"
#include "gadgets/SniperTrap.h"
#include "gadgets/TurretTrap.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Resources.h"

namespace Gadgets
{
void RegisterComponentTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<WnX::TurretTrap>("TurretTrap");
    ComponentTypes::Register<SniperTrap>("SniperTrap");
    ComponentTypes::Register<TentacleTrap>("TentacleTrap");
    ComponentTypes::Register<TentacleTrapGooVFX>("TentacleTrapGooVFX");
    ComponentTypes::Register<RPG>("RPG");
    ComponentTypes::Register<BrainGadget>("BrainGadget");
    ComponentTypes::Register<StageVFX>("StageVFX");
    Pawn::Set::DeclareClass<RPG>();
    for (std::string_view name : kTemplates)
    {
        Engine::Resources::RegisterTemplateFile(std::string(name),
                                                "templates/" + std::string(name) + ".template");
    }
    RegisterKinds();
}

void Install()
{
    WnX::TurretTrap::Install();
    BrainGadget::Install();
}
}  // namespace Gadgets
