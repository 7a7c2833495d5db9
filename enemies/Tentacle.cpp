/*
 * Runs a tentacle from its rise to its sinking, together with the level point it stands on. Scene
 * properties arrive as text, Awake resolves the object paths, Configure takes the definition and
 * point left for the instantiation, and Spawn links tentacle and point. From then on PlayUpdate
 * steps a state and one timer, while clip events call Grab and Throw. Damage goes through
 * OnHealthChange, which hands the sinking and the return to TentacleSpawner; its routine sets the
 * state to Hidden and later calls Spawn again.
 */
#include "enemies/Tentacle.h"

#include <cmath>

#include "data/GameDataManager.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "enemies/DamagePopupSide.h"
#include "enemies/Destructible.h"
#include "enemies/GetawayVan.h"
#include "enemies/TentacleSpawner.h"
#include "enemies/Throwable.h"
#include "foundation/Debug.h"
#include "game/DamageDescriptor.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"

// ---- spawn points ---------------------------------------------------------------------------

void TentacleSpawn::Place(Tentacle& standing)
{
    tentacle = &standing;
}

TentacleSpawn* TentacleSpawn::Free()
{
    // Clears only the point's end of the link. The caller has to assign the returned none to its
    // own `spawn`, or the tentacle would keep referring to a point that another may take.
    tentacle = nullptr;
    return nullptr;
}

void TentacleSpawn::FixOrientation()
{
    const GetawayVan* van = GetawayVan::instance();
    if (van == nullptr)
    {
        Kv4::Debug::LogWarning("Van not present in scene");
        return;
    }
    const glm::vec3 towards = van->transform()->position() - transform()->position();
    // A van straight above or below gives no horizontal direction; atan2(0, 0) would yield 0 and
    // turn the point to -90 for no reason.
    if (towards.x == 0 && towards.z == 0)
    {
        return;
    }
    // Pitch and roll stay as placed, only the yaw is replaced. A van along +x gives atan2(1, 0) =
    // 90 degrees, less 90 is a yaw of 0; one along +z gives 0 - 90 = -90.
    glm::vec3 angles = Engine::EulerAngles(transform()->rotation());
    angles.y = glm::degrees(std::atan2(towards.x, towards.z)) - 90.0f;
    transform()->SetRotation(Engine::Euler(angles));
}

bool TentacleSpawn::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "hasThrowStack")
    {
        return Engine::PropertyText::ReadFlag(value, hasThrowStack);
    }
    if (key == "positionTag")
    {
        for (const auto& [name, tag] : TentacleSpawnTypes::kPositionTagNames)
        {
            if (value == name)
            {
                positionTag = tag;
                return true;
            }
        }
    }
    return false;
}

// ---- set-up -----------------------------------------------------------------------------------

bool Tentacle::SetSceneProperty(std::string_view key, std::string_view value)
{
    // Only the path is noted here; Awake turns it into a handle, so these properties have to
    // arrive before Awake runs.
    for (std::string_view k :
         {"animator", "hitRoot", "healthBarRoot", "grabPivot", "autoZoomCollider"})
    {
        if (key == k)
        {
            paths_.emplace_back(std::string(key), std::string(value));
            return true;
        }
    }
    const std::pair<std::string_view, std::shared_ptr<const FoleyAsset>*> sounds[] = {
        {"spawnSFX", &spawnSFX},
        {"damagedSFX", &damagedSFX},
        {"hitSFX", &hitSFX},
        {"grabSFX", &grabSFX},
        {"throwSFX", &throwSFX}};
    for (const auto& [name, field] : sounds)
    {
        if (key == name)
        {
            *field = FoleySound::FromClipNames(value);
            return *field != nullptr;
        }
    }
    if (key == "shakeTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, shakeTime);
    }
    if (key == "shakeIntensity")
    {
        return Engine::PropertyText::ReadNonNegative(value, shakeIntensity);
    }
    if (key == "throwablePrefabs")
    {
        // The value replaces the list instead of adding to it. A name that does not load ends the
        // reading: of "A;B;C" with B missing, A stays in the list and C is not tried.
        throwablePrefabs.clear();
        for (std::string_view name : Engine::Invariant::Split(value, ';'))
        {
            const Engine::GameObject* templ = Engine::Resources::Load(name);
            if (templ == nullptr)
            {
                return false;
            }
            throwablePrefabs.push_back(templ);
        }
        return true;
    }
    return Pawn::SetSceneProperty(key, value);
}

