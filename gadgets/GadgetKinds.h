#pragma once
// The gadget kinds as the game plays them: each is the definition of its row (data/GadgetData.h)
// with what it does in the world, registered under the same class name so that the gadgets
// table builds these. Warm-up prepares the pooled copies of the kind's template; launching puts
// the gadget into the world; switching off ends what the launch started.

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "data/GadgetData.h"

namespace Engine
{
class GameObject;
}

namespace Gadgets
{
// Registers the kinds with the gadgets table's factory and installs the template lookup
// through the level controller's asset cache.
void RegisterKinds();

// Prepares `count` pooled copies of the gadget's template, when it has one.
void WarmPoolOf(const ::GadgetData& gadget, int count);

// What every kind shares: warm-up resolves the template and pools its copies.
template <class Def>
class Kind : public Def
{
public:
    void WarmUp() override { WarmPoolOf(*this, this->WarmUpCount()); }
};

class GadgetData final : public Kind<::GadgetData>
{
};

class RPGGadgetData final : public Kind<::RPGGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
};

class MachineGunGadgetData : public Kind<::MachineGunGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
    void OnDeactivated() override;
};

// The van turret's row: a machine gun whose values the van's minigun fires.
class VanTurretGadgetData final : public Kind<::VanTurretGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
    void OnDeactivated() override;
};

class TrapGadgetData final : public Kind<::TrapGadgetData>
{
public:
    // How far from the aimed point a mine looks for the navigation mesh.
    static constexpr float kNavSnapDistance = 2.0f;

    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
    // Spawns the template at the point, unrotated; null when nothing was spawned.
    virtual Engine::GameObject* DoInstantiate(std::int32_t sourcePlayerID, glm::vec3 targetPosition);
};

class TurretGadgetData final : public Kind<::TurretGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
};

class DiscoGadgetData final : public Kind<::DiscoGadgetData>
{
public:
    // The disco object is made with the pool, before any launch.
    void WarmUp() override;
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
};

class DroneGadgetData final : public Kind<::DroneGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
};

class BrainGadgetData final : public Kind<::BrainGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
    // Spawns the decoy at the point itself, unrotated.
    virtual Engine::GameObject* DoInstantiate(std::int32_t sourcePlayerID, glm::vec3 targetPosition);
};

class AirStrikeGadgetData final : public Kind<::AirStrikeGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
};

class BigHeadGadgetData final : public Kind<::BigHeadGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
};

class VanShockwaveGadgetData final : public Kind<::VanShockwaveGadgetData>
{
public:
    void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                      glm::vec3 launchPosition, glm::quat launchRotation) override;
};


}  // namespace Gadgets
