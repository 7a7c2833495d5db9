/*
 * Runs the life of items that zombies carry, from spawn to drop or destruction. Awake links the
 * item to its destructible, OnEnable makes its body kinematic, and CarrierDrops asks the holder to
 * let go, while Drop does the item's own part. The kinds differ in how they end: a box breaks and
 * may release zombies, an explosive deals its damage and spawns an area effect, and a shield falls
 * and changes layer. Box and explosive take their contents from the instantiation data in
 * Configure.
 */
#include "enemies/Carried.h"

#include "data/AreaEffectDef.h"
#include "data/GameDataManager.h"
#include "data/ZombieDefs.h"
#include "enemies/Destructible.h"
#include "enemies/GetawayVan.h"
#include "enemies/Thief.h"
#include "enemies/ZombieAttacks.h"
#include "foundation/Debug.h"
#include "game/DamageDescriptor.h"
#include "game/EnemyServices.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace
{
// glm's constructor takes w first, so this is the identity rotation.
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};
constexpr glm::vec3 kWorldForward{0.0f, 0.0f, 1.0f};

void SetLayerRecursively(Engine::GameObject& object, int layer)
{
    object.SetLayer(layer);
    Engine::Transform* t = object.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
    {
        SetLayerRecursively(*t->GetChild(i)->gameObject(), layer);
    }
}
}  // namespace

// ---- common ----

Carried::Carried(const Carried& other)
    : Component(other), ISpawnable(other), carrier(), physicsObject(other.physicsObject)
{
}

// The carrier needs no remapping because the copy constructor leaves it empty. physicsObject was
// copied from the source, so it has to be pointed at the clone's own object.
void Carried::RemapReferences(const Engine::CloneMap& map)
{
    physicsObject = map.Remap(physicsObject);
}

void Carried::Awake()
{
    destructible_ = GetComponentInChildren<Destructible>(true);
    Destructible* d = destructible_.get();
    if (d == nullptr)
    {
        Kv4::Debug::LogErrorf("{0}: a carried item without a destructible", name());
        return;
    }
    // The callbacks sit in the destructible's lists and may outlive this item, so they hold a
    // handle instead of a raw pointer.
    Engine::Handle<Carried> self = this;
    d->onTakeDamage.push_back(
        [self](DamageDescriptor& damage)
        {
            if (Carried* item = self.get())
            {
                item->OnTakeDamage(damage);
            }
        });
    d->onDestruct.push_back(
        [self]
        {
            if (Carried* item = self.get())
            {
                item->OnBroken();
            }
        });
}

Physics::Rigidbody* Carried::RB()
{
    // The flag, not the pointer, marks the search as done, so an item without a body is not
    // searched again. Changing physicsObject after the first call has no effect.
    if (!rbLookedUp_)
    {
        rbLookedUp_ = true;
        Engine::GameObject* body =
            physicsObject.get() != nullptr ? physicsObject.get() : gameObject();
        _rb = body->GetComponent<Physics::Rigidbody>();
    }
    return _rb.get();
}

// A body on a separate object can move away from the item once it falls, so its position is
// preferred to the item's own.
glm::vec3 Carried::BodyPosition()
{
    const Physics::Rigidbody* body = RB();
    return body != nullptr ? body->transform()->position() : transform()->position();
}

void Carried::OnEnable()
{
    Physics::Rigidbody* body = RB();
    if (body == nullptr)
    {
        return;
    }
    body->SetIsKinematic(true);
    // A body of its own below the item sits on the item; the item's own body stays where the
    // spawn put it.
    if (body->gameObject() != gameObject())
    {
        body->transform()->SetLocalPosition(glm::vec3(0.0f));
        body->transform()->SetLocalRotation(kNoRotation);
    }
}

void Carried::CarrierDrops()
{
    if (ZombieAttacks* holder = carrier.get())
    {
        holder->DropCarriedItem();
    }
}

void Carried::Drop()
{
    // Detached before the scale is reset, so that a scale of one is no longer relative to the
    // holder.
    transform()->SetParent(nullptr, true);
    transform()->SetLocalScale(glm::vec3(1.0f));
    if (Physics::Rigidbody* body = RB())
    {
        body->SetIsKinematic(false);
        // It falls from where it was held: it keeps nothing of the thrown carrier's motion.
        body->SetVelocity(glm::vec3(0.0f));
        body->SetAngularVelocity(glm::vec3(0.0f));
    }
}

void Carried::ReachedVan()
{
    CarrierDrops();
}

void Carried::OnTakeDamage(DamageDescriptor& damage)
{
    ZombieAttacks* holder = carrier.get();
    // Only rage damage passes through the item, and only to a carrier that is a thief. The same
    // descriptor is handed on, so changes the thief makes to it reach the caller.
    if (holder != nullptr && damage.rage && holder->thief() != nullptr)
    {
        holder->thief()->OnTakeDamage(damage);
    }
}

// ---- box ----

void CarriedBox::Configure(const InstantiationData& data)
{
    using Key = InstantiationDataType;
    // Both entries may be absent: without a zombie definition, or with the count left at 0, the
    // box releases nobody.
    const auto* kind =
        data.GetAs<std::shared_ptr<const Constants::ZombieDef>>(Key::ZombieDef, true);
    _zombie = kind != nullptr ? *kind : nullptr;
    const auto* count = data.GetAs<std::int32_t>(Key::Level, true);
    _numZombies = count != nullptr ? *count : 0;
    _destroyed = false;
}

