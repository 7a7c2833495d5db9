// One shot of a shooter: the sphere cast against the level's layers, the hits sorted by
// distance, each processed hit's surface, critical roll and damage event, the launch of a
// loaded gadget, ricochets, and the shot's sound, impact effects and traces. Also what the
// shooter reads of the level besides: its net id and the laser's ray.

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "data/GadgetData.h"
#include "data/GameGlobals.h"
#include "data/ToolDefs.h"
#include "foundation/Debug.h"
#include "game/EnemyServices.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "game/RunModifiers.h"
#include "game/Shooter.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/render/Renderer.h"

namespace
{
// Room for the hits of one cast; a cast that fills it keeps what it found.
constexpr std::size_t kMaxShotHits = 128;
// Drawn length of the beam when the laser's ray strikes nothing; a struck beam ends at the hit
// point instead.
constexpr float kLaserLength = 300.0f;
constexpr float kImpactFxLifetime = 2.1f;
constexpr float kTraceLifetime = 1.5f;

// Each layer is one bit, so layer 3 tests the bit of value 8. The range check keeps the shift
// defined and turns the -1 used for a collider without a game object into a plain false.
bool InLayers(Physics::LayerMask mask, int layer)
{
    return layer >= 0 && layer < 32 && (mask & (1u << static_cast<unsigned>(layer))) != 0;
}

// For code that cannot go on without a level: it throws, and Shoot catches and logs. Code that can
// do without one, such as ShootAutoRaycast and RenderLaser, asks for the instance itself.
const GameController& Level()
{
    const GameController* level = GameController::instance();
    if (level == nullptr)
    {
        throw std::runtime_error("a shot needs the level controller");
    }
    return *level;
}

// The rotation that looks along `direction` with world up as up.
glm::quat LookRotation(glm::vec3 direction)
{
    const float len = glm::length(direction);
    // A zero direction, such as a trace whose start and end coincide, cannot be normalised and
    // yields the identity rotation.
    if (len <= 0)
    {
        return glm::quat(1, 0, 0, 0);
    }
    const glm::vec3 f = direction / len;
    glm::vec3 up = Engine::kUp;
    // Within about 2.6 degrees of straight up or down the cross product with up nearly vanishes
    // and its direction becomes unreliable, so another reference axis is used.
    if (std::abs(glm::dot(f, up)) > 0.999f)
    {
        up = Engine::kForward;
    }
    // Right, up and forward become the matrix columns, so the order of each cross product matters.
    // With up (0,1,0) and f (0,0,1) this gives r (1,0,0) and u (0,1,0), the identity.
    const glm::vec3 r = glm::normalize(glm::cross(up, f));
    const glm::vec3 u = glm::cross(f, r);
    return glm::quat_cast(glm::mat3(r, u, f));
}

// A shot that cannot go on: logged once by the shot that asked for it.
[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(what);
}
}  // namespace

// The id is allocated on first use and then kept. Without a level controller the call returns
// NO_NET_ID and the next call tries again.
std::int16_t Shooter::netID() const
{
    if (_netId == NO_NET_ID)
    {
        if (GameController* level = GameController::instance())
        {
            _netId = level->AllocNetID();
        }
    }
    return _netId;
}

// [SECTION] shot -----------------------------------------------------------------------------

ShootResult Shooter::Shoot(const Render::Ray& ray)
{
    // Declared outside the try so that a failed shot still returns something: if
    // ProcessRaycastHits throws, the assignment never happens and the caller gets the default
    // result.
    ShootResult result;
    try
    {
        if (!_rifle)
        {
            Fail("a shot needs a rifle");
        }
        const bool gadget = GadgetLoaded();
        if (ShootRaycast(ray, _hits))
        {
            // A loaded gadget passes no damage type and no damage amount; its hit serves to place
            // or launch it.
            result = ProcessRaycastHits(ray, _hits, gadget ? DamageType::None : DamageType::Bullet,
                                        !gadget);
        }
        else if (!gadget)
        {
            // A bullet that strikes nothing still costs a round, except in machine gun mode.
            // ProcessRaycastHits applies the same rule to a bullet that hits.
            result.ammoUsed = _rifle->machineGunMode() ? 0 : 1;
        }
        else if (const GadgetDataPtr loaded = LoadedGadget();
                 loaded && loaded->FiringBehaviour() == GadgetData::LaunchBehaviour::TriggerEffect)
        {
            // A TriggerEffect gadget goes off even when the cast found nothing, so there is no hit
            // point and a zero vector is passed as the target. Other gadgets are not launched
            // without a hit.
            const Engine::Transform* from = LaunchPosition();
            if (from == nullptr ||
                !LaunchObject(glm::vec3(0.0f), from->position(), from->rotation()))
            {
                Fail("the loaded gadget could not be launched");
            }
        }
        if (!gadget)
        {
            // Set last, and only for bullets: a gadget shot or one that threw does not reach this
            // line.
            SetFireTimer(GetNextShotTime());
        }
    }
    catch (const std::exception& e)
    {
        Kv4::Debug::LogException(e, this);
    }
    catch (...)
    {
        Kv4::Debug::LogException(std::runtime_error("unknown failure in a shot"), this);
    }
    return result;
}

