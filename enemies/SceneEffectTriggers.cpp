/*
 * Plays staged effects when a Thief enters an area, and makes thieves run from a trigger volume.
 * The effects find their targets in Awake and hold them as handles, so PlayEffect can skip those
 * that are gone. EffectTriggeringAgent makes itself the listener of its area, gathers the effects
 * and gates them by a countdown that PlayUpdate runs down. MakeZombiesRun works apart from these,
 * straight from physics contacts.
 */
#include "enemies/SceneEffectTriggers.h"

#include "data/RunHooks.h"
#include "effects/SpotEffects.h"
#include "enemies/Thief.h"
#include "enemies/ZombieAttacks.h"
#include "game/AreaTrigger.h"
#include "platform/anim/Animator.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/Colliders.h"

namespace WnX
{
namespace
{
// Appends to out without clearing it, and turns the raw pointers into handles that can be tested
// later.
template <class T>
void CollectBelow(Engine::Component& owner, std::vector<Engine::Handle<T>>& out)
{
    std::vector<T*> found;
    owner.gameObject()->GetComponentsInChildren(found, true);
    for (T* t : found)
    {
        out.emplace_back(t);
    }
}
}  // namespace

// ---- effects ----

bool AnimationTriggeredEffect::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "triggerName")
    {
        triggerName = std::string(value);
        return true;
    }
    if (key == "animator")
    {
        // Only stored here; Awake does the lookup, so a change after that has no effect.
        animatorPath_ = std::string(value);
        return true;
    }
    return false;
}

void AnimationTriggeredEffect::Awake()
{
    // An animator that is already set wins over the path.
    if (animator)
    {
        return;
    }
    // An empty path means this object itself. A path that finds nothing leaves the animator null,
    // and PlayEffect then does nothing.
    Engine::Transform* t = animatorPath_.empty() ? transform() : transform()->Find(animatorPath_);
    animator = t != nullptr ? t->gameObject()->GetComponent<Anim::Animator>() : nullptr;
}

void AnimationTriggeredEffect::RemapReferences(const Engine::CloneMap& map)
{
    // Awake keeps an animator that is already set, so without this a clone could go on driving the
    // animator of the object it was copied from.
    animator = map.Remap(animator);
}

void AnimationTriggeredEffect::PlayEffect()
{
    if (Anim::Animator* a = animator.get(); a != nullptr && !triggerName.empty())
    {
        a->SetTrigger(triggerName);
    }
}

void ParticleTriggeredEffect::Awake()
{
    CollectBelow(*this, particles);
}

void ParticleTriggeredEffect::PlayEffect()
{
    for (const auto& p : particles)
    {
        if (p)
        {
            p->Play();
        }
    }
}

void SoundTriggeredEffect::Awake()
{
    CollectBelow(*this, sounds);
}

void SoundTriggeredEffect::PlayEffect()
{
    for (const auto& s : sounds)
    {
        if (s)
        {
            s->Cue();
        }
    }
}

// ---- the area's agent ----

bool EffectTriggeringAgent::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "cooldownTime")
    {
        // With a cooldown of 0 the countdown never blocks, and each entry is let through.
        return Engine::PropertyText::ReadNonNegative(value, cooldownTime);
    }
    if (key == "effects")
    {
        effectsText_ = std::string(value);
        return true;
    }
    return false;
}

void EffectTriggeringAgent::Awake()
{
    // Without this link the area would have no way to report entries to this agent.
    if (AreaTrigger* area = GetComponentInChildren<AreaTrigger>(true))
    {
        area->listener = Engine::Handle<GameAgent>(this);
    }
    // Effects come from one source, tried in this order: a list already filled, everything found
    // below when no text was given, or just the named objects.
    if (!triggeredEffects.empty())
    {
        return;
    }
    if (effectsText_.empty())
    {
        CollectBelow(*this, triggeredEffects);
        return;
    }
    for (std::string_view path : Engine::Invariant::Split(effectsText_, ';'))
    {
        Engine::Transform* t = transform()->Find(path);
        auto* effect =
            t != nullptr ? t->gameObject()->GetComponent<BaseTriggeredEffect>() : nullptr;
        // A path that leads to no effect is dropped without a log entry.
        if (effect != nullptr)
        {
            triggeredEffects.emplace_back(effect);
        }
    }
}

void EffectTriggeringAgent::OnEnable()
{
    GameStateManager::RegisterPlayUpdateable(this);
}

void EffectTriggeringAgent::OnDisable()
{
    // Once unregistered, the agent gets no PlayUpdate, so a running countdown stands still until
    // it is enabled again.
    GameStateManager::UnRegisterPlayUpdateable(this);
}

void EffectTriggeringAgent::Countdown(float step)
{
    // May end slightly below 0, which counts as ready. From 1 with steps of 0.4 it goes 0.6, 0.2,
    // -0.2 and then stops.
    if (countdown > 0)
    {
        countdown -= step;
    }
}

void EffectTriggeringAgent::OnAreaTriggerEnter(Effector& other)
{
    if (countdown > 0)
    {
        return;
    }
    // Set before the Thief test, so another actor's entry also uses up the cooldown, and before
    // the effects play, so an entry they cause finds the countdown already running.
    countdown = cooldownTime;
    if (dynamic_cast<Thief*>(&other) == nullptr)
    {
        return;
    }
    const auto effects = triggeredEffects;  // an effect may change the scene
    for (const auto& e : effects)
    {
        // Tested inside the loop because an effect played earlier in it may have destroyed this
        // one.
        if (e)
        {
            e->PlayEffect();
        }
    }
}

// Handles the set one by one under the same cooldown. With a cooldown above 0, the first live
// member starts it and the rest are turned away.
void EffectTriggeringAgent::OnAreaTriggerEnter(const EffectorSet& others)
{
    for (const auto& h : others)
    {
        if (Effector* e = h.get())
        {
            OnAreaTriggerEnter(*e);
        }
    }
}

// ---- running at the van ----

void MakeZombiesRun::OnTriggerEnter(Physics::Collider& other)
{
    // The profile switch and the playing state are read at the moment of contact; a zombie already
    // inside when they change is not picked up later by this method.
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    if (profile == nullptr || !profile->zombiesRunAtVan() || !GameStateManager::HasInstance() ||
        !GameStateManager::instance()->isPlaying())
    {
        return;
    }
    // The collider may sit on a part of the character, so the components are looked up on its
    // root.
    Engine::GameObject* root = EffectorAux::GetRootEffector(*other.gameObject());
    if (root != nullptr && root->GetComponent<Thief>() != nullptr)
    {
        if (auto* attacks = root->GetComponent<ZombieAttacks>())
        {
            // Nothing in this class sets it back: leaving the volume doesn't stop the run.
            attacks->SetRunAtVan(true);
        }
    }
}

// BaseTriggeredEffect is left out, as its PlayEffect does nothing. A new effect type needs its own
// entry here.
void RegisterSceneEffectTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<AnimationTriggeredEffect>("AnimationTriggeredEffect");
    ComponentTypes::Register<ParticleTriggeredEffect>("ParticleTriggeredEffect");
    ComponentTypes::Register<SoundTriggeredEffect>("SoundTriggeredEffect");
    ComponentTypes::Register<EffectTriggeringAgent>("EffectTriggeringAgent");
    ComponentTypes::Register<MakeZombiesRun>("MakeZombiesRun");
    ComponentTypes::Register<SpotEffectOnCue>("SpotEffectOnCue");
}
}  // namespace WnX