void Tentacle::Awake()
{
    for (const auto& [key, path] : paths_)
    {
        Engine::Transform* found = transform()->Find(path);
        Engine::GameObject* object = found != nullptr ? found->gameObject() : nullptr;
        if (object == nullptr)
        {
            Kv4::Debug::LogErrorf("{0}: no object '{1}' for {2}", name(), path, key);
            continue;
        }
        if (key == "animator")
        {
            animator = object->GetComponent<Anim::Animator>();
        }
        else if (key == "autoZoomCollider")
        {
            autoZoomCollider = object->GetComponent<Physics::SphereCollider>();
        }
        else
        {
            (key == "hitRoot"         ? hitRoot
             : key == "healthBarRoot" ? healthBarRoot
                                      : grabPivot) = object;
        }
    }
    // Reached when the property is absent, its path is wrong or its target lacks the component.
    // The handle may still be empty afterwards, hence the checks where it is used.
    if (!animator)
    {
        animator = GetComponent<Anim::Animator>();
    }
    Pawn::Awake();
}

void Tentacle::Configure(const InstantiationData& data)
{
    Pawn::Configure(data);
    const auto* tentacleDef = data.GetAs<std::shared_ptr<const Constants::TentacleDef>>(
        InstantiationDataType::TentacleDef);
    const auto* point =
        data.GetAs<Engine::Handle<TentacleSpawn>>(InstantiationDataType::TentacleSpawn);
    def = tentacleDef != nullptr ? *tentacleDef : nullptr;
    TentacleSpawn* at = point != nullptr ? point->get() : nullptr;
    // Without a definition there are no timings or damage, without a point nowhere to stand. Spawn
    // has not claimed a point yet, so despawning here leaves none occupied.
    if (def == nullptr || at == nullptr)
    {
        Kv4::Debug::LogErrorf("{0}: spawned without its definition or point", name());
        DespawnSelf();
        return;
    }
    if (def->scale > 0)
    {
        transform()->SetLocalScale(glm::vec3(def->scale));
    }
    // A pooled tentacle may last have sunk away for good.
    processing = false;
    timer = 0;
    if (Anim::Animator* anim = animator.get())
    {
        // Sinking left this flag false. OnHealthChange does not start a sinking while it is false,
        // so a reused tentacle could otherwise neither go down nor be killed.
        anim->SetBool(kActiveId, true);
    }
    Spawn(*at);
}

void Tentacle::Spawn(TentacleSpawn& point)
{
    point.Place(*this);
    spawn = &point;
    state = State::Idle;
    // The kind of attack belongs to the point, so a tentacle that returns elsewhere may change
    // from striking to throwing.
    throws = point.hasThrowStack;
    transform()->SetPositionAndRotation(point.transform()->position(),
                                        point.transform()->rotation());
    currentHpThreshold = def != nullptr ? def->hpDespawnThreshold : 0;
    PlaySound(spawnSFX.get());
    TentacleSpawner* spawner = TentacleSpawner::instance();
    spawner->StartShake(shakeIntensity, shakeTime);
    spawner->UpdateState();
    if (Anim::Animator* anim = animator.get())
    {
        // A trigger set shortly before the sinking may still be pending and would start an old
        // attack as the tentacle rises.
        for (std::int32_t id : {kGrabId, kHitId, kThrowId})
        {
            anim->ResetTrigger(id);
        }
    }
}

// ---- attacks ----------------------------------------------------------------------------------

