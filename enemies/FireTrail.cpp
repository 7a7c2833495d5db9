/*
 * Lays fire patches behind a burning zombie and lets them set others alight. DropFire measures the
 * way walked and takes patches from the pool, handing each its effect and the dropper's id.
 * FireTrail burns down its timer, remembers whom it has burned and returns itself to the pool.
 */
#include "enemies/FireTrail.h"

#include <algorithm>

#include "data/AreaEffectDef.h"
#include "enemies/Thief.h"
#include "game/Effector.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"

namespace
{
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};
}

// ---- the burning zombie ----

void DropFire::Start()
{
    GameStateManager::RegisterPlayUpdateable(this);
    // Remembered so that OnDestroy unregisters only what Start really registered.
    registered_ = true;
    if (const Thief* thief = GetComponent<Thief>())
    {
        _thiefID = thief->netID();
    }
}

void DropFire::OnDestroy()
{
    if (registered_)
    {
        GameStateManager::UnRegisterPlayUpdateable(this);
        registered_ = false;
    }
}

void DropFire::PlayUpdate(float deltaTime)
{
    (void)deltaTime;
    const glm::vec3 here = transform()->position();
    // Straight distance from the last patch, not the path walked: circling within 1.5 units drops
    // nothing.
    if (glm::distance(here, _lastFlamePos) >= DISTANCE_PER_FLAME)
    {
        _lastFlamePos = here;
        DropPrefab();
    }
}

FireTrail* DropFire::DropPrefab()
{
    const GameAssets* assets = GameController::assets();
    const Engine::GameObject* templ = assets != nullptr ? assets->fireDropPrefab.get() : nullptr;
    Engine::GameObject* patch =
        PrefabSpawner::InstantiatePooled(templ, transform()->position(), kNoRotation);
    FireTrail* trail = patch != nullptr ? patch->GetComponent<FireTrail>() : nullptr;
    if (trail != nullptr)
    {
        // Must come after the patch is enabled, because OnEnable clears the list this id goes
        // into.
        trail->MarkBurned(_thiefID);
        trail->SetDef(_def);
    }
    return trail;
}

// ---- the patch ----

void FireTrail::Awake()
{
    if (particles.get() == nullptr)
    {
        particles = GetComponentInChildren<Particles::ParticleSystem>(true);
    }
}

void FireTrail::RemapReferences(const Engine::CloneMap& map)
{
    particles = map.Remap(particles);
}

void FireTrail::OnEnable()
{
    // A patch from the pool burns anew for whoever steps in.
    _burnedThieves.clear();
    Configure(kBurnTime);
    GameStateManager::RegisterPlayUpdateable(this);
}

void FireTrail::OnDisable()
{
    GameStateManager::UnRegisterPlayUpdateable(this);
}

void FireTrail::Configure(float duration)
{
    _burnTimer = duration;
    if (Particles::ParticleSystem* p = particles.get())
    {
        // Stopped before the duration changes and then played from the start, so the flames match
        // the new timer.
        p->Stop();
        p->duration = duration;
        p->Play();
    }
}

void FireTrail::MarkBurned(int thiefID)
{
    _burnedThieves.push_back(thiefID);
}

void FireTrail::PlayUpdate(float deltaTime)
{
    _burnTimer -= deltaTime;
    if (_burnTimer <= 0)
    {
        // Disabling the patch on its way back to the pool also unregisters it.
        PrefabSpawner::Despawn(gameObject());
    }
}

void FireTrail::OnTriggerEnter(Physics::Collider& other)
{
    // A limb's collider leads to the zombie's own effector; no effector, or one that is no Thief,
    // gives null.
    auto* zombie = dynamic_cast<Thief*>(EffectorAux::GetRootEffector<Effector>(other));
    if (zombie == nullptr)
    {
        return;
    }
    const int id = zombie->netID();
    if (std::find(_burnedThieves.begin(), _burnedThieves.end(), id) != _burnedThieves.end())
    {
        return;
    }
    // Noted before the effect is applied, so another limb of the same zombie entering the patch is
    // ignored.
    _burnedThieves.push_back(id);
    zombie->OnAreaEffectEnter(_def, transform()->position());
}
