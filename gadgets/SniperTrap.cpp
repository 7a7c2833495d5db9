/*
 * Runs placed traps from arming to removal. Configuring resets a pooled trap, enters it in a list
 * shared by the traps and shows its reach; an entry into its area then only marks it as triggered,
 * and the play update counts the delay and explodes it. An explosion triggers its neighbours in
 * turn, so a chain spreads through their own delays. The tentacle trap builds on the same life
 * cycle but strikes thieves within its radius on each update, and plays a hiding phase before it
 * goes back to the pool. Its goo is timed to outlast that phase.
 */
#include "gadgets/SniperTrap.h"

#include <algorithm>
#include <cmath>

#include "data/AreaEffectDef.h"
#include "data/GadgetData.h"
#include "data/GameGlobals.h"
#include "effects/SpotEffects.h"
#include "enemies/Ragdoll.h"
#include "game/AreaTrigger.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/anim/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace
{
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};
// The ray that finds the ground under a trap starts this far above it.
constexpr float kGroundRayLift = 0.3f;
constexpr float kGroundRayLength = 1000.0f;
// A trap still moving faster than this follows the ground with its disc.
constexpr float kRestingSpeed = 0.1f;
// Steeper ground than this shows the disc flat.
constexpr float kFlatEnough = 0.5f;

const Audio::Clip* LoadClip(std::string_view name)
{
    return name.empty() ? nullptr : Audio::Clip::Load(name);
}

// The shortest rotation that carries one unit vector onto another. The angle comes from the dot
// product: 0.5 gives 60 degrees about the axis perpendicular to both.
glm::quat FromTo(glm::vec3 from, glm::vec3 to)
{
    const float d = glm::dot(from, to);
    // Nearly equal directions have a cross product too short to give a reliable axis, so no turn
    // is made.
    if (d > 0.9999f)
    {
        return kNoRotation;
    }
    const glm::vec3 axis = glm::cross(from, to);
    // Past the test above, a vanishing cross product means opposite directions. Any perpendicular
    // axis would do for the half turn, and the right axis is perpendicular to the up vector this
    // is called with.
    if (glm::length(axis) < 1e-6f)
    {
        return Engine::AngleAxis(180.0f, Engine::kRight);
    }
    return Engine::AngleAxis(glm::degrees(std::acos(std::clamp(d, -1.0f, 1.0f))),
                             glm::normalize(axis));
}
}  // namespace

// ---- the mine -------------------------------------------------------------------------------

SniperTrap::SniperTrap(const SniperTrap& other)
    : GameAgent(other),
      SniperTrapListener(other),
      GameStateManager::IPlayUpdateable(other),
      ISpawnable(other),
      armSFX(other.armSFX),
      triggerSFX(other.triggerSFX),
      paths_(other.paths_)
{
}

bool SniperTrap::SetPath(std::string_view key, std::string_view value)
{
    // A key set twice keeps its last value, so there is at most one entry per key.
    for (auto& [k, v] : paths_)
    {
        if (k == key)
        {
            v = std::string(value);
            return true;
        }
    }
    paths_.emplace_back(std::string(key), std::string(value));
    return true;
}

const std::string* SniperTrap::PathOf(std::string_view key) const
{
    for (const auto& [k, v] : paths_)
    {
        if (k == key)
        {
            return &v;
        }
    }
    return nullptr;
}

bool SniperTrap::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "radiusFX" || key == "flashyLight" || key == "rangeRadiusRing" ||
        key == "rangeIndicator" || key == "triggerRangeIndicator")
    {
        // Only the path is kept here; the child itself is looked up when the trap awakes.
        return SetPath(key, value);
    }
    if (key == "armSFX")
    {
        armSFX = LoadClip(value);
        // The result tells whether a clip was loaded, so an empty name or a failed load reports
        // false.
        return armSFX != nullptr;
    }
    if (key == "triggerSFX")
    {
        triggerSFX = LoadClip(value);
        return triggerSFX != nullptr;
    }
    return false;
}

