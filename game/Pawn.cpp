/*
 * Turns a damage event into a new health value and whatever shows it on screen, and keeps the
 * lists through which other code finds enabled pawns. OnTakeDamage scales the event and builds a
 * descriptor holding the resulting health, ResolveDamage stores that health, and OnHealthChange
 * updates the bar and spawns the hit effect. Both visuals come from the installed presentation and
 * go through PrefabSpawner, where values for the new object must be stored just before the spawn.
 * The lists are static and shared by all pawns; enabling adds a pawn to them and disabling takes
 * it out.
 */
#include "game/Pawn.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/Debug.h"
#include "game/ChapterRun.h"
#include "game/LevelServices.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/TypeName.h"
#include "platform/physics/Colliders.h"

namespace
{
// Space reserved up front for each class list; a list that outgrows it simply reallocates.
constexpr std::size_t kClassListCapacity = 64;
constexpr int kHitVfxWarmCount = 16;

std::vector<Pawn*> NewClassList()
{
    std::vector<Pawn*> list;
    list.reserve(kClassListCapacity);
    return list;
}
}  // namespace

// ---- registry ----

std::vector<std::type_index>& Pawn::Set::declared()
{
    // A function-local static, built on first use, so DeclareClass works even when called during
    // static initialisation. Pawn itself is declared from the start.
    static std::vector<std::type_index> classes{std::type_index(typeid(Pawn))};
    return classes;
}

std::unordered_map<std::type_index, std::vector<Pawn*>>& Pawn::Set::sets()
{
    // The first access fills the map from the classes declared so far, so the registry is usable
    // before Initialize has run.
    static std::unordered_map<std::type_index, std::vector<Pawn*>> map = []
    {
        std::unordered_map<std::type_index, std::vector<Pawn*>> m;
        for (const std::type_index& t : declared())
        {
            m.emplace(t, NewClassList());
        }
        return m;
    }();
    return map;
}

std::vector<Pawn*>& Pawn::Set::raw()
{
    static std::vector<Pawn*> list;
    return list;
}

// Pawns still enabled at this point drop out of both lists and are not added again until their
// next OnEnable. Their later Unregister finds nothing to erase and does no harm.
void Pawn::Set::Initialize()
{
    sets().clear();
    raw().clear();
    for (const std::type_index& t : declared())
    {
        sets().emplace(t, NewClassList());
    }
}

// Declaring a class twice changes nothing: the search prevents a second entry, and try_emplace
// leaves an existing list and its pawns alone.
void Pawn::Set::DeclareClass(std::type_index type)
{
    if (std::find(declared().begin(), declared().end(), type) == declared().end())
    {
        declared().push_back(type);
    }
    sets().try_emplace(type, NewClassList());
}

bool Pawn::Set::Register(Pawn& p)
{
    // typeid on a reference to a polymorphic object yields its most derived class, so a pawn is
    // filed under that class and not under its bases. Get for a base class therefore does not
    // return derived pawns.
    auto it = sets().find(std::type_index(typeid(p)));
    if (it == sets().end())
    {
        Kv4::Debug::LogErrorf("Pawn class {0} is not registered",
                              Engine::ReadableTypeName(typeid(p)));
        // Returns before touching either list, so a refused pawn is missing from the list of all
        // pawns too.
        return false;
    }
    it->second.push_back(&p);
    raw().push_back(&p);
    return true;
}

// Must run while the pawn is still whole: inside a base destructor typeid would name the base
// class and the wrong list would be searched. Erasing shifts the later entries down, which keeps
// the order of enabling.
void Pawn::Set::Unregister(Pawn& p)
{
    auto drop = [&p](std::vector<Pawn*>& list)
    {
        auto found = std::find(list.begin(), list.end(), &p);
        if (found != list.end())
        {
            list.erase(found);
        }
    };
    auto it = sets().find(std::type_index(typeid(p)));
    if (it != sets().end())
    {
        drop(it->second);
    }
    // Done even when the class has no entry, as after Clear, so no pointer to this pawn stays
    // behind.
    drop(raw());
}

// Removes the class entries as well as the pawns, so Register refuses every pawn until Initialize
// or DeclareClass creates entries again. The declared classes themselves are kept.
void Pawn::Set::Clear()
{
    sets().clear();
    raw().clear();
}

// ---- lifecycle ----

void Pawn::Awake()
{
    OnPawnCreate();
}

void Pawn::OnDestroy()
{
    OnPawnDestroy();
}

// The pawn is listed before OnPawnEnable runs, so that hook already finds it in the registry. A
// pawn refused by the registry still receives play updates.
void Pawn::OnEnable()
{
    registered_ = Set::Register(*this);
    GameStateManager::RegisterPlayUpdateable(this);
    OnPawnEnable();
}

void Pawn::OnDisable()
{
    GameStateManager::UnRegisterPlayUpdateable(this);
    // Skips the registry for a pawn that was never accepted. OnPawnDisable comes last, when the
    // pawn is no longer listed.
    if (registered_)
    {
        Set::Unregister(*this);
        registered_ = false;
    }
    OnPawnDisable();
}

