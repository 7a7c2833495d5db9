// The zombie's side of knock-downs, collisions, area effects, the dance and the big head.
#include <any>
#include <cmath>

#include "data/ZombieDefs.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefParam.h"
#include "foundation/Debug.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/SplineWalker.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/nav/NavAgents.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace
{
// In the head bone's local space, so the effect keeps its place beside the head as the bone turns.
constexpr glm::vec3 kInjuredFxOffset{-0.3f, 0.3f, 0.0f};

// Changes flags only; renderers and colliders follow when the flag pass next runs. KeepColliders
// is dropped too, so that it does not carry over into a later hide.
void QueueRevealAll(ThiefState& state)
{
    state.Set(ThiefFlags::HideLowerBody | ThiefFlags::HideUpperBody | ThiefFlags::HideAttachments |
                  ThiefFlags::KeepColliders,
              false);
}

// Moves the navigation agent to the given position, but only when it exists and is enabled;
// otherwise the call is silently skipped.
void WarpAgent(ThiefController* controller, glm::vec3 position)
{
    if (controller != nullptr && controller->agent != nullptr && controller->agent->enabled())
    {
        controller->agent->Warp(position);
    }
}
}  // namespace

// ---- forces ----

void Thief::ApplyForce(const Ragdoll::ForceAction& action)
{
    ClearMiniMe();
    EndVanAttack();
    if (animator != nullptr)
    {
        // The speed is zeroed while the animator is still on, so it does not come back with the
        // old running speed. The animator then stays off while the ragdoll moves the bones, until
        // OnRecover turns it on again.
        animator->SetFloat(ThiefParam::kSpeedID, 0.0f);
        animator->SetEnabled(false);
    }
    if (ragdoll)
    {
        ragdoll->WakeUp(action);
    }
}

void Thief::AckKnockedOut()
{
    if (gameObject() == nullptr || isDestroying())
    {
        return;
    }
    if (ragdoll && affliction)
    {
        // A ragdoll already at rest goes straight to standing up with the default panic time; one
        // still moving is marked as down, with the timer at 1 second.
        if (ragdoll->sleeping())
        {
            affliction->current = ThiefAffliction::Affliction::StandUp;
            affliction->Resolved = ThiefAffliction::Affliction::None;
            affliction->knockoutTimer = Constants::Thief::defaultKnockoutPanicTime();
        }
        else
        {
            affliction->current = ThiefAffliction::Affliction::Down;
            affliction->knockoutTimer = 1.0f;
            affliction->Resolved = ThiefAffliction::Affliction::None;
        }
    }
    QueueRevealAll(_state);
    // Dropped at once, while the reveal queued above waits for the flag pass.
    DropCarriedItem();
    if (thiefController != nullptr)
    {
        thiefController->KnockedOut();
    }
}

// ---- the knock-down timeline ----

void Thief::OnRecover()
{
    QueueRevealAll(_state);
    if (auto* body = GetComponent<Physics::Rigidbody>())
    {
        // Kinematic, so forces no longer push the body while animation and navigation move it.
        body->SetIsKinematic(true);
    }
    // Skipped if an effect is still held: a second knock-down before standing up would otherwise
    // overwrite the handle and leave the first effect behind.
    if (!injuredFx)
    {
        if (const Engine::GameObject* fx = ThiefLevel::InjuredFxTemplate();
            fx != nullptr && headBone != nullptr)
        {
            injuredFx = PrefabSpawner::Spawn(fx, headBone->TransformPoint(kInjuredFxOffset),
                                             glm::quat(1, 0, 0, 0));
        }
    }
    // Stays 0 when no ragdoll was awake, and then no face-up or face-down trigger is fired.
    int side = 0;
    if (ragdoll && ragdoll->awake)
    {
        // The sign of the result picks the get-up animation: zero or more means face up, negative
        // means face down.
        side = ragdoll->Sleep() >= 0 ? 1 : -1;
        if (!ragdoll->bones.empty())
        {
            // Normally the zombie moves to where the first bone came to rest. If that spot is
            // under the ground, the zombie's own position is kept and the bone's rest position is
            // moved to it instead.
            if (groundRest.underGround)
            {
                ragdoll->bones[0].sleepPosition = transform()->position();
            }
            else
            {
                transform()->SetPosition(ragdoll->bones[0].sleepPosition);
            }
        }
    }
    // Must come after the move above, or the agent would be warped to the place where the fall
    // began.
    WarpAgent(thiefController, position());
    if (animator != nullptr)
    {
        animator->SetEnabled(true);
        animator->SetBool(ThiefParam::kDeathID, false);
        if (side != 0)
        {
            animator->SetTrigger(side > 0 ? ThiefParam::kFaceUp : ThiefParam::kFaceDown);
            // Advances the animator by a full second right away, so the trigger just set is acted
            // on here and not on a later frame.
            animator->Update(1.0f);
        }
    }
    _state.Set(ThiefFlags::Injured, true);
    // Forces the next flag pass, which rewrites the injured parameter even if the flag itself did
    // not change.
    _state.flushFlags = true;
    groundRest.Reset();
}