void SniperTrap::Awake()
{
    // Null when the path was never set or leads to no child; the trap then works without that
    // part.
    const auto child = [this](std::string_view key) -> Engine::GameObject*
    {
        const std::string* path = PathOf(key);
        const Engine::Transform* t = path != nullptr ? transform()->Find(*path) : nullptr;
        return t != nullptr ? t->gameObject() : nullptr;
    };
    radiusFX = child("radiusFX");
    flashyLight = child("flashyLight");
    const auto mark = [&child](std::string_view key)
    {
        const Engine::GameObject* o = child(key);
        return Engine::Handle<GadgetRangeMark>(o != nullptr ? o->GetComponent<GadgetRangeMark>()
                                                            : nullptr);
    };
    rangeRadiusRing = mark("rangeRadiusRing");
    rangeIndicator = mark("rangeIndicator");
    triggerRangeIndicator = mark("triggerRangeIndicator");
    beepCue = GetComponentInChildren<SpotEffectOnCue>(true);
    if (AreaTrigger* trigger = GetComponentInChildren<AreaTrigger>(true))
    {
        areaTrigger = trigger;
        // Makes this trap the receiver of the area's entries, which arrive in OnAreaTriggerEnter.
        trigger->listener = Engine::Handle<GameAgent>(this);
        trigger->collider = trigger->GetComponent<Physics::SphereCollider>();
    }
}

void SniperTrap::OnEnable()
{
    // The flag keeps registration and removal in pairs, so a repeated enable does not register
    // twice and the call from OnDestroy after a disable does nothing more.
    if (!_registered)
    {
        GameStateManager::RegisterPlayUpdateable(this);
        _registered = true;
    }
}

void SniperTrap::OnDisable()
{
    if (_registered)
    {
        GameStateManager::UnRegisterPlayUpdateable(this);
        _registered = false;
    }
    // A trap taken back by its pool by other means is no longer placed.
    std::erase(_sniperTraps, this);
}

void SniperTrap::OnDestroy()
{
    OnDisable();
    std::erase(_sniperTraps, this);
}

void SniperTrap::SetTriggerOn(bool on)
{
    if (AreaTrigger* trigger = areaTrigger.get())
    {
        trigger->gameObject()->SetActive(on);
    }
}

void SniperTrap::PlayFoley(const Audio::Clip* clip) const
{
    if (clip != nullptr && LevelSoundPlayer::Source() != nullptr)
    {
        LevelSoundPlayer::Source()->PlayFoleyAt(*clip, transform()->position(), kFoleyPriority,
                                                1.0f);
    }
}

void SniperTrap::Configure(const InstantiationData& data)
{
    GameAgent::Configure(data);
    // A trap that already has an id keeps it; only a zero id is replaced, and only while a level
    // exists.
    if (_netID == 0)
    {
        if (GameController* level = GameController::instance())
        {
            _netID = level->AllocNetID();
        }
    }
    // Added at the back before the count is taken, so the front is the oldest trap and the new one
    // counts towards the limit. With a limit of 3, placing a fourth removes the first, unless that
    // one is already triggered: it is then left to explode and all four stay for now.
    _sniperTraps.push_back(this);
    if (static_cast<int>(_sniperTraps.size()) > Constants::GameGlobals::maxActiveExplosiveMines &&
        !_sniperTraps.front()->_triggered)
    {
        _sniperTraps.front()->DestroySelf();
    }
    // Cleared first, so that a pooled trap given no trap data ends with no effect, radius or delay
    // instead of its previous ones.
    _areaEffectDef = nullptr;
    _explosionDelay = 0;
    if (const auto* def =
            data.GetAs<std::shared_ptr<const GadgetData>>(InstantiationDataType::GadgetData, true))
    {
        if (const auto trap = std::dynamic_pointer_cast<const TrapGadgetData>(*def))
        {
            _areaEffectDef = trap->AreaEffectDef();
            _explosionDelay = trap->triggerDelay();
        }
    }
    // Zero here means no time limit, as the update only counts down a positive life.
    _lifeTime = _areaEffectDef ? _areaEffectDef->duration : 0.0f;
    _triggered = false;
    _exploded = false;
    _accumulatedDelay = 0;
    // Triggering switched the area off, so a reused trap must have it switched on again.
    SetTriggerOn(true);
    PlayFoley(armSFX);
    // A pooled trap may have served as a presentation copy, which hides its marks.
    for (const auto& m : {rangeRadiusRing, rangeIndicator, triggerRangeIndicator})
    {
        if (GadgetRangeMark* shown = m.get())
        {
            shown->gameObject()->SetActive(!_isPresentation);
        }
    }
    if (!_isPresentation)
    {
        // Needs the area effect definition set above, since both radii come from it.
        ActivateRadiusVisualisation();
    }
    if (Engine::GameObject* light = flashyLight.get())
    {
        light->SetActive(false);
    }
}

