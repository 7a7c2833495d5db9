#pragma once
// The tentacles of a stage's tentacle horde. A TentacleSpawn is a fixed point of the level a
// tentacle rises on; a Tentacle stands there, strikes the van or grabs an object and throws
// it at the van on its own rhythm, sinks away each time it has taken enough damage, rises
// again after a delay and stays down once its health is gone.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "data/EnemyKinds.h"
#include "data/HordeDefs.h"
#include "game/EnemyServices.h"
#include "game/Pawn.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Handle.h"

class FoleyAsset;
class Destructible;
class Throwable;
class Tentacle;
namespace Physics
{
class Collider;
class SphereCollider;
}  // namespace Physics

class TentacleSpawn final : public Engine::Component
{
public:
    using PositionTag = TentacleSpawnTypes::PositionTag;

    // The tentacle standing here, or none.
    Engine::Handle<Tentacle> tentacle;
    // A tentacle here throws instead of striking.
    bool hasThrowStack = false;
    PositionTag positionTag = PositionTag::Random;

    bool occupied() const { return static_cast<bool>(tentacle); }
    void Place(Tentacle& standing);
    // Clears the point; returns none, for `spawn = spawn->Free()`.
    TentacleSpawn* Free();
    // Turns the point about its vertical axis to face the van, less 90 degrees (the model's
    // front is its side); without a van it is left as it is.
    void FixOrientation();

    // "hasThrowStack" (flag), "positionTag" (a tag name).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override { FixOrientation(); }
};

class Tentacle final : public Pawn,
                       public GameFlow::EnemyTarget,
                       public Anim::AnimationEventReceiver
{
public:
    enum class State : std::int32_t
    {
        Unknown = 0,
        Idle = 1,
        Hidden = 2,
        Hit = 3,
        Grab = 4,
    };
    static constexpr float kStrikeDelay = 0.5f;
    static constexpr int kSoundPriority = 128;
    static constexpr std::int32_t kActiveId = Anim::StringToHash("Active");
    static constexpr std::int32_t kHitId = Anim::StringToHash("Hit");
    static constexpr std::int32_t kGrabId = Anim::StringToHash("Grab");
    static constexpr std::int32_t kThrowId = Anim::StringToHash("Throw");
    static constexpr std::int32_t kHideStateId = Anim::StringToHash("Base Layer.Hide");

    Tentacle() { healthBarType = HealthBarType::Tentacle; }
    Tentacle(const Tentacle& other) = default;

    Engine::Handle<Anim::Animator> animator;
    Engine::Handle<Engine::GameObject> hitRoot;
    Engine::Handle<Engine::GameObject> healthBarRoot;
    Engine::Handle<Engine::GameObject> grabPivot;
    Engine::Handle<Physics::SphereCollider> autoZoomCollider;
    std::shared_ptr<const FoleyAsset> spawnSFX, damagedSFX, hitSFX, grabSFX, throwSFX;
    float shakeTime = 0;
    float shakeIntensity = 0;
    bool throws = false;
    std::vector<const Engine::GameObject*> throwablePrefabs;

    State state = State::Unknown;
    // What it holds until it throws it.
    Engine::Handle<Throwable> throwable;
    Engine::Handle<Destructible> destructible;
    glm::vec3 vanThrowPoint{0.0f};
    Engine::Handle<TentacleSpawn> spawn;
    std::shared_ptr<const Constants::TentacleDef> def;
    std::int32_t currentHpThreshold = 0;
    float timer = 0;
    // A hide-and-return sequence is running.
    bool processing = false;

    // Health from "Health", the definition from "TentacleDef" and the point from
    // "TentacleSpawn"; scaled by the definition's scale when above 0, then spawned there.
    void Configure(const InstantiationData& data) override;
    // Rises on the point: thresholds, sound, shake, the spawner's state, fresh triggers.
    void Spawn(TentacleSpawn& point);
    void OnHealthChange(const HealthChangeDescriptor& hpDesc) override;
    void PlayUpdate(float deltaTime) override;
    // Animation events of the throw: the object appears in the grip, and leaves it.
    void Grab();
    void Throw();
    bool OnAnimationEvent(const Anim::AnimationEvent& event) override;

    // Gone below ground for now.
    bool Hidden() const { return state == State::Hidden; }

    Engine::Transform* GetHitRoot() override;
    Engine::Transform* GetHealthBarFollowTransform() override;
    Engine::Transform* GetAutoZoomRoot() const override;
    float GetAutoZoomSize() const override;
    // EnemyTarget
    bool IsTentacle() const override { return true; }
    bool IsAlive() const override { return Pawn::IsAlive(); }
    Physics::Collider* GetAimColliders(std::vector<Physics::Collider*>& parts) override;

    // Scene properties: animator/hitRoot/healthBarRoot/grabPivot/autoZoomCollider (paths below
    // the tentacle's object), spawnSFX, damagedSFX, hitSFX, grabSFX, throwSFX (clip names),
    // shakeTime, shakeIntensity (numbers), throwablePrefabs (template names, ';'-separated).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void PlaySound(const FoleyAsset* sound) const;
    void SetTrigger(std::int32_t id);
    // An object it grabbed broke: in the grip (shot there) or where it landed.
    void OnThrownObjectDestroyed(Engine::GameObject* object);
    void OnThrowComplete(Engine::GameObject* thrown);

    std::vector<std::pair<std::string, std::string>> paths_;
};
