// Zombies meeting a barricade on a built-in level: a normal zombie that walks into its volume
// stops, faces it and breaks it with a swing every two seconds, then walks on; a big zombie
// smashes through at once; a zombie on its way from the spawn points to the gate meets one of
// the level's own barricades.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "enemies/EnemyComponents.h"
#include "enemies/GetawayVan.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefParam.h"
#include "enemies/ZombieAttacks.h"
#include "enemies/ZombieBarricade.h"
#include "platform/engine/World.h"
#include "platform/nav/NavAgents.h"
#include "platform/physics/Colliders.h"

namespace
{
using Engine::World;

// The built-in level "Suburbs" in play, with a barricade across the way of the zombies.
class BarricadeScenario : public TestSupport::ZombieLevel
{
protected:
    static constexpr glm::vec3 kBarricadeAt{0, 0, 24};

    BarricadeScenario()
    {
        Engine::GameObject* go = Engine::GameObject::Create("Barricade");
        go->SetActive(false);
        go->transform()->SetPosition(kBarricadeAt);
        auto* trigger = go->AddComponent<Physics::BoxCollider>();
        trigger->SetSize({6, 2, 2});
        trigger->SetCenter({0, 1, 0});
        trigger->SetIsTrigger(true);
        barricade = go->AddComponent<ZombieBarricade>();
        EXPECT_TRUE(barricade->SetSceneProperty("maxHP", "30"));
        go->SetActive(true);
        Play();
        World::Step();
    }

    Thief* Walker() { return Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180); }
    Thief* Brute() { return Spawn("brute", "ThiefChar_Zombie_big", 0, {0, 0, 30}, 180); }

    // The zombie's agent takes it into the barricade's volume, off its middle.
    static void WalkIntoTheBarricade(Thief& zombie)
    {
        const glm::vec3 at = kBarricadeAt + glm::vec3(2.5f, 0, 0);
        zombie.thiefController->agent->Warp(at);
        zombie.transform()->SetPosition(at);
    }

    ZombieBarricade* barricade = nullptr;
};

TEST_F(BarricadeScenario, AZombieStopsAndBreaksItWithBlowsOfTenEveryTwoSeconds)
{
    Thief* zombie = Walker();
    ASSERT_NE(zombie, nullptr);
    auto* attacks = zombie->GetComponent<ZombieAttacks>();
    ASSERT_NE(attacks, nullptr);
    World::RunFrames(2);
    ASSERT_NE(zombie->thiefController, nullptr);
    ASSERT_NE(zombie->thiefController->agent, nullptr);
    ASSERT_GT(zombie->_damage, ZombieAttacks::kBarricadeStrikeDamage);
    const int vanHealth =
        GetawayVan::instance() != nullptr ? GetawayVan::instance()->currentHealth() : 0;

    WalkIntoTheBarricade(*zombie);
    World::RunFrames(3);
    ASSERT_TRUE(attacks->CanAttackBarricade());
    EXPECT_EQ(attacks->_currentBarricade.get(), barricade);
    EXPECT_TRUE(zombie->thiefController->agent->isStopped() ||
                !zombie->thiefController->agent->enabled());
    // It turns to the barricade, off to its side.
    const glm::vec3 towards = glm::normalize(kBarricadeAt - zombie->transform()->position());
    EXPECT_GT(glm::dot(zombie->transform()->forward(), towards), 0.99f);

    std::vector<int> hp{barricade->currentHP};
    std::vector<int> hitFrames;
    for (int frame = 0; frame < 30 * 8 && barricade->IsAlive(); ++frame)
    {
        World::Step();
        if (barricade->currentHP != hp.back())
        {
            hitFrames.push_back(frame);
            hp.push_back(barricade->currentHP);
        }
    }
    Note("barricade broken");
    EXPECT_EQ(hp, (std::vector<int>{30, 20, 10, 0}));
    ASSERT_EQ(hitFrames.size(), 3u);
    // The swing starts at once but its blow waits for the walk to blend out; later swings
    // land two seconds apart.
    EXPECT_LT(hitFrames[0], 45);
    EXPECT_LE(hitFrames[1] - hitFrames[0], 61);
    EXPECT_NEAR(hitFrames[2] - hitFrames[1], 60, 1);
    if (GetawayVan::instance() != nullptr)
    {
        EXPECT_EQ(GetawayVan::instance()->currentHealth(), vanHealth);
    }

    // The blow that breaks it ends the attack; the zombie walks on and takes no further swing.
    World::Step();
    EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackBarricade));
    EXPECT_FALSE(attacks->_currentBarricade);
    EXPECT_FALSE(barricade->triggerCollider->enabled());
    ASSERT_TRUE(World::RunUntil(
        [&] { return glm::length(zombie->thiefController->agent->velocity()) > 0.1f; }, 90));
    World::RunFrames(90);
    EXPECT_EQ(barricade->currentHP, 0);
}

