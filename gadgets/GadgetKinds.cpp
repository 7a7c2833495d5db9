/*
 * Carries out what each gadget does when launched. The kinds that put an object into the world
 * first leave its parameters with PrefabSpawner and then spawn their template, so the stores must
 * come before the spawn. The others act on something that already exists: the sniper, the level's
 * air strike, the disco object, the van or the thieves in play. Spawned objects and long-running
 * effects receive the definition itself as a shared pointer, which is why the factory makes the
 * kinds with make_shared.
 */
#include "gadgets/GadgetKinds.h"

#include <memory>
#include <vector>

#include "data/AreaEffectDef.h"
#include "enemies/GetawayVan.h"
#include "enemies/Thief.h"
#include "foundation/Debug.h"
#include "gadgets/AirStrike.h"
#include "gadgets/DiscoGadget.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "game/Rifle.h"
#include "game/SniperPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/nav/Nav.h"

namespace Gadgets
{
namespace
{
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

// std::any keeps the exact type it is given, and any_cast must name that same type. A change of a
// stored value's type here, even from std::int32_t to another integer, has to be matched where it
// is read.
void Store(InstantiationDataType type, std::any value)
{
    PrefabSpawner::StoreInstantiationData(type, std::move(value));
}

// The definition as the spawned objects read it: the shared one the wheel holds.
std::shared_ptr<const ::GadgetData> Shared(const ::GadgetData& gadget)
{
    // Locking the weak pointer gives null for a definition that no shared_ptr owns, where
    // shared_from_this would throw.
    return gadget.weak_from_this().lock();
}

Engine::GameObject* SpawnAsset(const ::GadgetData& gadget, glm::vec3 at, glm::quat rotation)
{
    return PrefabSpawner::Spawn(gadget.asset(), at, rotation);
}

template <class T>
void RegisterKind(const char* className)
{
    // Each call of the factory function makes a separate object, so two rows of one class do not
    // share state.
    GadgetDataFactory::RegisterKind(className, [] { return std::make_shared<T>(); });
}

// The sniper's machine gun is the rifle's while the gadget is on.
void DropMachineGun()
{
    SniperPlayer* sniper = SniperPlayer::instance();
    // Both are checked, since switching off can come when there is no sniper or the sniper has no
    // rifle.
    if (sniper != nullptr && sniper->rifle())
    {
        sniper->rifle()->ClearMachineGun();
    }
}
}  // namespace

void RegisterKinds()
{
    // Inside this namespace the plain names mean the playing kinds; the definitions of the same
    // name need the leading "::". Registering those instead would build rows without the launches
    // below.
    RegisterKind<GadgetData>("GadgetData");
    RegisterKind<RPGGadgetData>("RPGGadgetData");
    RegisterKind<MachineGunGadgetData>("MachineGunGadgetData");
    RegisterKind<VanTurretGadgetData>("VanTurretGadgetData");
    RegisterKind<TrapGadgetData>("TrapGadgetData");
    RegisterKind<TurretGadgetData>("TurretGadgetData");
    RegisterKind<DiscoGadgetData>("DiscoGadgetData");
    RegisterKind<DroneGadgetData>("DroneGadgetData");
    RegisterKind<BrainGadgetData>("BrainGadgetData");
    RegisterKind<AirStrikeGadgetData>("AirStrikeGadgetData");
    RegisterKind<BigHeadGadgetData>("BigHeadGadgetData");
    RegisterKind<VanShockwaveGadgetData>("VanShockwaveGadgetData");
    ::GadgetData::cachedAsset = [](const std::string& name) -> Engine::GameObject*
    {
        // The level is asked for at each lookup instead of being captured, so the template comes
        // from the level present at that moment. The result is null without a level, and also when
        // the cached asset is not a GameObject.
        GameController* level = GameController::instance();
        return level != nullptr
                   ? dynamic_cast<Engine::GameObject*>(level->GetCachedAsset(name, {}))
                   : nullptr;
    };
}

void WarmPoolOf(const ::GadgetData& gadget, int count)
{
    // A gadget without a template, such as one that only acts on the sniper, is skipped here.
    if (Engine::GameObject* templ = gadget.asset())
    {
        PrefabSpawner::WarmPool(templ, count);
    }
}

void RPGGadgetData::LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                                 glm::vec3 launchPosition, glm::quat launchRotation)
{
    Store(InstantiationDataType::PlayerID, sourcePlayerID);
    // Stored as a pointer to the base definition, so a reader that needs RPG values has to cast it
    // down.
    Store(InstantiationDataType::GadgetData, Shared(*this));
    Store(InstantiationDataType::TargetPosition, targetPosition);
    Store(InstantiationDataType::Health, std::int32_t{-1});
    // The offset is added as it stands; it is not turned by launchRotation.
    SpawnAsset(*this, launchPosition + launchOffset(), launchRotation);
}

void MachineGunGadgetData::LaunchObject(std::int32_t, glm::vec3, glm::vec3, glm::quat)
{
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        // The cast down holds because this object is itself derived from that definition; a null
        // from Shared stays null.
        sniper->ActivateMachineGun(
            std::static_pointer_cast<const ::MachineGunGadgetData>(Shared(*this)));
    }
}

void MachineGunGadgetData::OnDeactivated()
{
    DropMachineGun();
}

void VanTurretGadgetData::LaunchObject(std::int32_t, glm::vec3, glm::vec3, glm::quat)
{
    SniperPlayer* sniper = SniperPlayer::instance();
    if (sniper == nullptr)
    {
        return;
    }
    // Both values must be taken before the turret is activated, so that they are the sniper's own.
    // DeactivateVanTurret is handed this same definition and can read them back from it.
    originalAimLimit = sniper->aimLimitHoriz;
    originalTraceTransform = sniper->traceLocator;
    sniper->ActivateVanTurret(
        std::static_pointer_cast<const ::MachineGunGadgetData>(Shared(*this)));
}