int Pawn::pawnID() const
{
    return gameObject() != nullptr ? static_cast<int>(gameObject()->GetInstanceID())
                                   : kInvalidPawnID;
}

glm::vec3 Pawn::position() const
{
    return transform()->position();
}

glm::quat Pawn::rotation() const
{
    return transform()->rotation();
}

// ---- spawning ----

bool Pawn::SetSceneProperty(std::string_view key, std::string_view value)
{
    // Maps property names to member pointers, so a new flag needs just one more row here.
    static constexpr std::pair<std::string_view, bool Pawn::*> kFlags[] = {
        {"affectedByForces", &Pawn::affectedByForces},
        {"canGetLured", &Pawn::canGetLured},
        {"canDance", &Pawn::canDance},
        {"triggersAutoZoom", &Pawn::triggersAutoZoom},
        {"showHealthBarOnSpawn", &Pawn::showHealthBarOnSpawn},
        {"showHealthBarOnDamage", &Pawn::showHealthBarOnDamage},
        {"showHitVFX", &Pawn::showHitVFX},
    };
    for (const auto& [name, flag] : kFlags)
    {
        if (key == name)
        {
            // A matching key ends the search with the result of reading the value; text that
            // cannot be read is not offered to the base class.
            return Engine::PropertyText::ReadFlag(value, this->*flag);
        }
    }
    return Effector::SetSceneProperty(key, value);
}

void Pawn::Configure(const InstantiationData& data)
{
    GameAgent::Configure(data);
    // A presentation pawn gets neither spawned health nor a bar.
    if (_isPresentation)
    {
        return;
    }
    // Missing or zero health leaves the template's values in place. Any other value sets both the
    // current and the maximum health, so the pawn starts full.
    if (const auto* hp = data.GetAs<std::int32_t>(InstantiationDataType::Health, true);
        hp != nullptr && *hp != 0)
    {
        health = *hp;
        maxHealth = *hp;
    }
    if (showHealthBarOnSpawn)
    {
        SpawnHealthBar();
    }
}

// Does nothing when the pawn already has a bar, so it can be called on every hit.
void Pawn::SpawnHealthBar()
{
    PawnPresentation* presentation = PawnPresentation::Source();
    if (presentation == nullptr || healthBar || presentation->HealthBarsRoot() == nullptr)
    {
        return;
    }
    const Engine::GameObject* templ = presentation->HealthBarTemplate(healthBarType);
    if (templ == nullptr)
    {
        return;
    }
    // Stored only once every check has passed: a value stored without a following spawn would stay
    // pending and reach the next unrelated object.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Pawn, Engine::Handle<Pawn>(this));
    Engine::GameObject* bar = PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    if (bar == nullptr)
    {
        return;
    }
    // Set after Spawn has already configured the bar, so code in the bar's Configure still sees
    // this pawn without one.
    healthBar = bar;
    presentation->BindHealthBar(*bar);
    bar->transform()->SetParent(presentation->HealthBarsRoot(), false);
}

void Pawn::DespawnHealthBar()
{
    if (Engine::GameObject* bar = healthBar.get())
    {
        PrefabSpawner::Despawn(bar);
    }
    // Also clears a handle whose bar is already gone.
    healthBar.Reset();
}

void Pawn::WarmUpHitVFX()
{
    PawnPresentation* presentation = PawnPresentation::Source();
    const Engine::GameObject* templ =
        presentation != nullptr ? presentation->HitVfxTemplate() : nullptr;
    if (templ != nullptr)
    {
        PrefabSpawner::WarmPool(templ, kHitVfxWarmCount);
    }
}

// ---- damage ----

void Pawn::AdjustDamage(DamageDescriptor& damage)
{
    if (damage.type == DamageType::Bullet)
    {
        return;
    }
    // Gadget damage grows with how far the player has come, not with the chapter replayed.
    const auto chapter = ChapterRun::LastUnlockedChapter();
    const float multiplier = chapter != nullptr ? chapter->gadgetDamageMultiplier : 1.0f;
    // Rounds down: a multiplier of 1.25 turns 30 damage into 37.5 and then 37. Without a chapter
    // the factor is 1 and the amount stays.
    damage.amount =
        static_cast<std::int32_t>(std::floor(multiplier * static_cast<float>(damage.amount)));
}

void Pawn::OnTakeDamage(DamageDescriptor& damage)
{
    // Changes the caller's descriptor in place, and does so even for a pawn that the check below
    // then turns away.
    AdjustDamage(damage);
    HealthChangeDescriptor change;
    const glm::vec3 p = position();
    const LevelServices* level = LevelServices::Source();
    // Packs the position into xyz and the level's game time into w, or 0 without a level.
    change.whence = glm::vec4(p, level != nullptr ? level->gameTime() : 0.0f);
    change.anim = static_cast<std::int16_t>(Engine::Random::Range(0, deathAnimCount));
    // The descriptor carries the resulting health, not the loss: 100 health and 30 damage give 70,
    // while 20 health and 30 damage stop at 0.
    change.health = std::max(health - damage.amount, 0);
    if (!inGame())
    {
        return;
    }
    change.damageDescriptor = damage;
    ResolveDamage(change);
}