void Tentacle::PlayUpdate(float deltaTime)
{
    if (def == nullptr)
    {
        return;
    }
    switch (state)
    {
        case State::Idle:
            // hitRate is used as a wait, not a frequency. Subtracting it instead of zeroing the
            // timer keeps the overshoot: with a hitRate of 2, a timer of 2.1 leaves 0.1, so the
            // strike lands after 0.4 more, when kStrikeDelay is reached.
            timer += deltaTime;
            if (timer >= def->hitRate)
            {
                timer -= def->hitRate;
                state = throws ? State::Grab : State::Hit;
                SetTrigger(throws ? kGrabId : kHitId);
                PlaySound(throws ? grabSFX.get() : hitSFX.get());
            }
            break;
        case State::Hit:
            timer += deltaTime;
            if (timer >= kStrikeDelay)
            {
                timer -= kStrikeDelay;
                if (GetawayVan* van = GetawayVan::instance())
                {
                    van->TakeDamage(def->damage, position());
                }
                state = State::Idle;
            }
            break;
        case State::Grab:
            timer += deltaTime;
            if (timer >= def->throwDelay)
            {
                timer -= def->throwDelay;
                // This only starts the throw clip; the object leaves the grip when a clip event
                // calls Throw. Going back to Idle at once lets the wait for the next attack run
                // meanwhile and a pending hide go ahead.
                SetTrigger(kThrowId);
                state = State::Idle;
            }
            break;
        case State::Hidden:
        case State::Unknown:
            timer = 0;
            break;
    }
}

void Tentacle::Grab()
{
    if (throwablePrefabs.empty() || def == nullptr)
    {
        return;
    }
    const Engine::GameObject* templ = throwablePrefabs[static_cast<std::size_t>(
        Engine::Random::Range(0, static_cast<int>(throwablePrefabs.size())))];
    Engine::Transform* pivot = grabPivot ? grabPivot->transform() : transform();
    // Has to be stored before Spawn, so that it is there when the new object is set up.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, def->throwableHp);
    Engine::GameObject* held = PrefabSpawner::Spawn(templ, pivot->position(), pivot->rotation());
    Throwable* thrown = held != nullptr ? held->GetComponent<Throwable>() : nullptr;
    if (thrown == nullptr)
    {
        Kv4::Debug::LogErrorf("{0}: a thrown object's template has no throwable", name());
        if (held != nullptr)
        {
            PrefabSpawner::Despawn(held);
        }
        return;
    }
    throwable = thrown;
    thrown->speed = def->throwSpeed;
    destructible = held->GetComponent<Destructible>();
    if (Destructible* d = destructible.get())
    {
        // A pooled object may still carry the handler of an earlier grab, which would report the
        // break to the wrong tentacle.
        d->onDestruct.clear();
        Engine::Handle<Tentacle> self = this;
        Engine::Handle<Engine::GameObject> object = held;
        d->onDestruct.push_back(
            [self, object]
            {
                if (Tentacle* tentacle = self.get())
                {
                    tentacle->OnThrownObjectDestroyed(object.get());
                }
            });
    }
    held->transform()->SetParent(pivot, false);
    held->transform()->SetLocalPosition(glm::vec3(0.0f));
    held->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
}

void Tentacle::Throw()
{
    Throwable* thrown = throwable.get();
    // An object shot in the grip was already let go by OnThrownObjectDestroyed, so the throw clip
    // then plays out empty-handed.
    if (thrown == nullptr || !thrown->gameObject()->activeInHierarchy())
    {
        return;
    }
    PlaySound(throwSFX.get());
    // Out of the grip: the next grab may take another while this one flies.
    throwable = nullptr;
    // Both are cleared before the flight starts, so that the object breaking in the air or on
    // landing does not count as a loss from the grip.
    destructible = nullptr;
    thrown->transform()->SetParent(nullptr, true);
    Engine::Handle<Tentacle> self = this;
    if (const GetawayVan* van = GetawayVan::instance())
    {
        vanThrowPoint = van->GetRandomThrowPoint();
        thrown->ThrowTo(vanThrowPoint, thrown->transform()->position(),
                        [self](Engine::GameObject* object)
                        {
                            if (Tentacle* tentacle = self.get())
                            {
                                tentacle->OnThrowComplete(object);
                            }
                        });
    }
    else
    {
        OnThrowComplete(thrown->gameObject());
    }
    // A tentacle hurt enough while it grabbed is already sinking away: it stays down.
    if (state != State::Hidden)
    {
        state = State::Idle;
    }
}

void Tentacle::OnThrowComplete(Engine::GameObject* thrown)
{
    // An object shot down in flight was despawned by the handler set in Grab, so its arrival costs
    // the van nothing.
    if (thrown == nullptr || !thrown->activeInHierarchy())
    {
        return;
    }
    if (Destructible* d = thrown->GetComponent<Destructible>())
    {
        d->OnDestruct();
    }
    if (GetawayVan* van = GetawayVan::instance(); van != nullptr && def != nullptr)
    {
        van->TakeDamage(def->damage, vanThrowPoint);
    }
}