// Fills `hits` with what the sphere touches, in no promised order, and returns whether there was
// anything. The rifle must exist, which Shoot checks first, and the level must too, or Level
// throws.
bool Shooter::ShootRaycast(const Render::Ray& ray, std::vector<Physics::RaycastHit>& hits)
{
    const GameController& level = Level();
    // A gadget that is to be placed is cast against the aim marker's layers, so it can land on
    // surfaces other than those that stop bullets.
    const Physics::LayerMask layers =
        FiringPlaceableGadget() ? level.aimMarkerLayers : level.bulletLayers;
    // The query writes into the existing elements, so the vector is first grown to full room and
    // afterwards cut to the number found. A negative count is treated as zero.
    hits.resize(kMaxShotHits);
    const int n = Physics::SphereCastAll(ray.origin, _rifle->GetAdjustedAccuracy(), ray.direction,
                                         hits, Physics::kMaxQueryDistance, layers);
    hits.resize(static_cast<std::size_t>(std::max(n, 0)));
    return !hits.empty();
}

// Finds one hit on the aim layers and leaves the shooter unchanged. A missing level or rifle means
// no hit here rather than an exception.
bool Shooter::ShootAutoRaycast(const Render::Ray& ray, Physics::RaycastHit& hit) const
{
    const GameController* level = GameController::instance();
    if (level == nullptr || !_rifle)
    {
        return false;
    }
    return Physics::SphereCast(ray.origin, _rifle->GetAdjustedAccuracy(), ray.direction, hit,
                               Physics::kMaxQueryDistance, level->aimLayers);
}

bool Shooter::FiringPlaceableGadget() const
{
    const GadgetDataPtr loaded = LoadedGadget();
    return loaded && loaded->FiringBehaviour() == GadgetData::LaunchBehaviour::PlaceObject;
}