void Pawn::ResolveDamage(const HealthChangeDescriptor& hpDesc)
{
    // Tests health separately because IsAlive accepts any value other than 0, negative ones
    // included.
    if (!inGame() || health <= 0)
    {
        return;
    }
    health = hpDesc.health;
    OnHealthChange(hpDesc);
}

void Pawn::OnHealthChange(const HealthChangeDescriptor& hpDesc)
{
    // The bar is created before the change is shown, so the first hit already appears on it. A
    // lethal hit creates no bar, but an existing one shows the final change before it is removed
    // below.
    if (hpDesc.health > 0 && hpDesc.damageDescriptor.amount > 0 && showHealthBarOnDamage)
    {
        SpawnHealthBar();
    }
    PawnPresentation* presentation = PawnPresentation::Source();
    if (Engine::GameObject* bar = healthBar.get(); bar != nullptr && presentation != nullptr)
    {
        presentation->ShowHealthChange(*bar, hpDesc);
    }
    if (hpDesc.health <= 0)
    {
        DespawnHealthBar();
    }
    SpawnHitVFX(hpDesc);
}

void Pawn::SpawnHitVFX(const HealthChangeDescriptor& hpDesc)
{
    PawnPresentation* presentation = PawnPresentation::Source();
    const Engine::GameObject* templ =
        presentation != nullptr ? presentation->HitVfxTemplate() : nullptr;
    if (templ == nullptr || !showHitVFX)
    {
        return;
    }
    // Both values go to the single Spawn below, which consumes them together.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Pawn, Engine::Handle<Pawn>(this));
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::HealthChangeDescriptor, hpDesc);
    PrefabSpawner::Spawn(templ, GetHitRoot()->position(), glm::quat(1, 0, 0, 0));
}

void Pawn::OnHeal(int amount, EffectType healEffectType)
{
    if (!inGame())
    {
        return;
    }
    // Changes health directly, without a descriptor or OnHealthChange, so no hit effect or bar is
    // spawned. A pawn at 0 health is not in game and cannot be revived this way.
    health += amount;
    if (healEffectType != EffectType::NoEffect)
    {
        ShowFx(healEffectType);
    }
}

// ---- level queries ----

bool Pawn::CanSniperShootMe() const
{
    const LevelServices* level = LevelServices::Source();
    const std::optional<glm::vec3> from =
        level != nullptr ? level->sniperShootingPosition() : std::nullopt;
    if (!from)
    {
        return false;
    }
    // A body without an aim point (no head collider, no hip bone) gives no line to cast.
    const Engine::Transform* aim = GetAutoZoomRoot();
    if (aim == nullptr)
    {
        return false;
    }
    Physics::RaycastHit hit;
    // Level is not null here, since a shooting position can only have come from it. A line that
    // hits nothing counts as no shot, so the pawn needs a collider on the queried layers.
    if (!Physics::Linecast(*from, aim->position(), hit, level->canShootZombieLayers()) ||
        hit.collider.get() == nullptr)
    {
        return false;
    }
    // The collider hit may belong to a child such as a limb, so its root effector is compared with
    // this object.
    return EffectorAux::GetRootEffector(*hit.collider.get()) == gameObject();
}

void Pawn::AlignToGround()
{
    const LevelServices* level = LevelServices::Source();
    if (level == nullptr)
    {
        return;
    }
    Engine::Transform* t = transform();
    const glm::quat before = t->rotation();
    Physics::RaycastHit hit;
    // Starts above the pawn's position so that a pawn resting on the floor, or slightly sunk into
    // it, still finds it.
    if (Physics::Raycast(t->position() + Engine::kUp, glm::vec3(0, -1, 0), hit,
                         Physics::kMaxQueryDistance, level->floorLayers()))
    {
        const glm::vec3 up = before * Engine::kUp;
        // Applies the shortest turn from the current up direction to the ground normal on top of
        // the old rotation, which keeps the heading as far as possible.
        t->SetRotation(glm::quat(glm::normalize(up), glm::normalize(hit.normal)) * before);
    }
    const glm::vec3 upAfter = t->rotation() * Engine::kUp;
    // Rounding can push the dot product just past 1, where acos would return NaN and the limit
    // test would fail to trigger; the clamp prevents that.
    const float tilt = glm::degrees(
        std::acos(std::clamp(glm::dot(glm::normalize(upAfter), Engine::kUp), -1.0f, 1.0f)));
    // The tilt is measured from world up, not from the earlier rotation. An upright pawn on a 10
    // degree slope keeps its new rotation, while on a 20 degree slope it gets the old one back.
    if (tilt > MAX_SAFE_TILT)
    {
        t->SetRotation(before);
    }
}
