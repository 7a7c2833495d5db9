#pragma once
// The stationary giant: it stands at the level's giant spawn point and, at its interval,
// takes a fresh zombie into its right hand and throws it into the level on its throw
// animation's "ZombieThrow" event. While it lives the wave cannot be cleared.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "enemies/HordeZombie.h"
#include "enemies/Thief.h"
#include "enemies/ThiefBase.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Handle.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace Physics
{
class Rigidbody;
}

class GiantBossZombie : public ThiefBase, public Anim::AnimationEventReceiver
{
public:
    static constexpr float kLivingAnimationSpeed = 0.5f;
    static constexpr float kDeadAnimationSpeed = 0.2f;
    static constexpr float kDefaultTimeBetweenAttacks = 8.0f;

    GiantBossZombie() = default;
    GiantBossZombie(const GiantBossZombie& other);

    // The last giant that started, while its object exists.
    static GiantBossZombie* currentBoss() { return currentBoss_.get(); }
    // A giant stands alive in the level.
    static bool IsActive();
    // The named template at the point with these spawn values (the others already stored);
    // null when it could not be spawned.
    static GiantBossZombie* Spawn(std::string_view templateName, glm::vec3 position,
                                  glm::quat rotation, std::int32_t playerID, std::int32_t health);

    Engine::Handle<Render::SkinnedMeshRenderer> characterRenderer;
    // Where its damage labels show; without one it shows none. Scene files name it by its
    // path under the giant (`damageBone=Hips/Spine/Chest`).
    Engine::Transform* damageBone = nullptr;
    std::optional<HordeZombie> _zombie;
    float _timeBetweenAttacks = kDefaultTimeBetweenAttacks;
    float _waitTimer = kDefaultTimeBetweenAttacks;
    Engine::Handle<Thief> _throwingZombie;
    glm::vec3 _throwingZombieScale{1.0f};

    void ZombieSetup(const HordeZombie& zombieDef);
    // The throw animation's event: the zombie in the hand flies off.
    void ZombieThrow();
    // A thrown zombie's bodies fly off sideways and away from the giant's front.
    static void LaunchZombie(Physics::Rigidbody& body);

    void Configure(const InstantiationData& data) override;
    void PlayUpdate(float deltaTime) override;
    void OnHealthChange(const HealthChangeDescriptor& hpDesc) override;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    void ApplyDamageResult(const HealthChangeDescriptor& hpDesc) override;
    const Render::MaterialPropertyBlock& bodyBlock() const { return _bodyMaterialProperties; }

protected:
    void OnPawnCreate() override;
    void RemapReferences(const Engine::CloneMap& map) override;
    void Start() override;
    bool OnAnimationEvent(const Anim::AnimationEvent& event) override;

private:
    void GrabZombie();

    static inline Engine::Handle<GiantBossZombie> currentBoss_;
    Render::MaterialPropertyBlock _bodyMaterialProperties;
    std::string _damageBonePath;
};
