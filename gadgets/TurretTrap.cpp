/*
 * Drives a turret that looks for living zombies in range, turns its gun towards one and fires
 * instant ray shots until its ammo is gone. Configure readies the turret and starts DoActivate,
 * which puts it on the shared _activeTurrets list. While it is on that list, PlayUpdate takes it
 * from target search through aiming and reloading to ShootThief. DoDeactivate takes it off the
 * list and despawns it, either because the ammo ran out or because a newer turret passed the
 * limit. Ammo tools, ricochet, railgun mode and the multipliers are static, so the turrets share
 * them, and Install connects those settings to Constants::RunTurrets.
 */
#include "gadgets/TurretTrap.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "data/AreaEffectDef.h"
#include "data/GadgetData.h"
#include "data/GameGlobals.h"
#include "data/ToolDefs.h"
#include "enemies/ThiefBase.h"
#include "game/DamageDescriptor.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "game/Shooter.h"
#include "game/SniperServices.h"
#include "platform/anim/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "platform/ui/RichText.h"

namespace WnX
{
namespace
{
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};
constexpr int kGunshotPriority = 128;
constexpr float kImpactSeconds = 2.1f;
// More hits than one turret shot crosses in a level.
constexpr std::size_t kMaxHits = 64;

// The run's turret settings, as the tools set them.
class RunTurretSettings final : public Constants::RunTurrets
{
public:
    // These setters write static state, so a new multiplier also reaches turrets already standing:
    // their getters read it on every call. The clip bonus differs, because Configure turns it into
    // ammo once and a later change does not refill a placed turret.
    void AddAmmoTool(std::shared_ptr<const Constants::AmmoTool> tool) override
    {
        TurretTrap::AddAmmoTool(std::move(tool));
    }
    void SetRailgunMode(bool on) override { TurretTrap::railgunMode = on; }
    void SetRicochetTool(std::shared_ptr<const Constants::Ricochet> tool) override
    {
        TurretTrap::ricochetTool = std::move(tool);
    }
    void SetFireRateMult(float mult) override { TurretTrap::fireRateMult = mult; }
    void SetRangeMult(float mult) override { TurretTrap::rangeMult = mult; }
    void SetTurnRateMult(float mult) override { TurretTrap::turnRateMult = mult; }
    void SetBonusAmmoClip(std::int32_t clip) override { TurretTrap::bonusAmmoClip = clip; }
    void ResetTurretAmmo() override { TurretTrap::ResetTurretAmmo(); }
};

void PlayParticles(const Engine::Handle<Particles::ParticleSystem>& ps)
{
    if (Particles::ParticleSystem* p = ps.get())
    {
        p->Play();
    }
}

// An empty path or a path with no match gives an empty handle, so a turret can lack any of its
// parts. Users of these handles have to check them for null.
template <class T>
Engine::Handle<T> Part(const Engine::Transform& root, const std::string& path)
{
    if (path.empty())
    {
        return {};
    }
    const Engine::Transform* t = root.Find(path);
    return t != nullptr ? Engine::Handle<T>(t->gameObject()->GetComponent<T>())
                        : Engine::Handle<T>();
}

Engine::Handle<Engine::GameObject> PartObject(const Engine::Transform& root,
                                              const std::string& path)
{
    const Engine::Transform* t = path.empty() ? nullptr : root.Find(path);
    return t != nullptr ? Engine::Handle<Engine::GameObject>(t->gameObject())
                        : Engine::Handle<Engine::GameObject>();
}

// The signed angle from `from` to `to` about `axis`, in degrees.
float SignedAngle(glm::vec3 from, glm::vec3 to, glm::vec3 axis)
{
    const float lengths = glm::length(from) * glm::length(to);
    // A zero-length vector has no direction, and dividing by the product would give NaN.
    if (lengths <= 0)
    {
        return 0;
    }
    // Rounding can push the cosine slightly past 1 or -1, where acos returns NaN.
    const float cosine = std::clamp(glm::dot(from, to) / lengths, -1.0f, 1.0f);
    const float angle = glm::degrees(std::acos(cosine));
    // The cross product points along the axis for a positive turn and against it for a negative
    // one. From (0,0,1) to (1,0,0) about (0,1,0) it is (0,1,0), so the result is +90; swapping the
    // two vectors gives -90.
    return glm::dot(axis, glm::cross(from, to)) < 0 ? -angle : angle;
}
}  // namespace