// Handles the hits from near to far and builds one hitFX entry for each hit it handles. It sorts
// the caller's vector in place, and needs a rifle and a level.
ShootResult Shooter::ProcessRaycastHits(const Render::Ray& ray,
                                        std::vector<Physics::RaycastHit>& hits,
                                        DamageType damageType, bool useDamage)
{
    static constexpr auto kNearestFirst =
        [](const Physics::RaycastHit& a, const Physics::RaycastHit& b)
    { return a.distance < b.distance; };
    std::sort(hits.begin(), hits.end(), kNearestFirst);

    const GameController& level = Level();
    const bool gadget = GadgetLoaded();
    const GadgetDataPtr loaded = LoadedGadget();
    // Only a railgun bullet goes through its targets. With five hits it handles all five, while
    // another weapon or a gadget handles just the nearest.
    const bool pierce = _rifle->railgunMode() && !gadget;
    const std::size_t count = pierce ? hits.size() : std::min<std::size_t>(hits.size(), 1);

    ShootResult result;
    // Sized before the loop so that entry i belongs to hit i. ShowImpactFX and ShowShotTrail rely
    // on this distance order.
    result.hitFX.emplace(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const Physics::RaycastHit& hit = hits[i];
        ShootResult::DamageFx& fx = (*result.hitFX)[i];
        fx.point = hit.point;
        fx.normal = hit.normal;
        bool headshot = false;

        const Physics::Collider* collider = hit.collider.get();
        if (collider == nullptr)
        {
            Fail("a hit's collider is gone");
        }
        // A collider without a named material, or with a name the level does not know, keeps the
        // defaults: no forced type, no headshot and no surface effect.
        if (!collider->sharedMaterialName().empty())
        {
            if (const PhysicProperties* surface =
                    level.FindPhysicProperties(collider->sharedMaterialName()))
            {
                if (surface->forceDamageType)
                {
                    damageType = surface->damageType;
                }
                // A headshot is decided by the surface alone; no body part is looked up.
                headshot = surface->forceHeadshot;
                fx.physicsProperty = surface;
            }
        }

        // May be null, as for plain scenery, so each later use checks it.
        Effector* root = EffectorAux::GetRootEffector<Effector>(*collider);
        // Rolled once for each handled hit, so a piercing shot can be critical on one target and
        // not on the next. A chance of 0.25 succeeds for values below 0.25.
        const bool critical = Engine::Random::value() < _rifle->GetCritChance();
        // Shared ownership, because the same event is handed on to the ricochet tool after the
        // damage has been dealt.
        const auto event = std::make_shared<DamageDescriptor>();
        DamageDescriptor& desc = *event;
        desc.shooter = static_cast<Engine::Component*>(this);
        desc.amount = useDamage ? _rifle->GetModifiedDamage(headshot, critical, _isInRage) : 0;
        desc.headshot = headshot;
        desc.type = damageType;
        desc.rage = _isInRage;
        desc.critical = critical;
        desc.hitPoint = hit.point;

        bool ricochet = !gadget;
        // A gadget never pierces, so this runs at most once per shot and launches towards the
        // nearest hit.
        if (gadget && loaded && loaded->FiringBehaviour() != GadgetData::LaunchBehaviour::None)
        {
            const Engine::Transform* from = LaunchPosition();
            if (from == nullptr || !LaunchObject(hit.point, from->position(), from->rotation()))
            {
                Fail("the loaded gadget could not be launched");
            }
            ricochet = false;
        }
        else
        {
            // Without a game object the layer is -1, which fits neither mask, so the hit falls
            // through to the last branch.
            const int layer =
                collider->gameObject() != nullptr ? collider->gameObject()->layer() : -1;
            if (InLayers(level.pawnLayers, layer) && root != nullptr)
            {
                if (damageType != DamageType::None)
                {
                    // Only pawns are given the direction of the shot; scripted targets take the
                    // event without it.
                    desc.effectDirection = ray.direction;
                    ApplyDamage("pawn", *root, desc);
                }
            }
            else if (InLayers(level.scriptedLayers, layer) && root != nullptr)
            {
                if (damageType != DamageType::None)
                {
                    ApplyDamage("scripted", *root, desc);
                }
            }
            else
            {
                // The bullet struck something that cannot take damage, which counts as a miss and
                // gives no ricochet. A gadget without a launch behaviour is not counted as one.
                result.miss = !gadget;
                ricochet = false;
            }
        }

        // Tested after the damage step, since a target that is already being destroyed must not
        // start a ricochet. The hook ricochetZombieOf may be unset, and then there are none.
        if (ricochet && _rifle->ricochetTool && ricochetZombieOf && root != nullptr &&
            !root->isDestroying())
        {
            const GameFlow::EnemyTarget* enemy = GameFlow::EnemyTarget::Of(root);
            if (enemy != nullptr && enemy->IsThiefBase())
            {
                if (auto zombie = ricochetZombieOf(*root))
                {
                    // The callback holds its own rifle pointer instead of `this`, so it does not
                    // depend on the shooter if it runs later.
                    const RiflePtr rifle = _rifle;
                    _rifle->ricochetTool->DoRicochet(
                        std::move(zombie), event,
                        [rifle](Constants::RicochetZombie& target, glm::vec3 hitPos)
                        { rifle->ApplyAmmoToolsTo(target, hitPos); });
                }
            }
        }
        result.headshot = headshot;
    }
    // One round per shot, however many targets a railgun went through.
    if (!gadget && !_rifle->machineGunMode())
    {
        result.ammoUsed = 1;
    }
    return result;
}

// The order is streak, ammo tools, damage: the tools act on the target before it reacts to the
// hit.
void Shooter::ApplyDamage(const std::string& debugTag, Effector& e, DamageDescriptor& dmgDesc)
{
    (void)debugTag;
    if (dmgDesc.type == DamageType::Bullet)
    {
        // The streak counts bullet headshots during a chapter run. Three headshots make 3, and a
        // body shot then returns it to 0 only if rageResetOnBodyshot is set.
        if (GameDataManager::ChapterData* run = RunModifiers::ChapterRun())
        {
            if (dmgDesc.headshot)
            {
                ++run->rageHeadshotStreak;
            }
            else if (Constants::GameGlobals::rageResetOnBodyshot)
            {
                run->rageHeadshotStreak = 0;
            }
        }
    }
    if (_rifle)
    {
        _rifle->ApplyAmmoToolsTo(e, dmgDesc.hitPoint);
    }
    e.OnTakeDamage(dmgDesc);
}

// ---- effects -----------------------------------------------------------------------------

void Shooter::PlayShotFx()
{
    // With no gadget loaded the tag is empty and the rifle's own sound is used.
    const GadgetDataPtr loaded = LoadedGadget();
    PlayShootSfx(loaded ? loaded->tag : std::string());
    if (_rifle && _rifle->machineGunMode())
    {
        if (GameFlow::VanOps* van = GameFlow::VanOps::instance())
        {
            van->TurretMuzzleFlare();
        }
    }
}

void Shooter::PlayShootSfx(const std::string& tag)
{
    const GameAssets* assets = GameController::assets();
    if (assets == nullptr || !_rifle)
    {
        return;
    }
    // The rifle's sound is the fallback; a tagged sound replaces it only when the lookup succeeds.
    Audio::Clip* sound = _rifle->GetShotFoley(*assets, true);
    Audio::Clip* tagged = nullptr;
    if (!tag.empty() && assets->TryGetFoleyAsset(tag, tagged))
    {
        sound = tagged;
    }
    PlayDub(sound);
}

