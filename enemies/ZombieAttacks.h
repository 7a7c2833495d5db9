#pragma once
// The attacks of a zombie: set attacking the van by the van's trigger volume (or the prey by
// its hunter's bot), it stands facing the van and swings every TIME_BETWEEN_ATTACKS seconds;
// the swing's "Strike" event lands the blow on the van, which may reflect part of it back,
// or in the chase mode on the nearest prey. Sits beside the Thief on the zombie's object.

#include <memory>

#include "enemies/ThiefSides.h"
#include "enemies/ThiefState.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Component.h"

class FoleyAsset;
class Thief;

class ZombieAttacks final : public Engine::Component,
                            public ThiefAttacks,
                            public Anim::AnimationEventReceiver
{
public:
    std::shared_ptr<const FoleyAsset> attackFoley;

    // Alive, not dancing, not standing up, not ragdolled, not in a "Wait" state and not eating
    // a decoy brain.
    bool CanBeSetToAttack() const;
    bool CanAttackVan() const;
    bool CanAttackScavenger() const;
    void SetAttackingVan(bool attack);
    void SetAttackingScavenger(bool attack);
    void SetRunAtVan(bool run);
    // The swing's animation event.
    void Strike();
    // The giant's own throw; nothing for a zombie.
    void ZombieThrow() {}

    // ThiefAttacks
    bool CanAttackVanNow() const override { return CanAttackVan(); }
    bool CanAttack() const override { return CanAttackVan() || CanAttackScavenger(); }
    void AttackLoop(float deltaTime) override;
    void FaceVan() override;
    void EndVanAttack() override { SetAttackingVan(false); }
    void DropCarriedItem() override;

    bool OnAnimationEvent(const Anim::AnimationEvent& event) override;

    // Scene property "attackFoley": the clip names of the swing's sound.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    bool CanAttackWith(ThiefFlags flag) const;
    bool Blocked() const;

    Thief* thief_ = nullptr;
};