// ---- shared settings ------------------------------------------------------------------------

void TurretTrap::ResetTurretAmmo()
{
    // Clears only what changes the bullets. The fire rate, range and turn multipliers and the clip
    // bonus keep their values.
    railgunMode = false;
    ricochetTool = nullptr;
    _ammoTools.clear();
}

void TurretTrap::AddAmmoTool(std::shared_ptr<const Constants::AmmoTool> tool)
{
    if (!tool)
    {
        return;
    }
    // Adding a tool that is already listed moves it to the end instead of applying it twice: A
    // added to [A, B] gives [B, A]. Tools are compared by pointer, and list order is the order in
    // which they are applied to a hit.
    std::erase(_ammoTools, tool);
    _ammoTools.push_back(std::move(tool));
}

void TurretTrap::ApplyAmmoToolsTo(Effector& target, glm::vec3 hitPoint)
{
    // The ricochetZombieOf hook turns an Effector into the zombie interface that the tools work
    // on. Until it is set, or when it returns nothing for this target, no tool is applied.
    if (_ammoTools.empty() || !Shooter::ricochetZombieOf)
    {
        return;
    }
    if (const auto zombie = Shooter::ricochetZombieOf(target))
    {
        for (const auto& tool : _ammoTools)
        {
            tool->ApplyAmmoToShot(*zombie, hitPoint);
        }
    }
}

void TurretTrap::Install()
{
    // Static because SetSource is given its address, which has to stay valid after this function
    // returns.
    static RunTurretSettings settings;
    Constants::RunTurrets::SetSource(&settings);
}

// ---- the turret -----------------------------------------------------------------------------

TurretTrap::TurretTrap(const TurretTrap& other)
    : GameAgent(other),
      ISpawnable(other),
      GameStateManager::IPlayUpdateable(other),
      GameStateManager::IPauseable(other),
      gunshotFoley(other.gunshotFoley),
      gunPath_(other.gunPath_),
      fireEffectPath_(other.fireEffectPath_),
      shellEffectPath_(other.shellEffectPath_),
      landingEffectPath_(other.landingEffectPath_),
      fireTraceStartPath_(other.fireTraceStartPath_),
      bulletCountRootPath_(other.bulletCountRootPath_),
      bulletCountPath_(other.bulletCountPath_),
      rangeRadiusRingPath_(other.rangeRadiusRingPath_)
{
}

// Paths are only stored here and are looked up in Awake, so they must be set before Awake runs.
// The gunshot clip is loaded at once. False means an unknown key or a clip that could not be
// loaded.
bool TurretTrap::SetSceneProperty(std::string_view key, std::string_view value)
{
    const std::pair<std::string_view, std::string*> paths[] = {
        {"gun", &gunPath_},
        {"fireEffect", &fireEffectPath_},
        {"shellEffect", &shellEffectPath_},
        {"landingEffect", &landingEffectPath_},
        {"fireTraceStart", &fireTraceStartPath_},
        {"bulletCountRoot", &bulletCountRootPath_},
        {"bulletCount", &bulletCountPath_},
        {"rangeRadiusRing", &rangeRadiusRingPath_},
    };
    for (const auto& [name, path] : paths)
    {
        if (key == name)
        {
            *path = std::string(value);
            return true;
        }
    }
    if (key == "gunshotFoley")
    {
        gunshotFoley = Audio::Clip::Load(value);
        return gunshotFoley != nullptr;
    }
    return false;
}

void TurretTrap::Awake()
{
    // Parts are looked up under this object's own root. The copy constructor copies the paths but
    // not these handles, so a copied turret finds its own parts here rather than pointing at those
    // of the original.
    const Engine::Transform& root = *transform();
    gun = PartObject(root, gunPath_);
    fireTraceStart = PartObject(root, fireTraceStartPath_);
    bulletCountRoot = PartObject(root, bulletCountRootPath_);
    bulletCount = Part<UI::Text>(root, bulletCountPath_);
    fireEffect = Part<Particles::ParticleSystem>(root, fireEffectPath_);
    shellEffect = Part<Particles::ParticleSystem>(root, shellEffectPath_);
    landingEffect = Part<Particles::ParticleSystem>(root, landingEffectPath_);
    rangeRadiusRing = Part<GadgetRangeMark>(root, rangeRadiusRingPath_);
    _animator = GetComponentInChildren<Anim::Animator>(true);
}