void Shooter::PlayGadgetSound(const std::string& tag)
{
    const GameAssets* assets = GameController::assets();
    Audio::Clip* sound = nullptr;
    // Unlike PlayShootSfx there is no fallback, so an unknown tag stays silent.
    if (assets != nullptr && assets->TryGetFoleyAsset(tag, sound))
    {
        PlayDub(sound);
    }
}

void Shooter::PlayDub(Audio::Clip* sound) const
{
    // Callers may pass null, and the player hook may be unset; either way nothing plays.
    if (sound != nullptr && dubPlayer)
    {
        dubPlayer(*sound, RIFLE_SOUND_PRIORITY);
    }
}

void Shooter::ShowImpactFX(const ShootResult& sr)
{
    if (!sr.hitFX)
    {
        return;
    }
    // Limits how many effects a piercing shot can spawn. As the entries run from near to far, the
    // nearest ones are kept.
    const std::size_t n = std::min<std::size_t>(MAX_FX, sr.hitFX->size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const ShootResult::DamageFx& fx = (*sr.hitFX)[i];
        const PhysicProperties* surface = fx.physicsProperty;
        if (surface == nullptr)
        {
            continue;
        }
        if (const Engine::GameObject* templ = surface->impactFxPrefab.get())
        {
            const glm::quat rotation =
                surface->rotateImpactFx ? LookRotation(fx.normal) : glm::quat(1, 0, 0, 0);
            PrefabSpawner::InstantiatePooled(templ, fx.point, rotation, kImpactFxLifetime);
        }
        // Only the nearest hit makes a sound, so a piercing shot does not play several at once.
        if (i == 0 && surface->impactFxFoley)
        {
            if (LevelSoundPlayer* sound = LevelSoundPlayer::Source())
            {
                sound->PlayFoleyAt(*surface->impactFxFoley, fx.point, RIFLE_IMPACT_SOUND_PRIORITY,
                                   1.0f);
            }
        }
    }
}

void Shooter::ShowShotTrail(const ShootResult& sr)
{
    const GameAssets* assets = GameController::assets();
    if (!sr.hitFX || sr.hitFX->empty() || assets == nullptr || !_rifle)
    {
        return;
    }
    // The last entry is the farthest handled hit, so a railgun trace runs through all its targets.
    // The empty check above makes back() valid.
    const glm::vec3 end = sr.hitFX->back().point;
    const glm::vec3 start = traceLocator ? traceLocator->transform()->position()
                                         : transform()->position() + traceOffset;
    const glm::quat rotation = LookRotation(end - start);
    _rifle->GetShotTrailPrefabs(*assets, trailAssets);
    for (const auto& templ : trailAssets)
    {
        // An empty template and a failed spawn are both logged and skipped, and the remaining
        // traces still appear.
        Engine::GameObject* trace =
            templ ? PrefabSpawner::InstantiatePooled(templ.get(), start, rotation, kTraceLifetime)
                  : nullptr;
        if (trace == nullptr)
        {
            Kv4::Debug::LogErrorf("OnDamageFx: failed to instantiate trace: {0}",
                                  templ ? templ->name() : std::string("none"));
            continue;
        }
        glm::vec3 scale = trace->transform()->localScale();
        // Stretches the trace along its forward axis to the length of the shot: from (0,0,0) to
        // (0,3,4) the z scale becomes 5. The other two axes keep their scale.
        scale.z = glm::length(end - start);
        trace->transform()->SetLocalScale(scale);
        std::vector<ShotTraceTarget*> targets;
        trace->GetComponents<ShotTraceTarget>(targets);
        for (ShotTraceTarget* t : targets)
        {
            t->Configure(end);
        }
    }
}

// [SECTION] lasers ---------------------------------------------------------------------------

void Shooter::RenderLaser()
{
    const Engine::Transform* from = LaunchPosition();
    const GameController* level = GameController::instance();
    Render::LineRenderer* line =
        activeLaser() == LaserType::Thief ? thiefLaser.get() : sniperLaser.get();
    if (from == nullptr || line == nullptr)
    {
        return;
    }
    const glm::vec3 origin = from->position();
    const glm::vec3 forward = from->forward();
    Physics::RaycastHit hit;
    // The null test comes first because the mask is read from the level. Without a level the beam
    // is drawn at full length.
    const bool struck =
        level != nullptr &&
        Physics::Raycast(origin, forward, hit, Physics::kMaxQueryDistance, level->bulletLayers);
    line->SetPositionCount(2);
    line->SetPosition(0, origin);
    line->SetPosition(1, struck ? hit.point : origin + forward * kLaserLength);
}
