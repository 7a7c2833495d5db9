/*
 * Checks how a barricade loses health, swaps its damage models, flashes, plays sounds, breaks and
 * calls zombies to attack it. The fixture builds one barricade in a fresh world; the tests damage
 * it directly or move a collider into its trigger, then read its fields. Both sounds record into
 * one shared list, so a test can count the plays and see which of the two was chosen. The attack
 * callback is static and outlives a test body, so it has to be cleared after each test.
 */
#include "enemies/ZombieBarricade.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RecordingSound.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
using TestSupport::RecordingSound;

class ZombieBarricadeTest : public TestSupport::FreshWorld
{
protected:
    ZombieBarricadeTest()
    {
        audio = AudioController::FindOrLoad();
        go = Engine::GameObject::Create("Barricade");
        // Kept inactive while the models, trigger and settings are added, so the barricade comes
        // to life below with its states and sounds already in place.
        go->SetActive(false);
        for (const char* name : {"Damaged75", "Damaged50"})
        {
            Engine::GameObject* model = Engine::GameObject::Create(name);
            model->transform()->SetParent(go->transform());
            model->AddComponent<Render::MeshRenderer>()->SetSharedMaterial(
                std::make_shared<Render::Material>("wood", "Standard"));
        }
        auto* trigger = go->AddComponent<Physics::BoxCollider>();
        trigger->SetSize({6, 2, 2});
        trigger->SetIsTrigger(true);
        barricade = go->AddComponent<ZombieBarricade>();
        // Each entry pairs a child's name with a health fraction, so the names must match the
        // children created above. The order of the string becomes the array order: index 0 is
        // 0.75, index 1 is 0.5.
        EXPECT_TRUE(barricade->SetSceneProperty("states", "Damaged75:0.75;Damaged50:0.5"));
        barricade->barricadeHit = &hit;
        barricade->barricadeBreak = &breaks;
        go->SetActive(true);
        Engine::World::Step();
    }
    // The callbacks capture locals of the test body by reference. Left in place, the static member
    // would call into a finished test when a later zombie enters a trigger.
    ~ZombieBarricadeTest() override { ZombieBarricade::sendToAttack = nullptr; }

    bool Shows(int state) const
    {
        return barricade->barricadeStates.at(static_cast<std::size_t>(state))
            .barricadeModel->activeSelf();
    }
    float HitIntensity() const
    {
        return barricade->barricadeRenderers().at(0)->material()->GetFloat("_HitIntensity");
    }

    AudioController* audio = nullptr;
    std::vector<RecordingSound::Play> plays;
    // Must stay below plays: members are initialised in declaration order, and both sounds take
    // the list when they are built.
    RecordingSound hit{"hit", plays};
    RecordingSound breaks{"break", plays};
    Engine::GameObject* go = nullptr;
    ZombieBarricade* barricade = nullptr;
};

TEST_F(ZombieBarricadeTest, StartsWholeAndShowsTheModelsOfTheLevelsAHitPasses)
{
    ASSERT_EQ(barricade->barricadeStates.size(), 2u);
    EXPECT_EQ(barricade->currentHP, 100);
    EXPECT_TRUE(barricade->IsAlive());
    EXPECT_TRUE(barricade->triggerCollider);

    barricade->OnTakeDamage(25);  // 1.0 -> 0.75: the 0.75 level is passed
    EXPECT_FLOAT_EQ(barricade->NormalisedHealth(), 0.75f);
    EXPECT_TRUE(Shows(0));
    EXPECT_FALSE(Shows(1));

    // Without the restore the 60 would come off the remaining 75 and leave 0.15 instead of 0.4, so
    // the hit would no longer cross both levels.
    barricade->Restore();
    barricade->OnTakeDamage(60);  // 1.0 -> 0.4: both levels, the last in array order stays
    EXPECT_FALSE(Shows(0));
    EXPECT_TRUE(Shows(1));
    // Renderers are gathered again after a change: only the shown model's renderer is left.
    EXPECT_EQ(barricade->barricadeRenderers().size(), 1u);
}

TEST_F(ZombieBarricadeTest, AHitThatLeavesItStandingFlashesAndPlaysTheHitSound)
{
    barricade->OnTakeDamage(10);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].sound, "hit");
    EXPECT_EQ(plays[0].priority, ZombieBarricade::HIT_SOUND_PRIORITY);
    EXPECT_EQ(plays[0].volume, 1.0f);
    EXPECT_FLOAT_EQ(HitIntensity(), 1.0f);
    EXPECT_EQ(barricade->barricadeRenderers().at(0)->material()->GetColor("_HitColor"),
              glm::vec4(1, 0, 0, 1));
    Engine::World::RunFrames(9);  // 0.3 s: the flash has faded
    EXPECT_FLOAT_EQ(HitIntensity(), 0.0f);
}

TEST_F(ZombieBarricadeTest, TheLastHitBreaksItWithoutFlashAndSendsNoFurtherZombie)
{
    int sent = 0;
    ZombieBarricade::sendToAttack = [&](Engine::GameObject&, ZombieBarricade&)
    {
        ++sent;
        return true;
    };
    // A hit equal to the full 100 leaves 0. The break sound then replaces the hit sound, which is
    // why a single play is expected.
    barricade->OnTakeDamage(100);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].sound, "break");
    EXPECT_EQ(plays[0].priority, ZombieBarricade::BREAK_SOUND_PRIORITY);
    EXPECT_FALSE(barricade->IsAlive());
    EXPECT_FALSE(barricade->triggerCollider->enabled());
    EXPECT_FLOAT_EQ(HitIntensity(), 0.0f);

    Engine::GameObject* zombie = Engine::GameObject::Create("Zombie");
    zombie->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
    zombie->AddComponent<Physics::SphereCollider>()->SetRadius(0.4f);
    Engine::World::RunFrames(3);
    EXPECT_EQ(sent, 0);
    barricade->Restore();
    // The break switched the collider off, and the test switches it on again itself so that the
    // trigger can report an entry.
    barricade->triggerCollider->SetEnabled(true);
    // Moved well out of the 2 deep trigger first, so that the return to the origin counts as a new
    // entry.
    zombie->transform()->SetPosition({0, 0, 10});
    Engine::World::RunFrames(2);
    zombie->transform()->SetPosition({0, 0, 0});
    Engine::World::RunFrames(2);
    EXPECT_EQ(sent, 1);  // the same zombie reaches a standing barricade
}

TEST_F(ZombieBarricadeTest, AZombieWalkingIntoTheTriggerIsSentToAttackIt)
{
    std::vector<Engine::GameObject*> sent;
    ZombieBarricade::sendToAttack = [&](Engine::GameObject& zombie, ZombieBarricade& b)
    {
        EXPECT_EQ(&b, barricade);
        sent.push_back(&zombie);
        return true;
    };
    Engine::GameObject* zombie = Engine::GameObject::Create("Zombie");
    zombie->transform()->SetPosition({0, 0, 10});
    Engine::GameObject* limb = Engine::GameObject::Create("Hand");
    limb->transform()->SetParent(zombie->transform());
    limb->transform()->SetLocalPosition({0, 1, 0});
    // A ragdoll bone: its own body under the zombie's root.
    limb->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
    limb->AddComponent<Physics::SphereCollider>()->SetRadius(0.4f);
    Engine::World::RunFrames(3);
    EXPECT_TRUE(sent.empty());

    zombie->transform()->SetPosition({0, 0, 0});
    Engine::World::RunFrames(3);
    // Three frames inside the trigger give one call: the entry is reported, not the stay.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], zombie);  // the root of the entering collider
}

}  // namespace
