// Destructibles, their stages and thrown objects, each on a bare object in a fresh world.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enemies/Destructible.h"
#include "enemies/Throwable.h"
#include "game/DamageDescriptor.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"
#include "support/CountedMissions.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

DamageDescriptor Hit(int amount)
{
    DamageDescriptor d;
    d.type = DamageType::Bullet;
    d.amount = amount;
    return d;
}

// Fixture around one barrel of 10 health that counts its breaks and records what listeners see. It
// needs no level, just a player list and a spawner.
class DestructibleTest : public TestSupport::FreshWorld
{
protected:
    DestructibleTest()
    {
        // Breaking a barrel is credited to the local player, so one has to exist. The list is
        // static, which is why the destructor empties it for the next test.
        GamePlayer::AssemblePlayerList();
        GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
        barrel = GameObject::Create("Barrel")->AddComponent<Destructible>();
        barrel->health = barrel->maxHealth = 10;
        barrel->onDestruct.push_back([this] { ++breaks; });
        // Records the health at the moment of the event and not the damage, which shows whether
        // listeners run before or after the hit is taken off.
        barrel->onTakeDamage.push_back([this](DamageDescriptor&)
                                       { seen.push_back(barrel->health); });
    }
    ~DestructibleTest() override { GamePlayer::players.clear(); }

    Destructible* barrel = nullptr;
    int breaks = 0;
    std::vector<int> seen;  // the health each hit's listeners saw
    TestSupport::CountedMissions missions;
};

// Health is not clamped: 10 minus 25 gives -15, and the fraction is -1.5. The second hit finds the
// barrel broken, so it changes neither health nor any count, yet its listeners still run. The
// record {10, -15} shows that listeners are called before the damage is applied.
TEST_F(DestructibleTest, ItBreaksOnceAtItsHealthAndLaterHitsOnlyRaiseTheEvent)
{
    EXPECT_TRUE(barrel->IsAlive());
    DamageDescriptor first = Hit(25);
    barrel->OnTakeDamage(first);
    EXPECT_EQ(barrel->health, -15);
    EXPECT_EQ(breaks, 1);
    EXPECT_FALSE(barrel->IsAlive());
    EXPECT_FLOAT_EQ(barrel->healthPct(), -1.5f);
    EXPECT_EQ(GamePlayer::FindLocalPlayer()->breakablesBroken, 1);
    EXPECT_EQ(missions.itemsBroken, 1);

    DamageDescriptor again = Hit(5);
    barrel->OnTakeDamage(again);
    EXPECT_EQ(barrel->health, -15);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(GamePlayer::FindLocalPlayer()->breakablesBroken, 1);
    EXPECT_EQ(missions.itemsBroken, 1);
    EXPECT_EQ(seen, (std::vector<int>{10, -15}));
}

// The edge of breaking: 9 damage leaves 1 and the barrel stands, one more makes 0 and it breaks.
TEST_F(DestructibleTest, ItBreaksExactlyAtZeroAndNotAbove)
{
    DamageDescriptor nine = Hit(9);
    barrel->OnTakeDamage(nine);
    EXPECT_EQ(breaks, 0);
    EXPECT_TRUE(barrel->IsAlive());
    DamageDescriptor one = Hit(1);
    barrel->OnTakeDamage(one);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(barrel->health, 0);
}

// The listener strikes the barrel from inside its own hit. Without the refusal the two would call
// each other without end.
TEST_F(DestructibleTest, AListenerHittingItAgainIsRefusedWithTheCircularDependencyError)
{
    TestSupport::ConsoleRecorder console;
    barrel->onTakeDamage.push_back(
        [this](DamageDescriptor&)
        {
            DamageDescriptor inner = Hit(100);
            barrel->OnTakeDamage(inner);
        });
    DamageDescriptor outer = Hit(3);
    barrel->OnTakeDamage(outer);
    EXPECT_TRUE(console.ContainsError("Circular dependancy in destructible"));
    // Just the outer 3 is taken from 10. The inner 100 is dropped altogether and not held back for
    // later, or the barrel would have broken.
    EXPECT_EQ(barrel->health, 7);
    EXPECT_EQ(breaks, 0);
    // The guard is lowered again when the outer hit is done, so that the next ordinary hit is
    // accepted.
    EXPECT_FALSE(barrel->invoked);
}

