#pragma once
// An item a zombie carries in front of its chest until it lets go: because it reached its
// target, was knocked out or died, or because the item was shot to pieces. What happens then
// is the kind's: a box breaks open and lets zombies out, an explosive blows up (hurting the
// van when it got there), a shield falls to the ground. Every item carries a Destructible, so
// the player can shoot it; its hits and its breaking reach the item through the
// destructible's events.

#include <cstdint>
#include <memory>

#include "game/InstantiationData.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

struct DamageDescriptor;
class Destructible;
class ZombieAttacks;
namespace Constants
{
class AreaEffectDef;
class ZombieDef;
}  // namespace Constants
namespace Physics
{
class Rigidbody;
}

class Carried : public Engine::Component, public ISpawnable
{
public:
    // The zombie carrying it (its attacks, where carrying lives), or none.
    Engine::Handle<ZombieAttacks> carrier;
    // The item's physical body; the item's own object when unset.
    Engine::Handle<Engine::GameObject> physicsObject;

    Physics::Rigidbody* RB();
    // Where the body is now.
    glm::vec3 BodyPosition();

    // Detached, its scale back to one, and falling.
    virtual void Drop();
    // The carrier reached its target: by default it lets go.
    virtual void ReachedVan();
    // A rage-mode shot on the item hurts its carrier too; other hits stay with the item.
    virtual void OnTakeDamage(DamageDescriptor& damage);
    void Configure(const InstantiationData& data) override { (void)data; }

protected:
    Carried() = default;
    Carried(const Carried& other);

    void Awake() override;
    void OnEnable() override;
    void RemapReferences(const Engine::CloneMap& map) override;
    // The item's destructible broke.
    virtual void OnBroken() = 0;
    // The carrier lets go of it, when there is one.
    void CarrierDrops();
    Destructible* destructible() const { return destructible_.get(); }

private:
    Engine::Handle<Physics::Rigidbody> _rb;
    bool rbLookedUp_ = false;
    Engine::Handle<Destructible> destructible_;
};

// Breaks open when dropped and lets zombies out, unless its carrier was the last one alive.
class CarriedBox final : public Carried
{
public:
    // How far along the world's backward axis the released zombies stand from the box.
    static constexpr float kReleaseOffset = 1.5f;

    std::shared_ptr<const Constants::ZombieDef> _zombie;
    std::int32_t _numZombies = 0;
    bool _destroyed = false;
    Engine::Handle<Engine::GameObject> breakFxPrefab;
    float breakFxDuration = 2.0f;

    // "ZombieDef" (the kind itself) and "Level" (how many).
    void Configure(const InstantiationData& data) override;
    void Drop() override;
    void OnDestruct();

    // Scene properties: breakFx=<template>, breakFxDuration=<s>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnBroken() override { OnDestruct(); }
};

// Blows up when it reaches the van (hurting it) or is shot to pieces.
class CarriedExplosive final : public Carried
{
public:
    std::shared_ptr<const Constants::AreaEffectDef> _areaEffectDef;
    std::int32_t _vanDamage = 0;

    // "AOEDef" and "Damage".
    void Configure(const InstantiationData& data) override;
    void ReachedVan() override;
    void OnExplode();

protected:
    void OnBroken() override { OnExplode(); }
};

// Falls to the ground when dropped, where it can still be shot.
class CarriedShield final : public Carried
{
public:
    static constexpr std::string_view kDroppedLayer = "Destructible";

    void Drop() override;
    void OnDestruct();

protected:
    void OnBroken() override { OnDestruct(); }
};