TEST_F(BarricadeScenario, ABigZombieSmashesThroughAtOnceAndKeepsWalking)
{
    Thief* zombie = Brute();
    ASSERT_NE(zombie, nullptr);
    auto* attacks = zombie->GetComponent<ZombieAttacks>();
    ASSERT_NE(attacks, nullptr);
    World::RunFrames(2);
    ASSERT_TRUE(zombie->isBig());

    WalkIntoTheBarricade(*zombie);
    World::RunFrames(3);
    EXPECT_FALSE(barricade->IsAlive());
    EXPECT_FALSE(barricade->triggerCollider->enabled());
    EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackBarricade));
    EXPECT_FALSE(attacks->_currentBarricade);
    const auto smashing = [&] {
        return zombie->animator->GetCurrentAnimatorStateInfo(0).tagHash ==
               Anim::StringToHash("Smash");
    };
    ASSERT_TRUE(World::RunUntil(smashing, 30));
    // Reaching a barricade again mid-smash breaks it but starts no second smash.
    barricade->Restore();
    attacks->SetAttackingBarricade(true, barricade);
    EXPECT_FALSE(barricade->IsAlive());
    ASSERT_TRUE(World::RunUntil([&] { return !smashing(); }, 60));
    World::RunFrames(15);
    EXPECT_FALSE(smashing());
    EXPECT_TRUE(World::RunUntil(
        [&] { return glm::length(zombie->thiefController->agent->velocity()) > 0.1f; }, 90));
}

// Set attacking a barricade that is already broken or gone, the zombie keeps the attack only
// until its first blow.
TEST_F(BarricadeScenario, AnAttackOnABrokenOrVanishedBarricadeEndsAtTheFirstBlow)
{
    enum class Case
    {
        Broken,
        Destroyed,
    };
    for (const Case c : {Case::Broken, Case::Destroyed})
    {
        SCOPED_TRACE(c == Case::Broken ? "broken" : "destroyed");
        barricade->Restore();
        Thief* zombie = Walker();
        ASSERT_NE(zombie, nullptr);
        auto* attacks = zombie->GetComponent<ZombieAttacks>();
        World::RunFrames(2);
        ZombieBarricade* target = barricade;
        if (c == Case::Broken)
        {
            barricade->OnTakeDamage(barricade->maxHP);
        }
        else
        {
            Engine::GameObject* other = Engine::GameObject::Create("Other barricade");
            target = other->AddComponent<ZombieBarricade>();
            World::Step();
        }
        attacks->SetAttackingBarricade(true, target);
        if (c == Case::Destroyed)
        {
            Engine::Destroy(target->gameObject());
        }
        World::Step();
        ASSERT_TRUE(zombie->state().MaskAny(ThiefFlags::AttackBarricade));

        attacks->Strike();
        World::Step();
        EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackBarricade));
        EXPECT_FALSE(attacks->_currentBarricade);
        Engine::Destroy(zombie->gameObject());
        World::Step();
    }
}

// The level as shipped, with its own barricades in the zombies' way.
class LevelBarricades : public TestSupport::ZombieLevel
{
protected:
    LevelBarricades() : ZombieLevel("Suburbs", nullptr, true) {}
};

TEST_F(LevelBarricades, AZombieOnItsWayToTheGateStopsAtOneAndBreaksIt)
{
    std::vector<ZombieBarricade*> barricades;
    Engine::GameObject* container = Engine::GameObject::Find("Barricades");
    ASSERT_NE(container, nullptr);
    container->GetComponentsInChildren<ZombieBarricade>(barricades);
    ASSERT_EQ(barricades.size(), 2u);
    Play();
    Thief* zombie = Spawn("walker", "ThiefChar_maleZombie", 0, {-4, 0, 87}, 180);
    ASSERT_NE(zombie, nullptr);
    auto* attacks = zombie->GetComponent<ZombieAttacks>();
    ASSERT_NE(attacks, nullptr);
    zombie->health = zombie->maxHealth = 100000;
    ASSERT_TRUE(
        World::RunUntil([&] { return static_cast<bool>(attacks->_currentBarricade); }, 30 * 120));
    ZombieBarricade* met = attacks->_currentBarricade.get();
    EXPECT_NE(std::find(barricades.begin(), barricades.end(), met), barricades.end());
    Note("attacks " + met->name());
    ASSERT_TRUE(World::RunUntil([&] { return !met->IsAlive(); }, 30 * 30));
    Note("broken");
}

}  // namespace