TEST_F(DestructibleTest, SpawnValuesSetItsHealthUnlessZeroAndTheRegistryFollowsEnabling)
{
    InstantiationData none;
    // Zero means that no health was given, so the barrel keeps its own 10 instead of starting out
    // broken. A real value such as 40 replaces both the current and the maximum health.
    none.Add(InstantiationDataType::Health, std::int32_t{0});
    barrel->Configure(none);
    EXPECT_EQ(barrel->maxHealth, 10);
    InstantiationData some;
    some.Add(InstantiationDataType::Health, std::int32_t{40});
    barrel->Configure(some);
    EXPECT_EQ(barrel->health, 40);
    EXPECT_EQ(barrel->maxHealth, 40);

    // Looks the barrel up afresh on each call, because the list changes as the object is switched
    // off and on.
    const auto listed = [this]
    {
        const auto& all = Destructible::all();
        return std::find(all.begin(), all.end(), barrel) != all.end();
    };
    EXPECT_TRUE(listed());
    barrel->gameObject()->SetActive(false);
    EXPECT_FALSE(listed());
    barrel->gameObject()->SetActive(true);
    EXPECT_TRUE(listed());
}

TEST_F(DestructibleTest, BreakingTellsItsAgentAndShowsItsEffectForItsTime)
{
    struct Agent final : GameAgent
    {
        void OnDestruct() override { ++told; }
        int told = 0;
    };
    auto* agent = barrel->gameObject()->AddComponent<Agent>();
    barrel->agent = agent;
    // An empty template is enough, since the test asks where the effect appears and for how long,
    // not what it shows.
    Engine::Resources::RegisterTemplate("BarrelBurst", [](GameObject&) {});
    barrel->destructFX = Engine::Resources::Load("BarrelBurst");
    barrel->destructFXTime = 1.0f;
    barrel->transform()->SetPosition({3, 0, 4});
    ASSERT_NE(barrel->destructFX.get(), nullptr);
    ASSERT_TRUE(PrefabSpawner::Ready());
    // Called directly, without a hit, so the agent, the listeners and the effect are tested apart
    // from the damage count.
    barrel->OnDestruct();
    EXPECT_EQ(agent->told, 1);
    EXPECT_EQ(breaks, 1);
    GameObject* fx = GameObject::Find("BarrelBurst(Clone)");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->transform()->position(), glm::vec3(3, 0, 4));
    // The effect lasts 1 second, or 30 frames; five more leave room for the frame on which it is
    // put away.
    World::RunFrames(35);
    EXPECT_FALSE(fx->activeInHierarchy());
}

// Every stage has a threshold of 0, so the size of a hit plays no part and each hit moves on by
// one.
TEST_F(DestructibleTest, EachHitAdvancesOneStageUntilTheStagesAreUsedUp)
{
    GameObject* root = barrel->gameObject();
    std::vector<GameObject*> parts;
    for (const char* n : {"Whole", "Cracked", "Broken", "Rubble"})
    {
        GameObject* part = GameObject::Create(n);
        part->transform()->SetParent(root->transform(), false);
        part->SetActive(std::string(n) == "Whole");
        parts.push_back(part);
    }
    auto* stages = root->AddComponent<MultiStageDestructible>();
    for (int i = 0; i < 3; ++i)
    {
        // Stage i swaps part i for part i + 1, so three stages join four parts, from "Whole" to
        // "Rubble".
        stages->stages.push_back(
            {0.0f, parts[static_cast<std::size_t>(i)], parts[static_cast<std::size_t>(i) + 1]});
    }
    const auto shown = [&]
    {
        std::string s;
        for (GameObject* p : parts)
        {
            s += p->activeSelf() ? p->name() + " " : "";
        }
        return s;
    };
    std::vector<std::string> after;
    // Five hits of 1 leave the barrel at 5 of 10 health, so it is still alive and the last two
    // hits really reach the stages, which have nothing left to show.
    for (int hit = 0; hit < 5; ++hit)
    {
        DamageDescriptor tiny = Hit(1);
        barrel->OnTakeDamage(tiny);
        after.push_back(shown());
    }
    EXPECT_EQ(after,
              (std::vector<std::string>{"Cracked ", "Broken ", "Rubble ", "Rubble ", "Rubble "}));
    // The index ends at the number of stages, one past the last, which marks them as used up.
    EXPECT_EQ(stages->currentStageIndex, 3);
}

// ---- thrown objects ----

class ThrowableTest : public TestSupport::FreshWorld
{
protected:
    ThrowableTest()
    {
        throwable = GameObject::Create("Barrel")->AddComponent<Throwable>();
        target = GameObject::Create("Target");
        // Twenty units straight along z from the throw's start, so z shows the progress, y the
        // height and x any sideways pull.
        target->transform()->SetPosition({0, 0, 20});
    }
    Throwable* throwable = nullptr;
    GameObject* target = nullptr;
    std::vector<GameObject*> landed;
};