// Clearing Injured also leads the next flag pass to release the effect beside the head. The full
// attack delay and the trigger reset keep an attack requested before the fall from firing as soon
// as the zombie is up.
void Thief::OnStandUp()
{
    _state.Set(ThiefFlags::Injured, false);
    EndVanAttack();
    attackTimer = TIME_BETWEEN_ATTACKS;
    if (animator != nullptr)
    {
        animator->ResetTrigger(ThiefParam::kAttackID);
    }
}

void Thief::OnFinishStandingUp()
{
    if (thiefController == nullptr)
    {
        Kv4::Debug::LogError("Standing up with no valid controller");
        Kv4::Debug::Infof("{0} FinishStandingUp", name());
        return;
    }
    // The agent is put at the zombie's position before travel starts, so the path begins where the
    // zombie stands.
    WarpAgent(thiefController, position());
    thiefController->StartTravel(nullptr);
}

void Thief::Signal(ThiefAffliction::Affliction signal)
{
    if (affliction)
    {
        affliction->Signal(signal, netID());
    }
}

void Thief::OnSignal(const IRoutable& signal)
{
    // The pointer form of any_cast gives null for another payload type instead of throwing, so
    // unrelated signals are ignored.
    const auto* step = std::any_cast<ThiefAffliction::Affliction>(&signal.payload());
    if (step == nullptr || !affliction)
    {
        return;
    }
    affliction->OnSignal(*step);
    if (*step == ThiefAffliction::Affliction::BigHeaded)
    {
        ReportEffect(AreaEffectType::BigHead);
    }
}

bool Thief::anyAffliction() const
{
    return affliction && affliction->current != ThiefAffliction::Affliction::None;
}

float Thief::afflictionTimeRemaining() const
{
    return affliction ? affliction->knockoutTimer : 0.0f;
}

bool Thief::isRecovering() const
{
    return affliction && affliction->current == ThiefAffliction::Affliction::Recover;
}

// Either field counts: AckKnockedOut sets the current one to StandUp and clears the resolved one,
// and that already reads as standing up.
bool Thief::isStandingUp() const
{
    return affliction && (affliction->current == ThiefAffliction::Affliction::StandUp ||
                          affliction->Resolved == ThiefAffliction::Affliction::StandUp);
}

// ---- collisions ----

void Thief::OnCollisionEffect(const Physics::Collision& c)
{
    Physics::Collider* other = c.other.get();
    if (other == nullptr)
    {
        return;
    }
    // An awake ragdoll is excluded, so a zombie already knocked down takes no further vehicle hits
    // through here.
    if (inGame() && (!ragdoll || !ragdoll->awake))
    {
        const int layer = other->gameObject()->layer();
        // The mask has one bit per layer: layer 9 is tested as 1 << 9, or 512.
        if ((ThiefLevel::VehicleLayers() & (1u << static_cast<unsigned>(layer))) == 0)
        {
            return;
        }
        // A vehicle crawling along its spline only nudges the zombie over.
        const auto* walker = other->gameObject()->GetComponent<Engine::SplineWalker>();
        // Without a spline walker the full damage applies. Zero damage still goes through
        // OnTakeDamage below, so the push is delivered.
        const int damage = walker != nullptr && walker->speed < 1.0f
                               ? 0
                               : Constants::Thief::defaultVehicularCollisionDamage();
        glm::vec3 d(0.0f);
        for (int i = 0; i < c.contactCount; ++i)
        {
            d += c.contacts[static_cast<std::size_t>(i)].normal;
        }
        // Opposing contact normals can cancel out, and normalizing a zero vector would give NaN,
        // so straight up is used instead.
        d = glm::length(d) > 1e-6f ? glm::normalize(d) : glm::vec3(0, 1, 0);
        // Makes the push always point upwards. A side hit with normal (1, 0, 0) becomes (1, 0.5,
        // 0), then (20, 10, 0) after scaling, and (20, 30, 0) with the added lift.
        d.y = std::max(0.5f, std::abs(d.y));
        d *= 20.0f;
        d.y += 20.0f;
        DamageDescriptor hit;
        hit.type = DamageType::Collision;
        hit.amount = damage;
        hit.effectDirection = d;
        hit.hitPoint = c.contactCount > 0 ? c.contacts[0].point : position();
        OnTakeDamage(hit);
        return;
    }
    // Compares the squared speed, so the sound needs an impact of about 0.32 units per second or
    // more.
    if (!inGame() && ragdoll && ragdoll->permaFreeze &&
        glm::dot(c.relativeVelocity, c.relativeVelocity) >= 0.1f)
    {
        glm::vec3 mean(0.0f);
        for (int i = 0; i < c.contactCount; ++i)
        {
            mean += c.contacts[static_cast<std::size_t>(i)].point;
        }
        if (c.contactCount > 0)
        {
            mean /= static_cast<float>(c.contactCount);
        }
        ThiefLevel::PlayOneShot(ThiefLevel::FrozenCollisionFoley(), mean, 128, 1.0f);
    }
}

