#pragma once
// Level actors and the chain through which damage reaches them. Every part of an actor that
// can be shot, blown up or bumped into is an Effector; each passes what it receives to its
// parent effector, up to the root effector that stands for the whole actor.

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "data/DamageType.h"
#include "game/DamageDescriptor.h"
#include "game/InstantiationData.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/physics/Physics.h"

class Effector;
class GamePlayer;
namespace Constants
{
class AreaEffectDef;
}
namespace Audio
{
class Clip;
}

// The root effectors an area trigger reports at once; no effector appears twice.
using EffectorSet = std::vector<Engine::Handle<Effector>>;

// The base of every level actor.
class GameAgent : public Engine::Component
{
public:
    // The participant the actor belongs to; null for most actors.
    std::shared_ptr<GamePlayer> gamePlayer;
    bool isPresentation() const { return _isPresentation; }

    // Reads the presentation flag (false when absent).
    virtual void Configure(const InstantiationData& data);
    // The listener side of area triggers: nothing in the base.
    virtual void OnAreaTriggerEnter(Effector& other) { (void)other; }
    virtual void OnAreaTriggerEnter(const EffectorSet& others) { (void)others; }
    virtual void OnAreaTriggerExit(Effector& other) { (void)other; }
    virtual void OnAreaTriggerExit(const EffectorSet& others) { (void)others; }
    virtual void OnDestruct() {}
    // The point enemies aim at.
    virtual Engine::Transform* GetAITarget() { return transform(); }

    // Returns the actor's object to the pool.
    void DespawnSelf();

protected:
    GameAgent() = default;
    GameAgent(const GameAgent&) = default;

    bool _isPresentation = false;
};

class Effector : public GameAgent
{
public:
    Effector() = default;
    Effector(const Effector&) = default;

    // The next effector up the chain; empty for a root.
    Engine::Handle<Effector> parentEffector;

    // The parent's answer; false for a root.
    virtual bool IsAlive() const;
    // Whether this effector may set off a trigger reporting to `listener` (null for a trigger
    // that applies its effect itself).
    virtual bool CanTriggerAreas(const GameAgent* listener) const
    {
        (void)listener;
        return true;
    }
    virtual bool IsDamageImmune() const { return isDamageImmune_; }
    virtual void SetIsDamageImmune(bool immune) { isDamageImmune_ = immune; }
    // Where explosion distances are measured to.
    virtual glm::vec3 centerOfMassApprox() const;
    // Explosion damage from an area effect centred at `position`; true when it was taken.
    virtual bool OnAreaEffectEnter(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                                   glm::vec3 position);
    virtual bool OnAreaEffectExit(const std::shared_ptr<const Constants::AreaEffectDef>& def)
    {
        (void)def;
        return false;
    }
    // Passed to the parent; dropped at a root that does not handle it.
    virtual void OnCollisionEffect(const Physics::Collision& collision);
    virtual void OnTakeDamage(DamageDescriptor& damage);

    // Not damage-immune and an explosion's damage type.
    bool CanBeAffectedByExplosion(const Constants::AreaEffectDef& def) const;

    // The end of the parent chain, or null when a link of the chain no longer exists.
    Effector* rootEffector();

protected:
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    bool isDamageImmune_ = false;
};

// Relays the contacts of its collider up the effector chain.
class Collidable final : public Effector, public Physics::ContactReceiver
{
public:
    void OnCollisionEnter(const Physics::Collision& collision) override
    {
        OnCollisionEffect(collision);
    }
};

class EffectorAux
{
public:
    // The object that owns the collider (its rigid body's, else its own), or the object of the
    // root effector on it; null only for a root effector that no longer exists.
    static Engine::GameObject* GetRootEffector(const Physics::Collider& collider);
    // The root effector's object of the first effector on the object or an ancestor; null
    // when none carries one.
    static Engine::GameObject* GetRootEffector(Engine::GameObject& object);
    // The T on the root effector's object (for Effector, the root effector itself).
    template <class T>
    static T* GetRootEffector(const Physics::Collider& collider)
    {
        if constexpr (std::is_same_v<T, Effector>)
        {
            return RootEffectorOf(collider);
        }
        else
        {
            Engine::GameObject* o = GetRootEffector(collider);
            return o != nullptr ? o->GetComponent<T>() : nullptr;
        }
    }

private:
    static Effector* RootEffectorOf(const Physics::Collider& collider);
};

// One physic surface material, looked up by its name.
struct PhysicProperties
{
    enum class WalkerSize
    {
        Big = 0,
        Medium = 1,
        Small = 2,
    };

    std::string material;
    Engine::Handle<Engine::GameObject> impactFxPrefab;
    bool rotateImpactFx = true;
    Engine::Handle<Audio::Clip> impactFxFoley;
    Engine::Handle<Engine::GameObject> footstepPrefab;
    Engine::Handle<Audio::Clip> smallFootstepFoley;
    Engine::Handle<Audio::Clip> normalFootstepFoley;
    Engine::Handle<Audio::Clip> largeFootstepFoley;
    bool forceDamageType = false;
    DamageType damageType = DamageType::Bullet;
    bool forceHeadshot = false;

    // Large for Big, small for Small, normal otherwise.
    Audio::Clip* GetFootstepFoley(int size) const;
};