void TurretTrap::OnEnable()
{
    // The flag keeps registrations paired: a repeated enable does not register twice, and
    // OnDisable can be called again from OnDestroy without unregistering twice.
    if (!_registered)
    {
        GameStateManager::RegisterPlayUpdateable(this);
        GameStateManager::RegisterPauseable(this);
        _registered = true;
    }
}

void TurretTrap::OnDisable()
{
    if (_registered)
    {
        GameStateManager::UnRegisterPlayUpdateable(this);
        GameStateManager::UnRegisterPauseable(this);
        _registered = false;
    }
}

void TurretTrap::OnDestroy()
{
    OnDisable();
    // The list holds raw pointers, so a destroyed turret left in it would dangle for active() and
    // for the oldest-turret lookup in DoActivate.
    std::erase(_activeTurrets, this);
}

float TurretTrap::GetRange() const
{
    // The multiplier is a bonus on top of 1: a base range of 8 with rangeMult 0.25 gives 10, and 0
    // leaves the base unchanged. Fire rate and turn rate follow the same rule, and without gadget
    // data all three are 0.
    return _gadgetData ? _gadgetData->range() * (1.0f + rangeMult) : 0.0f;
}

float TurretTrap::GetFireRate() const
{
    return _gadgetData ? _gadgetData->fireRate() * (1.0f + fireRateMult) : 0.0f;
}

float TurretTrap::GetTurnRate() const
{
    return _gadgetData ? _gadgetData->rotationSpeed() * (1.0f + turnRateMult) : 0.0f;
}

std::int32_t TurretTrap::GetClipSize() const
{
    // Unlike the rates, the clip bonus is a flat number of rounds, and it counts even without
    // gadget data.
    return (_gadgetData ? _gadgetData->turretAmmo() : 0) + bonusAmmoClip;
}

// Returns the first living entry, in the order of ThiefBase::zombies(), not the nearest one. Life
// is checked again here because a target can die or vanish after ShouldTryToAim listed it. Null
// means there is nothing to shoot at.
ThiefBase* TurretTrap::CurrentTargetThief() const
{
    for (const auto& handle : _targets)
    {
        ThiefBase* zombie = handle.get();
        if (zombie != nullptr && zombie->IsAlive())
        {
            return zombie;
        }
    }
    return nullptr;
}

// Being on the list is what makes a turret active, so one still waiting out its activation delay
// already counts.
bool TurretTrap::active() const
{
    return std::find(_activeTurrets.begin(), _activeTurrets.end(), this) != _activeTurrets.end();
}

void TurretTrap::Configure(const InstantiationData& data)
{
    GameAgent::Configure(data);
    if (GameController* level = GameController::instance())
    {
        _netID = level->AllocNetID();
    }
    // A presentation turret skips gadget data, ammo, range ring and area effect. PlayUpdate
    // ignores it too, so it never aims or fires.
    if (!_isPresentation)
    {
        _gadgetData = nullptr;
        if (const auto* def = data.GetAs<std::shared_ptr<const GadgetData>>(
                InstantiationDataType::GadgetData, true))
        {
            // Gadget data of another type casts to null, which leaves the turret with zero range
            // and rates and only the bonus clip as ammo.
            _gadgetData = std::dynamic_pointer_cast<const TurretGadgetData>(*def);
        }
        _turretInitialAmmo = _turretAmmo = GetClipSize();
        _lastRange = 0;
        if (GadgetRangeMark* ring = rangeRadiusRing.get())
        {
            _lastRange = GetRange();
            ring->ShowRange(_lastRange);
        }
        if (_gadgetData)
        {
            if (const auto aoe = _gadgetData->AreaEffectDef(); aoe && aoe->prefab)
            {
                // The definition is stored before the spawn so that it is already in place when
                // the area effect object is created.
                PrefabSpawner::StoreInstantiationData(
                    InstantiationDataType::AOEDef,
                    std::shared_ptr<const Constants::AreaEffectDef>(aoe));
                PrefabSpawner::Spawn(aoe->prefab.get(), transform()->position(), kNoRotation);
            }
        }
    }
    if (_animator != nullptr)
    {
        // From here on, state from earlier use is wiped: animator triggers, label, reload,
        // targets, aim and kill streak. A turret that is configured again would otherwise carry
        // them over.
        _animator->SetFloat("Aim", 0.0f);
        _animator->ResetTrigger("Shoot");
        _animator->ResetTrigger("EMP");
    }
    if (Engine::GameObject* label = bulletCountRoot.get())
    {
        label->SetActive(false);
    }
    ShowBulletCount();
    _reloadTimer = 0;
    _targets.clear();
    _aimAngle = 0;
    _killStreak = 0;
    PlayParticles(landingEffect);
    StartOnLevel(&DoActivate);
}