void VanTurretGadgetData::OnDeactivated()
{
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        sniper->DeactivateVanTurret(
            std::static_pointer_cast<const ::VanTurretGadgetData>(Shared(*this)));
    }
    // Runs even when no sniper was found above, as DropMachineGun makes its own check.
    DropMachineGun();
}

void TrapGadgetData::LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                                  glm::vec3, glm::quat)
{
    Store(InstantiationDataType::Time, duration());
    Store(InstantiationDataType::Level, level());
    // The explicit type fixes what std::any holds: a pointer to a const definition, whatever
    // AreaEffectDef() returns.
    Store(InstantiationDataType::AOEDef,
          std::shared_ptr<const Constants::AreaEffectDef>(AreaEffectDef()));
    Store(InstantiationDataType::GadgetData, Shared(*this));
    Store(InstantiationDataType::PlayerID, sourcePlayerID);
    Nav::NavMeshHit hit;
    const bool onMesh = Nav::NavMesh::SamplePosition(targetPosition, hit, kNavSnapDistance);
    // hit.position counts only when the search succeeded. With the mesh 1.5 away the trap moves
    // onto it; with nothing within 2 it is placed at the aimed point unchanged.
    DoInstantiate(sourcePlayerID, onMesh ? hit.position : targetPosition);
}

Engine::GameObject* TrapGadgetData::DoInstantiate(std::int32_t, glm::vec3 targetPosition)
{
    return SpawnAsset(*this, targetPosition, kNoRotation);
}

void TurretGadgetData::LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                                    glm::vec3, glm::quat)
{
    Store(InstantiationDataType::PlayerID, sourcePlayerID);
    Store(InstantiationDataType::GadgetData, Shared(*this));
    SpawnAsset(*this, targetPosition, kNoRotation);
}

// Spawns at the launch point with the launch rotation and ignores the aimed point, unlike the
// turret above.
void DroneGadgetData::LaunchObject(std::int32_t sourcePlayerID, glm::vec3, glm::vec3 launchPosition,
                                   glm::quat launchRotation)
{
    Store(InstantiationDataType::PlayerID, sourcePlayerID);
    Store(InstantiationDataType::GadgetData, Shared(*this));
    SpawnAsset(*this, launchPosition, launchRotation);
}

void BrainGadgetData::LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                                   glm::vec3, glm::quat)
{
    // The duration travels with the spawn, so the decoy can time its own life and nothing here has
    // to end it.
    Store(InstantiationDataType::Time, duration());
    Store(InstantiationDataType::GadgetData, Shared(*this));
    DoInstantiate(sourcePlayerID, targetPosition);
}

Engine::GameObject* BrainGadgetData::DoInstantiate(std::int32_t, glm::vec3 targetPosition)
{
    return SpawnAsset(*this, targetPosition, kNoRotation);
}

void AirStrikeGadgetData::LaunchObject(std::int32_t, glm::vec3, glm::vec3, glm::quat)
{
    // Nothing is spawned here: the strike is an object of the level, and a level without one gets
    // only the warning.
    if (WnX::AirStrike* strike = WnX::AirStrike::instance())
    {
        strike->Trigger(damage,
                        std::static_pointer_cast<const ::AirStrikeGadgetData>(Shared(*this)));
        return;
    }
    Kv4::Debug::LogWarningf("{0}: the level has no air strike", productID());
}

void DiscoGadgetData::WarmUp()
{
    Kind<::DiscoGadgetData>::WarmUp();
    DiscoGadget::FindOrCreate();
}

void DiscoGadgetData::LaunchObject(std::int32_t, glm::vec3, glm::vec3, glm::quat)
{
    // A second launch while the disco runs renews its time and does not take new targets.
    DiscoGadget::FindOrCreate().StartDisco(
        std::static_pointer_cast<const ::DiscoGadgetData>(Shared(*this)));
}

void BigHeadGadgetData::LaunchObject(std::int32_t, glm::vec3, glm::vec3, glm::quat)
{
    // A copy: the zombies' reactions may change the registry.
    const std::vector<ThiefBase*> enemies = ThiefBase::zombies();
    // The list is walked once, so thieves that enter after the launch keep their normal heads.
    for (ThiefBase* enemy : enemies)
    {
        auto* zombie = dynamic_cast<Thief*>(enemy);
        if (zombie == nullptr || !zombie->inGame())
        {
            continue;
        }
        // The effect entry carries the time and the scale for this one thief, so each has its own
        // countdown value.
        AreaEffectInstance puff;
        puff.type = AreaEffectType::BigHead;
        puff.remainingTime = duration();
        puff.custom = scale();
        zombie->effects.push_back(puff);
        zombie->SetBigHead(scale(), true);
        zombie->Signal(ThiefAffliction::Affliction::BigHeaded);
        const Engine::Transform* head = zombie->headBone;
        // One copy of the template is spawned for each affected thief, at the head bone or,
        // without one, at the thief's position.
        SpawnAsset(*this, head != nullptr ? head->position() : zombie->position(), kNoRotation);
    }
}

void VanShockwaveGadgetData::LaunchObject(std::int32_t, glm::vec3, glm::vec3, glm::quat)
{
    // Without a van the launch does nothing.
    if (GetawayVan* van = GetawayVan::instance())
    {
        van->SpawnDefensiveVanShockwave(AreaEffectDef());
    }
}

}  // namespace Gadgets
