/*
 * Routes hits on parts of an actor to the effector in charge of it and turns explosions into
 * damage events. Parts are linked through parentEffector: the base versions of the damage and
 * collision handlers pass the event one link up, and rootEffector follows the links to the top.
 * EffectorAux starts from a collider or an object and finds that top effector, so callers can
 * treat several colliders as one actor.
 */
#include "game/Effector.h"

#include <algorithm>
#include <cmath>

#include "data/AreaEffectDef.h"
#include "game/PrefabSpawner.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"

void GameAgent::Configure(const InstantiationData& data)
{
    const bool* presentation = data.GetAs<bool>(InstantiationDataType::IsPresentation);
    // A missing flag counts as false, which also clears the value left from an earlier
    // configuration.
    _isPresentation = presentation != nullptr && *presentation;
}

void GameAgent::DespawnSelf()
{
    PrefabSpawner::Despawn(gameObject());
}

// The base class has no life of its own: it asks its parent, and without one it reports not alive.
bool Effector::IsAlive() const
{
    const Effector* parent = parentEffector.get();
    return parent != nullptr && parent->IsAlive();
}

glm::vec3 Effector::centerOfMassApprox() const
{
    return transform()->position();
}

bool Effector::CanBeAffectedByExplosion(const Constants::AreaEffectDef& def) const
{
    return !IsDamageImmune() && def.damageType == DamageType::Explosion;
}

bool Effector::OnAreaEffectEnter(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                                 glm::vec3 position)
{
    if (def == nullptr || def->type != AreaEffectType::Explosion || !CanBeAffectedByExplosion(*def))
    {
        return false;
    }
    float damage = static_cast<float>(def->GetEffectiveDamage());
    // Zero attenuation means no falloff: the full damage applies at whatever distance.
    if (def->distanceAttenuation > 0)
    {
        const float d = glm::distance(position, centerOfMassApprox());
        const float inner = std::max(0.1f, def->innerRadius);
        // Requiring the effect radius to exceed the inner one also keeps the division below from
        // dividing by zero.
        if (d > inner && def->effectRadius > inner)
        {
            const float t = std::clamp((d - inner) / (def->effectRadius - inner), 0.0f, 1.0f);
            // Blends from full damage at the inner radius to distanceAttenuation times the damage
            // at the effect radius. With damage 100, attenuation 0.25, radii 1 and 5 and distance
            // 3, t is 0.5 and the result 62.5, which is rounded up to 63 below.
            damage += (def->distanceAttenuation * damage - damage) * t;
        }
    }
    DamageDescriptor event;
    event.type = def->damageType;
    event.areaEffect = def;
    event.amount = static_cast<std::int32_t>(std::ceil(damage));
    event.effectDirection = position;
    event.effectRadius = def->effectRadius;
    event.physicsStrength = def->physicsStrengthOverride;
    event.physicsVerticality = def->physicsVerticalityOverride;
    event.hitPoint = transform()->position();
    OnTakeDamage(event);
    return true;
}

void Effector::OnCollisionEffect(const Physics::Collision& collision)
{
    if (Effector* parent = parentEffector.get())
    {
        parent->OnCollisionEffect(collision);
    }
}

// Passes the same event object up, so changes made to it on the way stay visible to the caller.
// Without a parent the base version does nothing.
void Effector::OnTakeDamage(DamageDescriptor& damage)
{
    if (Effector* parent = parentEffector.get())
    {
        parent->OnTakeDamage(damage);
    }
}

Effector* Effector::rootEffector()
{
    Effector* e = this;
    // The key tells a parent that was never set from one that was destroyed: no key means this is
    // the root, while a key that no longer resolves makes the whole lookup fail.
    while (e->parentEffector.key() != nullptr)
    {
        Effector* parent = e->parentEffector.get();
        if (parent == nullptr)
        {
            return nullptr;  // a link of the chain was destroyed
        }
        e = parent;
    }
    return e;
}

void Effector::RemapReferences(const Engine::CloneMap& map)
{
    parentEffector = map.Remap(parentEffector);
}

namespace
{
// Colliders attached to a rigidbody are attributed to the body's object, so the effector is looked
// up there and not on the collider's own object.
Engine::GameObject* OwningObject(const Physics::Collider& collider)
{
    const Physics::Rigidbody* body = collider.attachedRigidbody();
    return body != nullptr ? body->gameObject() : collider.gameObject();
}
}  // namespace

Effector* EffectorAux::RootEffectorOf(const Physics::Collider& collider)
{
    Effector* e = OwningObject(collider)->GetComponent<Effector>();
    return e != nullptr ? e->rootEffector() : nullptr;
}

// Without an effector the owning object itself is returned, so scenery still gives a result. Null
// means an effector was found but its parent chain is broken.
Engine::GameObject* EffectorAux::GetRootEffector(const Physics::Collider& collider)
{
    Engine::GameObject* owner = OwningObject(collider);
    Effector* e = owner->GetComponent<Effector>();
    if (e == nullptr)
    {
        return owner;
    }
    Effector* root = e->rootEffector();
    return root != nullptr ? root->gameObject() : nullptr;
}

// Climbs the transform hierarchy to the nearest effector, then follows its parent links. Unlike
// the collider version, it returns null when no effector is found.
Engine::GameObject* EffectorAux::GetRootEffector(Engine::GameObject& object)
{
    for (Engine::Transform* t = object.transform(); t != nullptr; t = t->parent())
    {
        if (Effector* e = t->gameObject()->GetComponent<Effector>())
        {
            Effector* root = e->rootEffector();
            return root != nullptr ? root->gameObject() : nullptr;
        }
    }
    return nullptr;
}

Audio::Clip* PhysicProperties::GetFootstepFoley(int size) const
{
    switch (static_cast<WalkerSize>(size))
    {
        case WalkerSize::Big:
            return largeFootstepFoley.get();
        case WalkerSize::Small:
            return smallFootstepFoley.get();
        // Sizes other than big and small, including numbers outside the enum, get the normal
        // sound.
        default:
            return normalFootstepFoley.get();
    }
}