// Without a level controller the routine is not started, so such a turret does not become active.
void TurretTrap::StartOnLevel(Engine::Routine (*routine)(Engine::Handle<TurretTrap>))
{
    // The level controller runs them, so that they outlive a turret switched off meanwhile.
    if (GameController* level = GameController::instance())
    {
        level->StartRoutine(routine(Engine::Handle<TurretTrap>(this)));
    }
}

Engine::Routine TurretTrap::DoActivate(Engine::Handle<TurretTrap> self)
{
    if (TurretTrap* t = self.get())
    {
        _activeTurrets.push_back(t);
        // New turrets are appended, so the front is the oldest. With a limit of 3, placing a
        // fourth makes the size 4 and sends the first one away.
        if (static_cast<int>(_activeTurrets.size()) > Constants::GameGlobals::maxActiveTurrets)
        {
            _activeTurrets.front()->StartOnLevel(&DoDeactivate);
        }
    }
    co_await Engine::WaitForSeconds{ACTIVATION_DELAY};
    // The turret may have been destroyed during the wait, so the handle is read again instead of
    // keeping the earlier pointer.
    TurretTrap* t = self.get();
    if (t == nullptr)
    {
        co_return;
    }
    if (t->_animator != nullptr)
    {
        t->_animator->SetBool("Active", true);
    }
    Engine::GameObject* label = t->bulletCountRoot.get();
    if (!t->_isPresentation && label != nullptr)
    {
        const GameController* level = GameController::instance();
        if (const auto sniper = level != nullptr ? level->sniperShootingPosition() : std::nullopt)
        {
            Engine::Transform* lt = label->transform();
            // Turns the ammo label towards the sniper's shooting position before it is shown. This
            // happens once per activation, so the label does not follow later movement.
            lt->SetRotation(Engine::LookRotation(*sniper - lt->position(), lt->rotation()));
        }
        label->SetActive(true);
    }
}

Engine::Routine TurretTrap::DoDeactivate(Engine::Handle<TurretTrap> self)
{
    if (TurretTrap* t = self.get())
    {
        // Leaving the list comes first, so PlayUpdate stops aiming and firing at once while the
        // closing animation and effect still have DEACTIVATION_DELAY to play before the despawn.
        std::erase(_activeTurrets, t);
        if (t->_animator != nullptr)
        {
            t->_animator->SetBool("Active", false);
        }
        PlayParticles(t->landingEffect);
    }
    co_await Engine::WaitForSeconds{DEACTIVATION_DELAY};
    if (TurretTrap* t = self.get())
    {
        PrefabSpawner::Despawn(t->gameObject());
    }
}

// Rebuilds the target list and says whether the turret may act this frame. True does not mean that
// a target was found: the list can be empty. On the early exits the old list is left as it was.
bool TurretTrap::ShouldTryToAim()
{
    if (_turretAmmo <= 0)
    {
        return false;
    }
    // Animation states gate firing: the turret acts only while the current state carries this tag,
    // and without an animator it does not act at all.
    if (_animator == nullptr || !_animator->GetCurrentAnimatorStateInfo(0).IsTag("can shoot"))
    {
        return false;
    }
    _targets.clear();
    const glm::vec3 here = transform()->position();
    const float range = GetRange();
    for (ThiefBase* zombie : ThiefBase::zombies())
    {
        if (zombie == nullptr || !zombie->IsAlive())
        {
            continue;
        }
        const glm::vec3 d = zombie->position() - here;
        // Compares squared distances to avoid a square root; the edge counts as in range. With
        // range 10, a zombie at offset (6, 0, 8) gives 36 + 64 = 100 and is listed.
        if (glm::dot(d, d) <= range * range)
        {
            _targets.emplace_back(zombie);
        }
    }
    return true;
}