// ---- area effects ----

bool Thief::OnAreaEffectEnter(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                              glm::vec3 position)
{
    // The base class goes first; the controller is asked only if the base did not take the effect.
    if (ThiefBase::OnAreaEffectEnter(def, position))
    {
        return true;
    }
    return thiefController != nullptr && thiefController->OnAreaEffectEnter(def, position);
}

bool Thief::OnAreaEffectExit(const std::shared_ptr<const Constants::AreaEffectDef>& def)
{
    return ThiefBase::OnAreaEffectExit(def);
}

bool Thief::CanTriggerAreas(const GameAgent* listener) const
{
    // Trap immunity applies only to sniper trap listeners; any other listener, or none, can be
    // triggered.
    return !(listener != nullptr && dynamic_cast<const SniperTrapListener*>(listener) != nullptr &&
             _state.TrapImmune());
}

// ---- dance ----

void Thief::StartBoogie(float rotation)
{
    // A repeated start is ignored, so the first rotation and start time hold for the whole dance.
    if (_state.Boogie())
    {
        return;
    }
    _boogieRotation = rotation;
    _boogieStartTime = ThiefLevel::GameTime();
    _state.Set(ThiefFlags::Boogie, true);
}

void Thief::EndBoogie()
{
    if (!_state.Boogie())
    {
        return;
    }
    _state.Set(ThiefFlags::Boogie, false);
    if (gamePlayer)
    {
        // Adds the length of this dance to the player's running total, which works because
        // EndBoogie returns early when no dance is on.
        gamePlayer->boogieTime += ThiefLevel::GameTime() - _boogieStartTime;
    }
}

// ---- big head ----

void Thief::SetBigHead(float scale, bool big)
{
    if (gameObject() == nullptr || isDestroying())
    {
        return;
    }
    // Each growth multiplies the stored scale and each shrink divides it again, so effects stack:
    // two of scale 2 give 4, and ending one gives 2. The scale must not be zero.
    if (big)
    {
        ++_bigHeadCount;
        SetHeadScale(headScale() * scale);
        ShowFx(EffectType::BigHeadInflate);
    }
    else
    {
        --_bigHeadCount;
        SetHeadScale(headScale() * (1.0f / scale));
        ShowFx(EffectType::BigHeadDeflate);
        if (_bigHeadCount < 0)
        {
            _bigHeadCount = 0;
            Kv4::Debug::LogError("Shrinking head too many times!");
        }
    }
    // Only the displayed size is capped. The stored scale keeps its full value, so later shrinks
    // still bring it back to where it began.
    ScaleHeadDisplay(std::min(headScale(), MAX_HEAD_SCALE));
}

void Thief::ScaleHeadDisplay(float scale)
{
    if (headBone != nullptr)
    {
        headBone->SetLocalScale(glm::vec3(scale));
    }
    Engine::GameObject* mask = _mask.get();
    // A zero or negative scale stops here because the mask size is divided by it. At scale 2 the
    // mask's local scale is halved, which cancels the doubled head.
    if (mask == nullptr || scale <= 0)
    {
        return;
    }
    // The mask keeps its size on the grown head; its mesh scale goes to this zombie's mask
    // block, since the mask material is shared by every zombie wearing that mask.
    mask->transform()->SetLocalScale(maskScaleModifier / scale);
    static const int meshScaleId = Render::Shader::PropertyToID("_MeshScale");
    _maskMaterialProperties.SetFloat(meshScaleId, scale);
    if (Render::MeshRenderer* renderer = maskRenderer.get())
    {
        renderer->SetPropertyBlock(_maskMaterialProperties);
    }
}

// The effect is spawned without being attached to the head, so it follows only as often as this is
// called.
void Thief::PlaceInjuredFx()
{
    if (Engine::GameObject* fx = injuredFx.get(); fx != nullptr && headBone != nullptr)
    {
        fx->transform()->SetPosition(headBone->TransformPoint(kInjuredFxOffset));
    }
}
