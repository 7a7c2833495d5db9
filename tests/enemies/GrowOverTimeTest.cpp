// A Grower zombie grows and toughens with its time in play.

#include <memory>

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "data/ZombieDefs.h"
#include "enemies/GrowOverTime.h"
#include "enemies/HordeZombie.h"
#include "enemies/Thief.h"
#include "enemies/ZombieFactory.h"
#include "game/DamageDescriptor.h"
#include "platform/engine/World.h"

namespace
{
using Engine::World;

// The cases pin the default curve: nothing off at time 0 and 0.9 off from 25 s on, linear between.
// At 12.5 s that is 0.45 off, so a hit of 100 leaves 55, and a hit of 7 leaves 3.85, taken as 3
// because the fraction is dropped. Negative times count as 0 and times past 25 s stay at the full
// reduction.
TEST(GrowOverTimeDR, TheReductionClimbsFromTheInitialToTheMaximumOverItsTime)
{
    const GrowOverTime::DRCalc defaults;
    struct Case
    {
        float time;
        int amount;
        int taken;
    };
    const Case cases[] = {{-3.0f, 100, 100}, {-0.1f, 100, 100}, {0.0f, 100, 100}, {12.5f, 100, 55},
                          {25.0f, 100, 10},  {60.0f, 100, 10},  {12.5f, 7, 3}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(defaults.AdjustDamage(c.amount, c.time), c.taken) << c.time << " " << c.amount;
    }
    // The second value adds to the first: at 10 s the reduction is 0.2 + 0.5 = 0.7, so 30 of 100
    // get through.
    const GrowOverTime::DRCalc tough{0.2f, 0.5f, 10.0f};
    EXPECT_EQ(tough.AdjustDamage(100, 0.0f), 80);
    EXPECT_EQ(tough.AdjustDamage(100, 10.0f), 30);
}

class GrowerTest : public TestSupport::ZombieLevel
{
protected:
    // A grower of the built-in kind as the factory makes it.
    Thief* Grower()
    {
        const auto kind = Constants::FindZombieDef("grower");
        auto entry = std::make_shared<Constants::ZombieWaveEntryDef>();
        // The wave entry keeps its default values, since only the kind matters for growth.
        Engine::GameObject* go = factory.Spawn(HordeZombie(kind, entry));
        return go != nullptr ? go->GetComponent<Thief>() : nullptr;
    }
    ZombieFactory factory;
};

TEST_F(GrowerTest, AGrowerIsTwiceItsSizeAtTwentyThreeSecondsAndTakesLessDamage)
{
    Play();
    Thief* z = Grower();
    ASSERT_NE(z, nullptr);
    auto* growth = z->GetComponent<GrowOverTime>();
    ASSERT_NE(growth, nullptr);
    const glm::vec3 initial = z->transform()->localScale();
    z->transform()->SetPosition({0, 0, 30});
    World::RunFrames(3);
    // Health far above the damage dealt keeps the zombie alive, so each drop in health is exactly
    // the damage taken.
    z->health = z->maxHealth = 100000;

    // The first 3 s: no growth, no reduction.
    World::RunFrames(30 * 2);
    EXPECT_EQ(z->transform()->localScale(), initial);
    DamageDescriptor early;
    early.type = DamageType::Bullet;
    early.amount = 100;
    int before = z->health;
    z->OnTakeDamage(early);
    EXPECT_EQ(before - z->health, 100);

    // Growth time starts after the 3 s delay, so 20 s of it is 23 s in play. The small margin
    // allows for rounding in the summed frame times.
    while (growth->GrowthTime() < 20.0f - 1e-3f)
    {
        World::Step();
    }
    EXPECT_NEAR(z->transform()->localScale().x / initial.x, 2.0f, 0.01f);
    DamageDescriptor late;
    late.type = DamageType::Bullet;
    late.amount = 100;
    before = z->health;
    z->OnTakeDamage(late);
    // 0.9 x 20 / 25 = 0.72 off.
    EXPECT_NEAR(before - z->health, 28, 1);

    // Out of play it does not grow.
    const glm::vec3 grown = z->transform()->localScale();
    // Leaving play has to stop the growth, so a second of further frames must leave the scale
    // exactly as it was.
    GameStateManager::instance()->machine()->ChangeState(GameStateManager::State::Quit);
    World::RunFrames(30);
    EXPECT_EQ(z->transform()->localScale(), grown);
}

TEST_F(GrowerTest, APooledObjectServingAnotherKindNoLongerGrows)
{
    // Both of one template, so the pool hands the grower's object out again.
    auto grower = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("grower"));
    auto walker = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("walker"));
    // Copies of the kinds are changed, so the shared table keeps its own templates for other
    // tests.
    grower->prefabOverride = walker->prefabOverride = "ThiefChar_maleZombie";
    auto entry = std::make_shared<Constants::ZombieWaveEntryDef>();
    Engine::GameObject* object = factory.Spawn(HordeZombie(grower, entry));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetComponent<GrowOverTime>(), nullptr);
    PrefabSpawner::Despawn(object);
    World::Step();
    // Getting the same object back proves that the pool reused it; with a new object the last
    // check would pass without testing anything.
    ASSERT_EQ(factory.Spawn(HordeZombie(walker, entry)), object);
    World::Step();
    EXPECT_EQ(object->GetComponent<GrowOverTime>(), nullptr);
}
}  // namespace