glm::vec3 TurretTrap::GunPosition() const
{
    const Engine::GameObject* g = gun.get();
    return g != nullptr ? g->transform()->position() : transform()->position();
}

// A unit vector from the gun to the target's AI aim point, or to its position when it has none.
// With no target, or a target exactly at the gun, it falls back to kForward, so callers must check
// for a target themselves.
glm::vec3 TurretTrap::AimDirection() const
{
    ThiefBase* target = CurrentTargetThief();
    if (target == nullptr)
    {
        return Engine::kForward;
    }
    const Engine::Transform* aim = target->GetAITarget();
    const glm::vec3 to = (aim != nullptr ? aim->position() : target->position()) - GunPosition();
    return glm::length(to) > 0 ? glm::normalize(to) : Engine::kForward;
}

float TurretTrap::TargetAngle() const
{
    const float angle = SignedAngle(transform()->forward(), AimDirection(), transform()->up());
    // Maps the signed angle to 0 to 360, the scale _aimAngle uses: -90 becomes 270.
    return angle < 0 ? angle + 360.0f : angle;
}

// Turns by at most the turn rate times the frame time. From 350 to a target at 10, the difference
// is (10 - 350 + 540) mod 360 - 180 = 20, so the gun moves forward through 0 rather than back by
// 340. Adding 540 keeps the value positive, which fmod needs to wrap properly.
void TurretTrap::Aim(float deltaTime)
{
    const float target = TargetAngle();
    const float step = GetTurnRate() * deltaTime;
    // The shorter way round, landing on the target when it is within the step.
    float delta = std::fmod(target - _aimAngle + 540.0f, 360.0f) - 180.0f;
    if (std::abs(delta) <= step)
    {
        _aimAngle = target;
    }
    else
    {
        delta = delta > 0 ? step : -step;
        // Adding 360 keeps a backward step from going negative: 10 - 15 + 360 = 355. A forward
        // step wraps as well: 350 + 15 + 360 = 725 becomes 5.
        _aimAngle = std::fmod(_aimAngle + delta + 360.0f, 360.0f);
    }
    if (_animator != nullptr)
    {
        // The animator takes the aim as a fraction of a full turn, so 90 degrees is sent as 0.25.
        _animator->SetFloat("Aim", _aimAngle / 360.0f);
    }
}

bool TurretTrap::GoodEnoughAim() const
{
    return std::abs(TargetAngle() - _aimAngle) < GOOD_ENOUGH_AIM;
}

void TurretTrap::PlayUpdate(float deltaTime)
{
    if (!active() || _isPresentation)
    {
        return;
    }
    // Runs before the aiming check so that the ring also follows a range bonus while the turret
    // cannot shoot.
    GrowRangeRing();
    if (!ShouldTryToAim())
    {
        return;
    }
    const bool hasTarget = HasTargetThief();
    if (hasTarget)
    {
        Aim(deltaTime);
    }
    // Counts down the wait between shots. After a shot at 2 per second the timer is 0.5; with 0.2
    // second frames it goes to 0.3, then 0.1, and the third frame may fire. Frames that
    // ShouldTryToAim rejects do not count, and leftover time is not carried into the next wait.
    if (deltaTime < _reloadTimer)
    {
        _reloadTimer -= deltaTime;
        return;
    }
    _reloadTimer = 0;
    // The target check is needed as well, because without a target the aim is measured against the
    // kForward fallback and could pass.
    if (GoodEnoughAim() && hasTarget)
    {
        ShootThief();
    }
    // Reached with empty ammo only in the frame that fires the last round; afterwards
    // ShouldTryToAim returns false first, so the deactivation is not started again every frame.
    if (_turretAmmo <= 0)
    {
        StartOnLevel(&DoDeactivate);
    }
}