float SniperTrap::GetRadius() const
{
    // The distance at which the trap is set off, as opposed to the effect radius, which the blast
    // and the range marks use.
    return _areaEffectDef ? _areaEffectDef->triggerRadius : 0.0f;
}

void SniperTrap::ActivateRadiusVisualisation()
{
    PlaceRadiusDisc();
    const float reach = _areaEffectDef ? _areaEffectDef->effectRadius : 0.0f;
    for (const auto& m : {rangeIndicator, rangeRadiusRing})
    {
        if (GadgetRangeMark* shown = m.get())
        {
            shown->ShowRange(reach);
        }
    }
}

void SniperTrap::PlaceRadiusDisc()
{
    Engine::GameObject* disc = radiusFX.get();
    if (disc == nullptr)
    {
        return;
    }
    const GameController* level = GameController::instance();
    const glm::vec3 here = transform()->position();
    Physics::RaycastHit hit;
    // Starting above the trap lets the ray meet a floor that lies level with the trap's own
    // position. Without a level, all layers are tested.
    const bool ground =
        Physics::Raycast(here + kGroundRayLift * Engine::kUp, -Engine::kUp, hit, kGroundRayLength,
                         level != nullptr ? level->floorLayers() : Physics::kAllLayers,
                         Physics::QueryTriggers::Ignore);
    // Over a drop with no floor in range there is nothing to draw on, so the disc is hidden until
    // a later placement finds ground.
    disc->SetActive(ground);
    if (!ground)
    {
        return;
    }
    // The circle in which the trigger sphere meets the ground.
    const float h = glm::distance(here, hit.point);
    const float r = GetRadius();
    // By Pythagoras: a trigger radius of 5 with the trap 3 above the ground gives 25 - 9 = 16, a
    // circle of radius 4. At a height of 6 the sphere does not reach the ground and the radius is
    // 0.
    const float squared = r * r - h * h;
    const float groundRadius = squared > 0 ? std::sqrt(squared) : 0.0f;
    // The dot product is the cosine of the slope, so 0.5 means that ground steeper than 60 degrees
    // gets a level disc.
    const glm::vec3 up = glm::dot(hit.normal, Engine::kUp) < kFlatEnough ? Engine::kUp : hit.normal;
    if (GadgetRangeMark* trigger = triggerRangeIndicator.get())
    {
        trigger->ShowRange(groundRadius);
    }
    // Scaled in its own plane only, before it is tilted to the ground; the thickness stays at 1.
    disc->transform()->SetLocalScale(glm::vec3(groundRadius, 1.0f, groundRadius));
    disc->transform()->SetPositionAndRotation(hit.point, FromTo(Engine::kUp, up));
}

void SniperTrap::OnAreaTriggerEnter(Effector& other)
{
    (void)other;
    Trigger();
}

void SniperTrap::OnAreaTriggerEnter(const EffectorSet& others)
{
    if (!others.empty())
    {
        // A set of several effectors triggers once, the same as a single entry.
        Trigger();
    }
}

void SniperTrap::Trigger()
{
    // A second entry or a neighbour's blast must not cue the beep again. This also ends a chain
    // between two traps within each other's reach.
    if (_triggered)
    {
        return;
    }
    // Nothing explodes here: the play update sees the flag and starts counting the delay from its
    // next run.
    _triggered = true;
    if (Engine::GameObject* disc = radiusFX.get())
    {
        disc->SetActive(false);
    }
    // With the area off, further entries are not looked for while the delay runs.
    SetTriggerOn(false);
    if (SpotEffectOnCue* beep = beepCue.get())
    {
        beep->CueWithName("onTrigger");
    }
    if (Engine::GameObject* light = flashyLight.get())
    {
        light->SetActive(true);
    }
}

void SniperTrap::PlayUpdate(float deltaTime)
{
    if (_isPresentation)
    {
        return;
    }
    if (!_triggered)
    {
        const Physics::Rigidbody* body = GetComponent<Physics::Rigidbody>();
        // A thrown trap moves its marks along until it comes to rest; a kinematic or missing body
        // needs no such refresh, as the marks were placed on configuring.
        if (body != nullptr && !body->isKinematic() &&
            glm::length(body->velocity()) > kRestingSpeed)
        {
            ActivateRadiusVisualisation();
        }
    }
    else if (!_exploded)
    {
        _accumulatedDelay += deltaTime;
        // A delay of 0 explodes on the first update after the trigger, and one of 0.5 on the
        // update whose total reaches 0.5.
        if (_explosionDelay <= _accumulatedDelay)
        {
            Explode();
            // The explosion has already begun the trap's removal, so its life must not be counted
            // down and ended a second time.
            return;
        }
    }
    // Life also runs while a triggered trap waits out its delay. A life that started at 0 never
    // enters here, so such a trap does not expire.
    if (_lifeTime > 0)
    {
        _lifeTime -= deltaTime;
        if (_lifeTime <= 0)
        {
            DestroySelf();
        }
    }
}

