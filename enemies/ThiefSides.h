#pragma once
// What the zombie's frame asks of the parts built around it: the brain decoys of the gadgets
// (installed by them) and the zombie's attacks (a component on the zombie's object). Without
// them there is no decoy to eat and nothing to attack.

#include <optional>

#include <glm/glm.hpp>

class BrainDecoys
{
public:
    virtual ~BrainDecoys() = default;
    // The position of the nearest placed decoy whose range covers the point, or nothing.
    virtual std::optional<glm::vec3> GetBrainInRange(glm::vec3 point) const = 0;

    static const BrainDecoys* Source() { return source_; }
    static void SetSource(const BrainDecoys* source) { source_ = source; }

protected:
    BrainDecoys() = default;

private:
    static inline const BrainDecoys* source_ = nullptr;
};

// The zombie's attacks on the van, the prey and barricades.
class ThiefAttacks
{
public:
    virtual ~ThiefAttacks() = default;
    // The zombie can strike the van now (it stands still for it).
    virtual bool CanAttackVanNow() const = 0;
    // The zombie has a van, a prey or a barricade within reach.
    virtual bool CanAttack() const = 0;
    virtual void AttackLoop(float deltaTime) = 0;
    // A big zombie faces the van while it taunts.
    virtual void FaceVan() = 0;
    // Queues the end of a running van attack.
    virtual void EndVanAttack() = 0;
    // Starts (with its swing) or ends an attack on the prey of the chase.
    virtual void SetAttackingScavenger(bool attack) = 0;
    virtual void DropCarriedItem() = 0;
    // The zombie died: a barrel still in its hand goes back to the pool.
    virtual void ReturnHeldThrowable() {}
    // A zombie carrying an item shows no hit reaction.
    virtual bool IsCarrying() const { return false; }
};
