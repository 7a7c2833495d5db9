// The fire a burning zombie leaves behind, on a built-in level in play: patches every 1.5
// units walked, each burning for its time and setting each other zombie alight once.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "data/AreaEffectDef.h"
#include "enemies/FireTrail.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"

namespace
{
using Engine::World;

// Loads the built-in assets once per test and builds one fire effect that every test shares. Each
// test calls Play() itself before it creates objects, then advances the world by hand at 30 frames
// a second.
class FireTrailTest : public TestSupport::ZombieLevel
{
protected:
    FireTrailTest()
    {
        LoadAssets();
        fire = std::make_shared<Constants::AreaEffectDef>();
        fire->type = AreaEffectType::Fire;
        // Five seconds of burning. The tests that wait for a zombie to go out allow 30 * 7 = 210
        // frames, two seconds more than this.
        fire->duration = 5;
        fire->frequency = 1;
    }
    // Every burning patch in the level.
    static std::vector<FireTrail*> Patches()
    {
        std::vector<Engine::GameObject*> roots;
        Engine::SceneManager::GetActiveScene().GetRootGameObjects(roots);
        std::vector<FireTrail*> all;
        for (Engine::GameObject* root : roots)
        {
            // A fresh vector for each root, so the result does not depend on whether the call
            // clears or extends its argument. The pointers are only good until a patch is
            // destroyed, so tests ask again after running frames.
            std::vector<FireTrail*> found;
            root->GetComponentsInChildren<FireTrail>(found);
            all.insert(all.end(), found.begin(), found.end());
        }
        return all;
    }
    // A burning object of the level, moved by hand.
    DropFire* Burning(glm::vec3 at)
    {
        Engine::GameObject* go = Engine::GameObject::Create("Burning");
        // The position is set before DropFire is added, so the component never finds itself at the
        // origin.
        go->transform()->SetPosition(at);
        auto* drop = go->AddComponent<DropFire>();
        drop->SetDef(fire);
        return drop;
    }

    std::shared_ptr<Constants::AreaEffectDef> fire;
};

TEST_F(FireTrailTest, StandingStillAfterTheFirstPatchDropsNoMoreAndThreeUnitsDropTwo)
{
    Play();
    DropFire* drop = Burning({0, 0, 10});
    World::Step();
    ASSERT_EQ(Patches().size(), 1u);  // at once, far from the origin
    // Two seconds, well inside a patch's burning time, so a steady count means that none was
    // dropped and not that an old one was replaced.
    World::RunFrames(60);
    EXPECT_EQ(Patches().size(), 1u);
    // Thirty steps of 0.1 are 3 units, or two spacings of 1.5. With the first patch, which still
    // burns, that makes three.
    for (int step = 1; step <= 30; ++step)
    {
        drop->transform()->SetPosition({0, 0, 10 + 0.1f * static_cast<float>(step)});
        World::Step();
    }
    EXPECT_EQ(Patches().size(), 3u);
}

TEST_F(FireTrailTest, APatchBurnsForTwelveSecondsOfPlayAndThenGoes)
{
    Play();
    Burning({0, 0, 10});
    World::Step();
    ASSERT_EQ(Patches().size(), 1u);
    FireTrail* patch = Patches()[0];
    EXPECT_NEAR(patch->burnTimer(), FireTrail::kBurnTime, 0.1f);
    // With the step above this is frame 356 of the 360 that make twelve seconds; the ten after it
    // go past the end.
    World::RunFrames(30 * 12 - 5);
    EXPECT_EQ(Patches().size(), 1u);
    World::RunFrames(10);
    EXPECT_TRUE(Patches().empty());
}

TEST_F(FireTrailTest, AZombieSteppingInCatchesFireOnceAndTheDropperNever)
{
    Play();
    // The walkers stand 3 units apart and the trigger is called by hand below, so the order in
    // which they enter the patch is the test's choice.
    Thief* dropper = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180);
    Thief* other = Spawn("walker", "ThiefChar_female_Zombie", 0, {3, 0, 30}, 180);
    ASSERT_NE(dropper, nullptr);
    ASSERT_NE(other, nullptr);
    World::RunFrames(3);
    ASSERT_TRUE(dropper->thiefController->OnAreaEffectEnter(fire, dropper->position()));
    World::Step();
    auto* drop = dropper->GetComponent<DropFire>();
    ASSERT_NE(drop, nullptr);
    // Dropped directly rather than by walking, which hands back the very patch to test.
    FireTrail* patch = drop->DropPrefab();
    ASSERT_NE(patch, nullptr);

    const auto fires = [](const Thief& z)
    {
        return std::count_if(z.effects.begin(), z.effects.end(),
                             [](const AreaEffectInstance& e)
                             { return e.type == AreaEffectType::Fire; });
    };
    Physics::Collider* dropperPart = dropper->colliders.at(0).collider.get();
    Physics::Collider* otherPart = other->colliders.at(0).collider.get();
    patch->OnTriggerEnter(*dropperPart);
    // The one fire is the dropper's own, from OnAreaEffectEnter; its patch has added no second.
    EXPECT_EQ(fires(*dropper), 1);
    patch->OnTriggerEnter(*otherPart);
    World::Step();
    EXPECT_EQ(fires(*other), 1);
    EXPECT_TRUE(other->state().Burned());

    // Once the fire is out, the same patch does not light it again.
    ASSERT_TRUE(World::RunUntil([&] { return !other->state().Burned(); }, 30 * 7));
    patch->OnTriggerEnter(*otherPart);
    World::Step();
    EXPECT_EQ(fires(*other), 0);
    EXPECT_FALSE(other->state().Burned());
}

TEST_F(FireTrailTest, APatchDroppedWhereAZombieStandsSetsItAlightThroughItsTrigger)
{
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180);
    ASSERT_NE(z, nullptr);
    World::RunFrames(3);
    // Plenty of health, so that the burning cannot end the zombie before the check.
    z->health = z->maxHealth = 1000;
    ASSERT_FALSE(z->state().Burned());
    DropFire* drop = Burning(z->position());
    drop->SetDef(fire);
    // A few frames for physics to report the overlap, as nothing calls OnTriggerEnter here.
    World::RunFrames(5);
    ASSERT_FALSE(Patches().empty());
    EXPECT_TRUE(z->state().Burned());
}

TEST_F(FireTrailTest, AZombieLeavesATrailOnlyWhileItBurns)
{
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180);
    ASSERT_NE(z, nullptr);
    World::RunFrames(3);
    z->health = z->maxHealth = 1000;
    EXPECT_EQ(z->GetComponent<DropFire>(), nullptr);
    ASSERT_TRUE(z->thiefController->OnAreaEffectEnter(fire, z->position()));
    World::Step();
    EXPECT_NE(z->GetComponent<DropFire>(), nullptr);
    EXPECT_FALSE(Patches().empty());
    ASSERT_TRUE(World::RunUntil([&] { return !z->state().Burned(); }, 30 * 7));
    // One more frame for the zombie to drop the component once its fire is out.
    World::Step();
    EXPECT_EQ(z->GetComponent<DropFire>(), nullptr);
}
}  // namespace
