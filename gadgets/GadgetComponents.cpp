/*
 * Ties the gadget classes to the engine and to the run. Registration puts component types and
 * template files under text names and then adds the gadget kinds, while Install hands the run an
 * object that forwards its air strike and disco calls and lets the turret and the decoy install
 * their own links.
 */
#include "gadgets/GadgetComponents.h"

#include <string>

#include "gadgets/AirStrike.h"
#include "gadgets/BrainGadget.h"
#include "gadgets/DiscoGadget.h"
#include "gadgets/GadgetKinds.h"
#include "gadgets/RPG.h"
#include "gadgets/SniperTrap.h"
#include "gadgets/TurretTrap.h"
#include "game/RunFlowServices.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Resources.h"

namespace Gadgets
{
namespace
{
// Keeps no state: calls go straight to the air strike's static functions and the one disco object.
class RunGadgetsLink final : public GameFlow::RunGadgets
{
public:
    void AirStrikePlayUpdate(float deltaTime) override { WnX::AirStrike::PlayUpdate(deltaTime); }
    void AirStrikePlayEnd() override { WnX::AirStrike::PlayEnd(); }
    bool DiscoRunning() const override { return DiscoGadget::FindOrCreate().running(); }
    void ResetDisco() override { DiscoGadget::FindOrCreate().ResetDisco(); }
};
}  // namespace

void RegisterLevelSceneTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<WnX::AirStrike>("AirStrike");
    ComponentTypes::Register<AirStrikeBomb>("AirStrikeBomb");
    ComponentTypes::Register<AirstrikeGroundVFX>("AirstrikeGroundVFX");
    ComponentTypes::Register<DiscoPartyVFX>("DiscoPartyVFX");
    ComponentTypes::Register<DiscoPartyLightVFX>("DiscoPartyLightVFX");
}

void RegisterComponentTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<WnX::TurretTrap>("TurretTrap");
    ComponentTypes::Register<SniperTrap>("SniperTrap");
    ComponentTypes::Register<TentacleTrap>("TentacleTrap");
    ComponentTypes::Register<TentacleTrapGooVFX>("TentacleTrapGooVFX");
    ComponentTypes::Register<RPG>("RPG");
    ComponentTypes::Register<BrainGadget>("BrainGadget");
    // Already includes the level scene types, so a caller of this function need not register them
    // separately.
    RegisterLevelSceneTypes();
    Pawn::Set::DeclareClass<RPG>();
    for (std::string_view name : kTemplates)
    {
        // The path follows from the name: "Drone" becomes "templates/Drone.template".
        Engine::Resources::RegisterTemplateFile(std::string(name),
                                                "templates/" + std::string(name) + ".template");
    }
    RegisterKinds();
}

void Install()
{
    // Static, because SetSource is given its address and the object must outlast this call.
    static RunGadgetsLink link;
    GameFlow::RunGadgets::SetSource(&link);
    WnX::TurretTrap::Install();
    BrainGadget::Install();
}
}  // namespace Gadgets