// At 30 frames a second the 2-second flight takes 60 frames. Frame 30 is at z 10 and at the peak,
// frame 59 has not landed, frame 61 has, and ten more frames bring no second landing.
TEST_F(ThrowableTest, TwentyUnitsAtSpeedTenTakeTwoSecondsAndPeakHalfwayAtTwoAndAHalf)
{
    int thrown = 0;
    throwable->onThrow.push_back([&] { ++thrown; });
    throwable->ThrowTo(target, {0, 0, 0}, [this](GameObject* o) { landed.push_back(o); });
    EXPECT_EQ(thrown, 1);
    EXPECT_FLOAT_EQ(throwable->throwTime(), 2.0f);
    EXPECT_FLOAT_EQ(throwable->throwHeight(), 2.5f);
    World::RunFrames(30);  // one second
    const glm::vec3 mid = throwable->transform()->position();
    EXPECT_NEAR(mid.z, 10.0f, 0.05f);
    EXPECT_NEAR(mid.y, 2.5f, 1e-3f);
    EXPECT_TRUE(landed.empty());
    World::RunFrames(29);
    EXPECT_TRUE(landed.empty());
    World::RunFrames(2);
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0], throwable->gameObject());
    EXPECT_FALSE(throwable->flying());
    World::RunFrames(10);
    EXPECT_EQ(landed.size(), 1u);
}

// The path is worked out from the start to where the target is now, not step by step from the last
// position. With the target moved to x 6 halfway, frame 59 of 60 is at 6 * 59 / 60 = 5.9.
TEST_F(ThrowableTest, AMovingTargetIsFollowedToWhereItIsOnArrival)
{
    throwable->ThrowTo(target, {0, 0, 0}, [this](GameObject* o) { landed.push_back(o); });
    World::RunFrames(30);
    target->transform()->SetPosition({6, 0, 20});
    World::RunFrames(29);
    const glm::vec3 last = throwable->transform()->position();
    // One frame before arrival it is almost at the moved target and almost down.
    EXPECT_NEAR(last.x, 6.0f * 59.0f / 60.0f, 0.05f);
    EXPECT_LT(last.y, 0.2f);
    World::RunFrames(2);
    EXPECT_EQ(landed.size(), 1u);
}

// The overload for a fixed point has the same time and height as a throw at an object. The object
// is moved to x 6 as a decoy: x has to stay at 0, while z reaches 20 * 59 / 60, about 19.67, on
// frame 59.
TEST_F(ThrowableTest, AThrowAtAPointLandsThereOnTimeAndIsNotPulledByAnyObject)
{
    int thrown = 0;
    throwable->onThrow.push_back([&] { ++thrown; });
    throwable->ThrowTo(glm::vec3(0, 0, 20), {0, 0, 0},
                       [this](GameObject* o) { landed.push_back(o); });
    EXPECT_EQ(thrown, 1);
    EXPECT_TRUE(throwable->flying());
    EXPECT_FLOAT_EQ(throwable->throwTime(), 2.0f);
    EXPECT_FLOAT_EQ(throwable->throwHeight(), 2.5f);
    World::RunFrames(30);
    EXPECT_NEAR(throwable->transform()->position().y, 2.5f, 1e-3f);
    target->transform()->SetPosition({6, 0, 20});  // the point stays where it was
    World::RunFrames(29);
    const glm::vec3 last = throwable->transform()->position();
    EXPECT_NEAR(last.x, 0.0f, 1e-4f);
    EXPECT_NEAR(last.z, 20.0f * 59.0f / 60.0f, 0.05f);
    World::RunFrames(2);
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_FALSE(throwable->flying());
}

TEST_F(ThrowableTest, DisablingEndsTheFlightAndLeavesTheRegistry)
{
    const auto listed = [this]
    {
        const auto& all = Throwable::activeThrowables();
        return std::find(all.begin(), all.end(), throwable) != all.end();
    };
    EXPECT_TRUE(listed());
    // Both kinds of throw are cut short in turn, first at an object and then at a point, as each
    // has to be ended by the disabling.
    throwable->ThrowTo(target, {0, 0, 0}, [this](GameObject* o) { landed.push_back(o); });
    throwable->gameObject()->SetActive(false);
    EXPECT_FALSE(listed());
    EXPECT_FALSE(throwable->flying());
    throwable->gameObject()->SetActive(true);
    throwable->ThrowTo(glm::vec3(0, 0, 20), {0, 0, 0},
                       [this](GameObject* o) { landed.push_back(o); });
    throwable->gameObject()->SetActive(false);
    EXPECT_FALSE(throwable->flying());
    throwable->gameObject()->SetActive(true);
    // Three seconds with the object enabled again, longer than the 2-second flight. A flight that
    // was merely paused would land in this time and call back.
    World::RunFrames(90);
    EXPECT_TRUE(landed.empty());
}
}  // namespace
