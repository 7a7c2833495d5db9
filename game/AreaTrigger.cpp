/*
 * Finds the root effectors around a point and passes their entries and exits to a listener or,
 * without one, to the effectors themselves. Configure chooses the mode: with a collider it sets
 * the radius and leaves detection to the contact callbacks, otherwise it runs sphere tests on the
 * spot. Both modes go through TrackEnteredObject, whose list prevents double counting and decides
 * which exits are passed on. OnDisable empties that list and drops the definition.
 */
#include "game/AreaTrigger.h"

#include <algorithm>
#include <array>

#include "data/AreaEffectDef.h"
#include "platform/engine/GameObject.h"

namespace
{
// More colliders than any area effect reaches in a level.
constexpr std::size_t kMaxOverlaps = 256;
}  // namespace

// The owner, the tracked objects and the definition are not copied: they belong to one spawn, and
// a copy starts without them.
AreaTrigger::AreaTrigger(const AreaTrigger& other)
    : GameAgent(other),
      ISpawnable(other),
      Physics::ContactReceiver(other),
      collider(other.collider),
      listener(other.listener),
      _triggerRadius(other._triggerRadius),
      _effectRadius(other._effectRadius)
{
}

void AreaTrigger::RemapReferences(const Engine::CloneMap& map)
{
    collider = map.Remap(collider);
    listener = map.Remap(listener);
}

void AreaTrigger::Configure(const InstantiationData& data)
{
    GameAgent::Configure(data);
    // A presentation instance stops here, before it can touch any actor.
    if (_isPresentation)
    {
        return;
    }
    const auto* link = data.GetAs<Engine::Handle<Effector>>(InstantiationDataType::Link);
    // Without a link the owner is cleared, so an instance configured again does not keep its
    // earlier owner.
    owner = link != nullptr ? *link : Engine::Handle<Effector>();
    // Callers hold definitions as the registry hands them out, const or not.
    if (const std::any* v = data.Get(InstantiationDataType::AOEDef, true))
    {
        // any_cast matches the exact stored type, so pointers to const and non-const definitions
        // each need their own attempt.
        if (const auto* def = std::any_cast<std::shared_ptr<const Constants::AreaEffectDef>>(v))
        {
            _areaEffectDef = *def;
        }
        else if (const auto* d = std::any_cast<std::shared_ptr<Constants::AreaEffectDef>>(v))
        {
            _areaEffectDef = *d;
        }
    }
    if (_areaEffectDef == nullptr)
    {
        return;
    }
    _triggerRadius = _areaEffectDef->triggerRadius;
    _effectRadius = _areaEffectDef->effectRadius;

    if (Physics::SphereCollider* sphere = collider.get())
    {
        sphere->SetRadius(_triggerRadius);
        return;
    }
    EffectorSet entered = SphereTest(_triggerRadius);
    if (entered.empty())
    {
        return;
    }
    // With a listener, just the actors within the trigger radius are reported; the effect radius
    // is not tested.
    if (GameAgent* l = listener.get())
    {
        l->OnAreaTriggerEnter(entered);
        return;
    }
    // The first test has already tracked its hits, so this one returns just the additional actors.
    // With a trigger radius of 2 and an effect radius of 5, an actor at distance 1 sets the effect
    // off and one at 4 is then caught too; the one at 4 alone would have set off nothing.
    EffectorSet more = SphereTest(_effectRadius);
    entered.insert(entered.end(), more.begin(), more.end());
    const glm::vec3 centre = transform()->position();
    // The definition is held here: an effector's reaction may spawn or despawn triggers.
    const auto areaEffect = _areaEffectDef;
    for (const auto& handle : entered)
    {
        // Each handle is resolved just before use, since an earlier actor's reaction may have
        // destroyed a later one.
        if (Effector* e = handle.get())
        {
            e->OnAreaEffectEnter(areaEffect, centre);
        }
    }
}

bool AreaTrigger::IsTracked(const Effector* e) const
{
    return std::any_of(trackedObjects.begin(), trackedObjects.end(),
                       [e](const Engine::Handle<Effector>& h) { return h.get() == e; });
}

bool AreaTrigger::TrackEnteredObject(Effector* rootEffector)
{
    if (rootEffector == nullptr || rootEffector == owner.get() || !rootEffector->IsAlive() ||
        !rootEffector->CanTriggerAreas(listener.get()) || IsTracked(rootEffector))
    {
        return false;
    }
    trackedObjects.emplace_back(rootEffector);
    return true;
}

EffectorSet AreaTrigger::SphereTest(float radius)
{
    std::array<Engine::Handle<Physics::Collider>, kMaxOverlaps> found;
    const int n = Physics::OverlapSphere(transform()->position(), radius, found);
    EffectorSet result;
    for (int i = 0; i < n; ++i)
    {
        const Physics::Collider* c = found[static_cast<std::size_t>(i)].get();
        Effector* root = c != nullptr ? EffectorAux::GetRootEffector<Effector>(*c) : nullptr;
        // Tracking refuses a root seen before, so each actor enters the result once.
        if (TrackEnteredObject(root))
        {
            result.emplace_back(root);
        }
    }
    return result;
}

// An actor with several colliders can enter more than once; entries after the first are refused
// while it is tracked.
void AreaTrigger::OnTriggerEnter(Physics::Collider& other)
{
    Effector* root = EffectorAux::GetRootEffector<Effector>(other);
    if (!TrackEnteredObject(root))
    {
        return;
    }
    if (GameAgent* l = listener.get())
    {
        l->OnAreaTriggerEnter(*root);
    }
    else
    {
        root->OnAreaEffectEnter(_areaEffectDef, transform()->position());
    }
}

void AreaTrigger::OnTriggerExit(Physics::Collider& other)
{
    Effector* root = EffectorAux::GetRootEffector<Effector>(other);
    // A null root matches nothing, and neither does one refused on entry, such as the owner, so no
    // exit is sent without an earlier entry.
    auto it = std::find_if(trackedObjects.begin(), trackedObjects.end(),
                           [root](const Engine::Handle<Effector>& h)
                           { return root != nullptr && h.get() == root; });
    if (it == trackedObjects.end())
    {
        return;
    }
    // Removed before the notification, so code reacting to the exit already sees the list without
    // this actor.
    trackedObjects.erase(it);
    if (GameAgent* l = listener.get())
    {
        l->OnAreaTriggerExit(*root);
    }
    else
    {
        root->OnAreaEffectExit(_areaEffectDef);
    }
}

void AreaTrigger::OnDisable()
{
    if (GameAgent* l = listener.get())
    {
        // The listener gets a copy, so changes its reaction makes to trackedObjects cannot disturb
        // the set it is reading.
        const EffectorSet leaving = trackedObjects;
        l->OnAreaTriggerExit(leaving);
    }
    trackedObjects.clear();
    // With the definition gone, a later Configure that supplies none returns early and does not
    // repeat the old effect.
    _areaEffectDef.reset();
}