void TurretTrap::GrowRangeRing()
{
    GadgetRangeMark* ring = rangeRadiusRing.get();
    const float range = GetRange();
    // The ring only grows: a smaller range leaves the larger mark in place until Configure shows
    // the range afresh.
    if (ring != nullptr && range > _lastRange)
    {
        _lastRange = range;
        ring->ShowRange(range);
    }
}

void TurretTrap::ShootThief()
{
    const float rate = GetFireRate();
    // A rate of 4 gives a quarter of a second between shots. A zero rate would divide by zero, so
    // it sets no wait instead.
    _reloadTimer = rate > 0 ? 1.0f / rate : 0.0f;
    // The round is spent before the ray is cast, so a shot that hits nothing still costs one.
    --_turretAmmo;
    ShowBulletCount();

    const GameController* level = GameController::instance();
    const glm::vec3 origin = GunPosition();
    // The shot goes straight at the target rather than along _aimAngle, so the few degrees that
    // GoodEnoughAim tolerates do not make it miss.
    const glm::vec3 direction = AimDirection();
    std::array<Physics::RaycastHit, kMaxHits> hits;
    const int n = Physics::RaycastAll(origin, direction, hits, Physics::kMaxQueryDistance,
                                      level != nullptr ? level->bulletLayers : Physics::kAllLayers);
    if (n <= 0)
    {
        // Zero point and index 0 tell PlayFireFx that there was no impact: the gun still flashes
        // and sounds, but no surface effect or trail appears.
        PlayFireFx(glm::vec3(0.0f), glm::vec3(0.0f), 0);
        return;
    }
    // The code below relies on the nearest hit being first: a normal shot uses only that one, and
    // the trail ends at the last one handled.
    std::sort(hits.begin(), hits.begin() + n,
              [](const auto& a, const auto& b) { return a.distance < b.distance; });
    // A railgun shot passes through everything it hit, so 5 hits are all handled; a normal shot
    // stops at the first.
    const int handled = railgunMode ? n : 1;
    for (int i = 0; i < handled; ++i)
    {
        const Physics::RaycastHit& hit = hits[static_cast<std::size_t>(i)];
        const Physics::Collider* collider = hit.collider.get();
        Effector* root =
            collider != nullptr ? EffectorAux::GetRootEffector<Effector>(*collider) : nullptr;
        if (root != nullptr)
        {
            DamageDescriptor damage;
            damage.type = DamageType::TurretBullet;
            damage.gadgetData = _gadgetData;
            damage.amount = _gadgetData ? _gadgetData->damage() : 0;
            damage.effectDirection = direction;
            damage.hitPoint = hit.point;
            // Any Effector takes the damage, but ammo tools, ricochet and the kill streak below
            // are for zombies only.
            root->OnTakeDamage(damage);
            if (auto* enemy = dynamic_cast<ThiefBase*>(root))
            {
                ApplyAmmoToolsTo(*enemy, hit.point);
                if (ricochetTool && Shooter::ricochetZombieOf)
                {
                    if (auto zombie = Shooter::ricochetZombieOf(*enemy))
                    {
                        auto bounce = std::make_shared<Constants::RicochetZombie::Damage>();
                        bounce->amount = damage.amount;
                        bounce->hitPoint = damage.hitPoint;
                        // The callback applies the ammo tools to zombies reached by the bounce
                        // too. It captures nothing, so it does not depend on this turret still
                        // existing when it is called.
                        ricochetTool->DoRicochet(std::move(zombie), std::move(bounce),
                                                 [](Constants::RicochetZombie& target, glm::vec3 at)
                                                 {
                                                     if (auto* e = dynamic_cast<Effector*>(&target))
                                                     {
                                                         ApplyAmmoToolsTo(*e, at);
                                                     }
                                                 });
                    }
                }
                // Checked after the damage, ammo tools and ricochet, so a kill by any of them
                // counts. Only the zombie struck by the ray is looked at; others felled by the
                // bounce do not add to this turret's streak.
                if (!enemy->IsAlive())
                {
                    ++_killStreak;
                    if (SniperServices* hud = SniperServices::Source())
                    {
                        hud->CheckCallout(
                            SniperServices::Callout::ZombiesKilledSingleTurret, _killStreak,
                            Constants::GameGlobals::calloutZombiesKilledSingleTurretThresholds,
                            true);
                    }
                }
            }
        }
        int index = 0;
        if (level != nullptr && collider != nullptr && !collider->sharedMaterialName().empty())
        {
            const auto it = level->physicMap.find(collider->sharedMaterialName());
            // Index 0 stands for no surface effect and is used when the material has no name or is
            // not in the map.
            index = it != level->physicMap.end() ? it->second : 0;
        }
        PlayFireFx(hit.point, hit.normal, index);
    }
    // With 5 hits a railgun trail ends at hits[4], a normal one at hits[0]. The index is valid
    // because the function has already returned when nothing was hit.
    ShowShotTrail(hits[static_cast<std::size_t>(handled - 1)].point);
}

