#pragma once
// The spawned sphere through which an area effect reaches the actors around a point. With a
// trigger collider the physics engine reports actors entering and leaving over time; without
// one the sphere is tested once at spawn. Each actor counts once, through its root effector;
// the effector decides what happens to it, or the trigger's listener does when it has one.

#include <memory>

#include "game/Effector.h"
#include "game/InstantiationData.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"

class AreaTrigger final : public GameAgent, public ISpawnable, public Physics::ContactReceiver
{
public:
    AreaTrigger() = default;
    AreaTrigger(const AreaTrigger& other);

    // The effector that caused the effect; never affected by its own trigger.
    Engine::Handle<Effector> owner;
    // The trigger sphere; empty for a one-shot test.
    Engine::Handle<Physics::SphereCollider> collider;
    // Receives the entries and exits instead of the effectors.
    Engine::Handle<GameAgent> listener;
    // The root effectors inside and counted.
    EffectorSet trackedObjects;

    void Configure(const InstantiationData& data) override;
    // The newly tracked root effectors overlapping a sphere of `radius` at the trigger.
    EffectorSet SphereTest(float radius);
    // Tracks a live root effector that is not the owner, agrees to trigger this listener and
    // is not tracked yet.
    bool TrackEnteredObject(Effector* rootEffector);

    const std::shared_ptr<const Constants::AreaEffectDef>& areaEffectDef() const
    {
        return _areaEffectDef;
    }
    float triggerRadius() const { return _triggerRadius; }
    float effectRadius() const { return _effectRadius; }

    void OnTriggerEnter(Physics::Collider& other) override;
    void OnTriggerExit(Physics::Collider& other) override;

protected:
    void OnDisable() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    bool IsTracked(const Effector* e) const;

    std::shared_ptr<const Constants::AreaEffectDef> _areaEffectDef;
    float _triggerRadius = 1;
    float _effectRadius = 1;
};
