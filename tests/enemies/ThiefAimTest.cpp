// The shot's aim query on a zombie of the built-in level: which of its hit colliders lies
// most nearly along a ray, through the enemy side the shot sees of it.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "enemies/Thief.h"
#include "game/EnemyServices.h"
#include "game/Shooter.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"

namespace
{
using Engine::World;

class ThiefAim : public TestSupport::ZombieLevel
{
protected:
    ThiefAim()
    {
        zombie = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180);
        World::RunFrames(2);
    }

    Physics::Collider* Part(const std::string& bone) const
    {
        for (const Thief::CollidingPart& part : zombie->colliders)
        {
            if (part.collider && part.collider->gameObject()->name() == bone)
            {
                return part.collider.get();
            }
        }
        return nullptr;
    }
    // From where a sniper would stand, aimed at the bone's collider.
    Render::Ray RayAt(const std::string& bone) const
    {
        Render::Ray ray;
        ray.origin = {4, 3, 0};
        ray.direction = Part(bone)->transform()->position() - ray.origin;  // not normalised
        return ray;
    }
    Physics::Collider* Closest(const Render::Ray& ray) const
    {
        return Shooter::FindClosestCollider(ray, GameFlow::EnemyTarget::Of(zombie));
    }
    void EnableOnly(const std::vector<std::string>& bones) const
    {
        for (const Thief::CollidingPart& part : zombie->colliders)
        {
            const std::string name(part.collider->gameObject()->name());
            part.collider->SetEnabled(std::find(bones.begin(), bones.end(), name) != bones.end());
        }
    }

    Thief* zombie = nullptr;
};

TEST_F(ThiefAim, TheEnabledPartMostAlongTheRayIsPicked)
{
    ASSERT_NE(zombie, nullptr);
    ASSERT_GE(zombie->colliders.size(), 10u);
    struct Case
    {
        const char* aimAt;
        std::vector<std::string> enabled;  // empty: every part
        const char* expected;              // null: none
    };
    const std::vector<Case> cases = {
        {"Head", {}, "Head"},
        {"LeftLowerLeg", {}, "LeftLowerLeg"},
        {"RightLowerArm", {}, "RightLowerArm"},
        // The leg below the aimed one beats the other leg's.
        {"LeftUpperLeg", {"LeftLowerLeg", "RightLowerLeg"}, "LeftLowerLeg"},
        {"Head", {"Hips"}, "Hips"},
        {"Head", {"none"}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.aimAt);
        const Render::Ray ray = RayAt(c.aimAt);
        if (!c.enabled.empty())
        {
            EnableOnly(c.enabled);
        }
        else
        {
            for (const Thief::CollidingPart& part : zombie->colliders)
            {
                part.collider->SetEnabled(true);
            }
        }
        Physics::Collider* found = Closest(ray);
        EXPECT_EQ(found, c.expected != nullptr ? Part(c.expected) : nullptr);
    }
}

TEST_F(ThiefAim, ATransformedColliderStandsForEveryPart)
{
    ASSERT_NE(zombie, nullptr);
    auto* shell = zombie->gameObject()->AddComponent<Physics::CapsuleCollider>();
    zombie->transformedCollider = shell;
    EnableOnly({});
    EXPECT_EQ(Closest(RayAt("Head")), shell);

    // A copy of the zombie aims at its own shell, not the original's.
    Engine::GameObject* copy = Engine::Instantiate(zombie->gameObject());
    auto* copied = copy->GetComponent<Thief>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->transformedCollider.get(), copy->GetComponent<Physics::CapsuleCollider>());
    EXPECT_NE(copied->transformedCollider.get(), shell);

    zombie->transformedCollider = nullptr;
    EXPECT_EQ(Closest(RayAt("Head")), nullptr);  // every part is still off
    EXPECT_EQ(Shooter::FindClosestCollider(RayAt("Head"), nullptr), nullptr);
}

}  // namespace