void SniperTrap::Explode()
{
    // Set before anything else, so that a trap which stays around after the blast, as a hiding one
    // does, cannot explode again.
    _exploded = true;
    const glm::vec3 here = transform()->position();
    if (_areaEffectDef && _areaEffectDef->prefab)
    {
        // The definition has to be stored before the spawn that is to use it.
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::AOEDef, _areaEffectDef);
        PrefabSpawner::Spawn(_areaEffectDef->prefab.get(), here, kNoRotation);
    }
    PlayFoley(triggerSFX);
    const float radius = _areaEffectDef ? _areaEffectDef->effectRadius : 0.0f;
    // Walks a copy, so a change to the shared list during the loop cannot upset it.
    for (SniperTrap* other : std::vector<SniperTrap*>(_sniperTraps))
    {
        const glm::vec3 d = other->transform()->position() - here;
        // Squares are compared to spare the root: a neighbour 3 away from a blast of radius 4
        // gives 9 < 16 and is triggered. One exactly on the edge is not.
        if (other != this && glm::dot(d, d) < radius * radius)
        {
            other->Trigger();
        }
    }
    // Comes last because the position, definition and list are all read above.
    DestroySelf();
}

void SniperTrap::DestroySelf()
{
    Remove();
}

void SniperTrap::Remove()
{
    // Leaves the list before going back to the pool, so neither the limit nor a blast finds a trap
    // that is no longer placed.
    std::erase(_sniperTraps, this);
    PrefabSpawner::DestroyPooled(gameObject());
}

// ---- the tentacle trap ----------------------------------------------------------------------

bool TentacleTrap::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "tentaclePivot")
    {
        return SetPath(key, value);
    }
    if (key == "hitSFX")
    {
        hitSFX = LoadClip(value);
        return hitSFX != nullptr;
    }
    // Keys not known here go to the base, so the mine's properties work on this trap as well.
    return SniperTrap::SetSceneProperty(key, value);
}

void TentacleTrap::Configure(const InstantiationData& data)
{
    // The base must run first: the radius and life read below are set there.
    SniperTrap::Configure(data);
    if (TentacleTrapGooVFX* goo = gooVFX.get())
    {
        // The extra hiding time keeps the goo on the ground until the tentacles have gone.
        goo->ShowGoo(GetRadius(), lifeTime() + HIDE_TIME);
    }
}

void TentacleTrap::Awake()
{
    SniperTrap::Awake();
    gooVFX = GetComponentInChildren<TentacleTrapGooVFX>(true);
    const std::string* path = PathOf("tentaclePivot");
    if (const Engine::Transform* t = path != nullptr ? transform()->Find(*path) : nullptr)
    {
        tentaclePivot = t->gameObject();
    }
}

void TentacleTrap::OnEnable()
{
    SniperTrap::OnEnable();
    // A reused trap still carries the flag from its last removal, which would stop its updates and
    // block its next removal.
    _destroying = false;
    if (auto* animator = GetComponentInChildren<Anim::Animator>(true))
    {
        animator->SetTrigger("Show");
    }
}

void TentacleTrap::PlayUpdate(float deltaTime)
{
    // A trap that is hiding neither strikes nor ages.
    if (_destroying)
    {
        return;
    }
    SniperTrap::PlayUpdate(deltaTime);
    // The base update may have ended the trap's life just now, by hiding it or by handing it back,
    // and it must not strike after that.
    if (_destroying || gameObject() == nullptr || !gameObject()->activeSelf())
    {
        return;
    }
    // A copy: a knocked zombie may change the registry.
    const std::vector<ThiefBase*> zombies = ThiefBase::zombies();
    for (ThiefBase* enemy : zombies)
    {
        // Zombies of other kinds fail the cast and are passed over.
        auto* thief = dynamic_cast<Thief*>(enemy);
        if (thief == nullptr || !ShouldHitThief(*thief))
        {
            continue;
        }
        HitThief(*thief);
        if (auto* animator = GetComponentInChildren<Anim::Animator>(true))
        {
            animator->SetTrigger("Attack");
        }
        if (Engine::GameObject* pivot = tentaclePivot.get())
        {
            const glm::vec3 d = thief->position() - pivot->transform()->position();
            // With several thieves hit in one update, the pivot ends up facing the last of them.
            pivot->transform()->SetRotation(
                Engine::LookRotation(d, pivot->transform()->rotation()));
        }
    }
}

