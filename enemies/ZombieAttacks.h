#pragma once
// The attacks of a zombie: set attacking the van by the van's trigger volume (a barricade by
// its own, the prey by its hunter's bot), it stands facing its target and swings every
// TIME_BETWEEN_ATTACKS seconds; the swing's "Strike" event lands the blow on the barricade,
// the van, which may reflect part of it back, or in the chase mode on the nearest prey. A big
// zombie smashes a barricade in one go and throws barrels at the van; a carrier hands its item
// over when it starts attacking and drops it when it is knocked down or dies. Sits beside the
// Thief on the zombie's object.

#include <cstdint>
#include <limits>
#include <memory>

#include "enemies/ThiefSides.h"
#include "enemies/ThiefState.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class Carried;
class Destructible;
class FoleyAsset;
class Thief;
class Throwable;
class ZombieBarricade;
namespace Engine
{
class GameObject;
class Transform;
}  // namespace Engine

class ZombieAttacks final : public Engine::Component,
                            public ThiefAttacks,
                            public Anim::AnimationEventReceiver
{
public:
    // A swing at a barricade takes this whatever the zombie's own damage.
    static constexpr std::int32_t kBarricadeStrikeDamage = 10;
    static constexpr std::int32_t kBarricadeSmashDamage = std::numeric_limits<std::int32_t>::max();

    std::shared_ptr<const FoleyAsset> attackFoley;
    // The barricade being attacked; empty once it is gone or the attack ended.
    Engine::Handle<ZombieBarricade> _currentBarricade;
    // The barrel in hand (from its spawn to its throw) and its destructible.
    Engine::Handle<Throwable> throwable;
    Engine::Handle<Destructible> destructible;
    Engine::Handle<Carried> carriedObject;

    // Barricades send the zombies that enter their volume here.
    static void InstallBarricadeHook();

    // Alive, not dancing, not standing up, not ragdolled, not in a "Wait" state and not eating
    // a decoy brain.
    bool CanBeSetToAttack() const;
    bool CanAttackVan() const;
    bool CanAttackScavenger() const;
    bool CanAttackBarricade() const;
    void SetAttackingVan(bool attack);
    void SetAttackingBarricade(bool attack, ZombieBarricade* barricade);
    void SetAttackingScavenger(bool attack) override;
    void SetRunAtVan(bool run);
    // The swing's animation event.
    void Strike();
    // The giant's own throw; nothing for a zombie.
    void ZombieThrow() {}
    // The barrel throw's events: the barrel appears in the right hand, then leaves it for the
    // van.
    void SnotSpawn();
    void Throw();
    void OnThrowComplete(Engine::GameObject* thrown);
    // The barrel in hand, or a given one, goes back to the pool. A big zombie far from the van
    // throws its next barrel before the last one lands, so each barrel answers for itself.
    void OnThrowableDestroyed();
    void OnThrowableDestroyed(Throwable* barrel);

    // Carrying: the item is spawned on the chest (with the spawn values stored before) and
    // rides there until dropped.
    void AddCarriedItem(const Engine::GameObject* templ, int animType);
    void SpawnCarriedObjectAndAttachTo(Engine::Transform* bone, const Engine::GameObject* templ,
                                       float delay);

    Thief* thief() const { return thief_; }

    // ThiefAttacks
    bool CanAttackVanNow() const override { return CanAttackVan(); }
    bool CanAttack() const override
    {
        return CanAttackVan() || CanAttackScavenger() || CanAttackBarricade();
    }
    void AttackLoop(float deltaTime) override;
    void FaceVan() override;
    void EndVanAttack() override { SetAttackingVan(false); }
    void DropCarriedItem() override;
    void ReturnHeldThrowable() override;
    bool IsCarrying() const override { return carriedObject.get() != nullptr; }

    bool OnAnimationEvent(const Anim::AnimationEvent& event) override;

    // Scene property "attackFoley": the clip names of the swing's sound.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    bool CanAttackWith(ThiefFlags flag) const;
    bool Blocked() const;
    void Face(glm::vec3 target);
    void StrikeBarricade();
    // A carried object has reached the zombie's target.
    void CarriedReachedTarget();

    Thief* thief_ = nullptr;
};