void Tentacle::OnThrownObjectDestroyed(Engine::GameObject* object)
{
    const Throwable* held = throwable.get();
    if (held != nullptr && held->gameObject() == object)
    {
        throwable = nullptr;
        destructible = nullptr;
        // Broken before the throw was triggered. The timer is not reset, so the time spent holding
        // counts towards the next hitRate, and a hide that waits for Grab to end can proceed.
        if (state == State::Grab)
        {
            SetTrigger(kGrabId);
            state = State::Idle;
        }
    }
    if (object != nullptr)
    {
        PrefabSpawner::Despawn(object);
    }
}

bool Tentacle::OnAnimationEvent(const Anim::AnimationEvent& event)
{
    if (event.functionName == "Grab")
    {
        Grab();
        return true;
    }
    if (event.functionName == "Throw")
    {
        Throw();
        return true;
    }
    return false;
}

// ---- damage -----------------------------------------------------------------------------------

void Tentacle::OnHealthChange(const HealthChangeDescriptor& hpDesc)
{
    Pawn::OnHealthChange(hpDesc);
    const std::int32_t amount = hpDesc.damageDescriptor.amount;
    TentacleSpawner* spawner = TentacleSpawner::instance();
    // Done before the early return below, so damage taken while sinking or down still lowers the
    // wave's common health.
    spawner->UpdateGlobalHealth(amount);
    if (DamagePopupSide* popups = DamagePopupSide::Source(); popups != nullptr && def != nullptr)
    {
        popups->ShowScorePopup(hpDesc, def->cash, false);
    }
    currentHpThreshold -= amount;
    const Anim::Animator* anim = animator.get();
    const bool active = anim == nullptr || anim->GetBool(kActiveId);
    // Either the threshold or the health running out sends it down. With a threshold of 40 and a
    // health of 100, hits of 25 leave 15, then -10: the second one sinks it alive. A missing
    // animator counts as active.
    if ((currentHpThreshold > 0 && health > 0) || !active || processing)
    {
        return;
    }
    // Without this, each further hit would start another hide sequence for the same tentacle.
    processing = true;
    if (Anim::Animator* a = animator.get())
    {
        a->SetBool(kActiveId, false);
    }
    PlaySound(damagedSFX.get());
    // Death takes the same path: the routine looks at the health after the sinking and calls Kill.
    // The state is not set to Hidden here because a grab in progress is finished first.
    spawner->StartHideAndReturn(*this);
}

// ---- presentation ----------------------------------------------------------------------------

Engine::Transform* Tentacle::GetHitRoot()
{
    return hitRoot ? hitRoot->transform() : transform();
}

Engine::Transform* Tentacle::GetHealthBarFollowTransform()
{
    return healthBarRoot ? healthBarRoot->transform() : transform();
}

Engine::Transform* Tentacle::GetAutoZoomRoot() const
{
    const Physics::SphereCollider* sphere = autoZoomCollider.get();
    return sphere != nullptr ? sphere->transform() : transform();
}

float Tentacle::GetAutoZoomSize() const
{
    const Physics::SphereCollider* sphere = autoZoomCollider.get();
    return sphere != nullptr ? sphere->radius() : 0.0f;
}

Physics::Collider* Tentacle::GetAimColliders(std::vector<Physics::Collider*>& parts)
{
    parts.clear();
    if (Physics::Collider* body = GetComponent<Physics::Collider>())
    {
        parts.push_back(body);
    }
    return nullptr;
}

void Tentacle::PlaySound(const FoleyAsset* sound) const
{
    AudioController* audio = sound != nullptr ? AudioController::FindOrLoad() : nullptr;
    if (audio != nullptr)
    {
        audio->PlayFoleyAt(sound, position(), kSoundPriority, 1.0f, false);
    }
}

void Tentacle::SetTrigger(std::int32_t id)
{
    // Without an animator the trigger is dropped. Strikes still land, being timed by PlayUpdate,
    // but Grab and Throw depend on clip events.
    if (Anim::Animator* anim = animator.get())
    {
        anim->SetTrigger(id);
    }
}