void CarriedBox::OnDestruct()
{
    CarrierDrops();
}

// Replaces the common drop instead of extending it: the box never falls but breaks where its body
// is. The position is taken first, before anything is despawned.
void CarriedBox::Drop()
{
    const glm::vec3 at = BodyPosition();
    if (const Engine::GameObject* fx = breakFxPrefab.get())
    {
        PrefabSpawner::InstantiatePooled(fx, at, kNoRotation, breakFxDuration);
    }
    if (!_destroyed)
    {
        // Set before spawning, so another Drop cannot release the contents twice.
        _destroyed = true;
        GameController* level = GameController::instance();
        // With one thief left alive nothing is released; it takes at least two. The zombies all
        // appear on one spot, shifted from the box towards negative world z.
        if (Thief::NumAliveThieves() > 1 && _zombie && level != nullptr)
        {
            const glm::vec3 spot = at - kWorldForward * kReleaseOffset;
            for (std::int32_t i = 0; i < _numZombies; ++i)
            {
                if (Engine::GameObject* z = level->SpawnOneZombie(*_zombie))
                {
                    z->transform()->SetPosition(spot);
                }
            }
        }
    }
    PrefabSpawner::Despawn(gameObject());
}

bool CarriedBox::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "breakFx")
    {
        breakFxPrefab = Engine::Resources::Load(value);
        return breakFxPrefab.get() != nullptr;
    }
    if (key == "breakFxDuration")
    {
        return Engine::PropertyText::ReadNonNegative(value, breakFxDuration);
    }
    return false;
}

// ---- explosive ----

void CarriedExplosive::Configure(const InstantiationData& data)
{
    using Key = InstantiationDataType;
    _areaEffectDef = nullptr;
    // any_cast matches the exact stored type, so pointers to const and non-const definitions are
    // tried separately. The pointer form yields null on a mismatch instead of throwing.
    if (const std::any* v = data.Get(Key::AOEDef, true))
    {
        if (const auto* def = std::any_cast<std::shared_ptr<const Constants::AreaEffectDef>>(v))
        {
            _areaEffectDef = *def;
        }
        else if (const auto* mutableDef =
                     std::any_cast<std::shared_ptr<Constants::AreaEffectDef>>(v))
        {
            _areaEffectDef = *mutableDef;
        }
    }
    const auto* damage = data.GetAs<std::int32_t>(Key::Damage, true);
    _vanDamage = damage != nullptr ? *damage : 0;
}

void CarriedExplosive::ReachedVan()
{
    // In a chase the carrier hunts the prey: the charge goes off at the prey it reached,
    // never at the van far behind.
    GameFlow::CrewRoster* crew = GameFlow::EnemyServices::crew;
    Pawn* prey = GameDataManager::gameMode() == GameMode::Scamperoo && crew != nullptr
                     ? crew->ClosestScavenger(BodyPosition())
                     : nullptr;
    if (prey != nullptr)
    {
        DamageDescriptor blast;
        blast.type = DamageType::None;
        blast.amount = _vanDamage;
        blast.hitPoint = BodyPosition();
        prey->OnTakeDamage(blast);
    }
    else if (GetawayVan* van = GetawayVan::instance())
    {
        van->TakeDamage(_vanDamage, BodyPosition());
    }
    // Comes after the damage because it despawns the item. It runs even when there was neither
    // prey nor van to hurt.
    OnExplode();
}

void CarriedExplosive::OnExplode()
{
    CarrierDrops();
    const glm::vec3 at = BodyPosition();
    if (_areaEffectDef && _areaEffectDef->prefab)
    {
        using Key = InstantiationDataType;
        // The data has to be stored before Spawn so that it is there for the new area effect.
        // Without a definition or prefab the item is despawned with no effect.
        PrefabSpawner::StoreInstantiationData(Key::Link, Engine::Handle<Effector>(destructible()));
        PrefabSpawner::StoreInstantiationData(Key::PlayerID, GamePlayer::kLocalPlayerID);
        PrefabSpawner::StoreInstantiationData(Key::AOEDef, _areaEffectDef);
        PrefabSpawner::Spawn(_areaEffectDef->prefab.get(), at, kNoRotation);
    }
    PrefabSpawner::Despawn(gameObject());
}

// ---- shield ----

void CarriedShield::Drop()
{
    // The common drop goes first, so the shield still falls when the layer lookup fails.
    Carried::Drop();
    const int layer = Physics::Layers::NameToLayer(kDroppedLayer);
    if (layer < 0)
    {
        Kv4::Debug::LogWarningf("{0}: no layer named {1} for the dropped shield", name(),
                                kDroppedLayer);
        return;
    }
    // A layer set on the parent does not carry over to its children, so the whole tree is changed.
    SetLayerRecursively(*gameObject(), layer);
}

void CarriedShield::OnDestruct()
{
    // The holder lets go before the shield is despawned.
    CarrierDrops();
    PrefabSpawner::Despawn(gameObject());
}