void TurretTrap::ShowBulletCount()
{
    if (UI::Text* label = bulletCount.get())
    {
        label->SetText(std::to_string(_turretAmmo));
    }
}

void TurretTrap::GetShotTrailPrefabs(const GameAssets& assets,
                                     std::vector<Engine::Handle<Engine::GameObject>>& results)
{
    results.clear();
    if (railgunMode)
    {
        // The special trails add up: railgun mode with a Frozen explosive tool gives the rail and
        // frost traces. The plain bullet trace is used only when nothing else was added, including
        // when the tools have other effects.
        results.push_back(assets.railTracePrefab);
    }
    for (const auto& tool : _ammoTools)
    {
        const auto* explosive = dynamic_cast<const Constants::ExplosionAmmo*>(tool.get());
        if (explosive == nullptr)
        {
            continue;
        }
        switch (explosive->effectType)
        {
            case EffectType::Frozen:
                results.push_back(assets.frostTracePrefab);
                break;
            case EffectType::Zapped:
                results.push_back(assets.electricTracePrefab);
                break;
            case EffectType::Burned:
                results.push_back(assets.fireTracePrefab);
                break;
            default:
                break;
        }
    }
    if (results.empty())
    {
        results.push_back(assets.bulletTracePrefab);
    }
}

void TurretTrap::ShowShotTrail(glm::vec3 targetPoint)
{
    const GameAssets* assets = GameController::assets();
    if (assets == nullptr)
    {
        return;
    }
    const Engine::GameObject* start = fireTraceStart.get();
    GetShotTrailPrefabs(*assets, trailAssets);
    SpawnShotTrail(trailAssets, start != nullptr ? start->transform()->position() : GunPosition(),
                   targetPoint);
}

void TurretTrap::PlayFireFx(glm::vec3 targetPoint, glm::vec3 normal, int index)
{
    PlayParticles(fireEffect);
    PlayParticles(shellEffect);
    if (_animator != nullptr)
    {
        _animator->SetTrigger("Shoot");
    }
    LevelSoundPlayer* sound = LevelSoundPlayer::Source();
    if (gunshotFoley != nullptr && sound != nullptr)
    {
        sound->PlayFoleyAt(*gunshotFoley, GunPosition(), kGunshotPriority, 1.0f);
    }
    const GameAssets* assets = GameController::assets();
    // Leaves before the surface effects when there was no impact, no known surface or no assets.
    // Casting a negative index to size_t makes it huge, so the size check rejects it too.
    if (index == 0 || targetPoint == glm::vec3(0.0f) || assets == nullptr ||
        static_cast<std::size_t>(index) >= assets->physicProperties.size())
    {
        return;
    }
    const PhysicProperties& surface = assets->physicProperties[static_cast<std::size_t>(index)];
    if (const Engine::GameObject* fx = surface.impactFxPrefab.get())
    {
        PrefabSpawner::InstantiatePooled(fx, targetPoint, Engine::LookRotation(normal, kNoRotation),
                                         kImpactSeconds);
    }
    if (const Audio::Clip* clip = surface.impactFxFoley.get(); clip != nullptr && sound != nullptr)
    {
        sound->PlayFoleyAt(*clip, targetPoint, kGunshotPriority, 1.0f);
    }
}

void TurretTrap::Pause(bool pause, bool shouldToggleAnimations)
{
    // Pausing here only freezes or resumes the animator; when the caller does not ask for
    // animations to be toggled, the call changes nothing.
    if (shouldToggleAnimations && _animator != nullptr)
    {
        _animator->SetEnabled(!pause);
    }
}

}  // namespace WnX