bool TentacleTrap::ShouldHitThief(const Thief& thief) const
{
    // A thief whose ragdoll is awake is skipped, so one already knocked down is not struck again
    // on every update. The edge of the radius counts as inside.
    return thief.inGame() && !(thief.ragdoll && thief.ragdoll->awake) &&
           glm::distance(thief.position(), transform()->position()) <= GetRadius();
}

void TentacleTrap::HitThief(Thief& thief)
{
    PlayFoley(hitSFX);
    const glm::vec3 to = thief.position() - transform()->position();
    // A thief standing exactly on the trap gives no direction, and normalising a zero vector would
    // spoil the force, so forward stands in.
    const glm::vec3 d = glm::length(to) > 0 ? glm::normalize(to) : Engine::kForward;
    // The height is replaced by a fixed lift and the vector normalised again, so the push has the
    // same strength whatever the slope. A thief straight along x gives (1, 0.7, 0), a push about
    // 35 degrees upwards.
    const glm::vec3 force =
        glm::normalize(glm::vec3(d.x, 0.7f, d.z)) * HIT_FORCE * _explosionModifier;
    // The force is captured by value, so the callback does not depend on this method's locals.
    thief.ApplyForce([force](Physics::Rigidbody& body)
                     { body.AddForce(force, Physics::ForceMode::Impulse); });
    thief.AckKnockedOut();
}

void TentacleTrap::DestroySelf()
{
    // A second call during the hiding phase would start another routine and remove the trap twice.
    if (_destroying)
    {
        return;
    }
    _destroying = true;
    if (auto* animator = GetComponentInChildren<Anim::Animator>(true))
    {
        animator->SetTrigger("Hide");
    }
    if (GameController* level = GameController::instance())
    {
        // The level runs the wait, and the routine holds a handle instead of a pointer, since the
        // trap may be gone when the wait ends.
        level->StartRoutine(DestroyAfterHide(Engine::Handle<TentacleTrap>(this)));
    }
    else
    {
        // With no level to run the wait, the trap is removed at once.
        DoDestroy();
    }
}

Engine::Routine TentacleTrap::DestroyAfterHide(Engine::Handle<TentacleTrap> self)
{
    co_await Engine::WaitForSeconds{HIDE_TIME};
    if (TentacleTrap* trap = self.get())
    {
        trap->DoDestroy();
    }
}

void TentacleTrap::DoDestroy()
{
    // Goes straight to the removal, because DestroySelf would return at its own guard by now.
    Remove();
}

// ---- the goo ----------------------------------------------------------------------------------

bool TentacleTrapGooVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "innerGoo")
    {
        innerPath_ = std::string(value);
        return true;
    }
    if (key == "outerGoo")
    {
        outerPath_ = std::string(value);
        return true;
    }
    return false;
}

void TentacleTrapGooVFX::Awake()
{
    const auto find = [this](const std::string& path) -> Particles::ParticleSystem*
    {
        // An unset path, an absent child or a child with no particle system all give null, which
        // the goo methods skip.
        const Engine::Transform* t = path.empty() ? nullptr : transform()->Find(path);
        return t != nullptr ? t->gameObject()->GetComponent<Particles::ParticleSystem>() : nullptr;
    };
    innerGoo = find(innerPath_);
    outerGoo = find(outerPath_);
}

void TentacleTrapGooVFX::ShowGoo(float radius, float duration)
{
    (void)radius;
    _duration = duration;
    for (Particles::ParticleSystem* goo : {innerGoo.get(), outerGoo.get()})
    {
        if (goo != nullptr)
        {
            // Emission and particle life get the same length, and both are set before the core
            // system is played below.
            goo->duration = _duration;
            goo->startLifetime = _duration;
        }
    }
    if (auto* core = GetComponent<Particles::ParticleSystem>())
    {
        core->Play();
    }
}

void TentacleTrapGooVFX::StopGoo()
{
    for (Particles::ParticleSystem* goo : {innerGoo.get(), outerGoo.get()})
    {
        if (goo != nullptr)
        {
            goo->Stop();
        }
    }
}
