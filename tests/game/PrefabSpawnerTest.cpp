/*
 * Follows values from StoreInstantiationData to the Configure of newly spawned objects. Stored
 * values wait in one shared place, the next Spawn takes them all, and each spawnable in the new
 * object, children included, is given them once. The order of store and spawn therefore matters,
 * and the tests check that nothing is left over when a spawn fails, nests or bypasses the pool.
 * The probe component counts its configurations and keeps the last health it saw. The later tests
 * cover reuse, timed return and the limit per frame.
 */
#include "game/PrefabSpawner.h"

#include <gtest/gtest.h>

#include "platform/engine/World.h"
#include "support/ActorFixtures.h"

namespace
{
using TestSupport::SpawnerWorld;

// Records each Configure and the Health value it was given; optionally spawns a further
// object from inside its own Configure.
class SpawnProbe final : public Engine::Component, public ISpawnable
{
public:
    int configures = 0;
    // -1 means that no health was supplied, which keeps it apart from a stored 0.
    int lastHealth = -1;
    const Engine::GameObject* chainTemplate = nullptr;
    void Configure(const InstantiationData& data) override
    {
        ++configures;
        const auto* hp = data.GetAs<int>(InstantiationDataType::Health);
        lastHealth = hp != nullptr ? *hp : -1;
        if (const Engine::GameObject* next = chainTemplate)
        {
            // Cleared before spawning, so this probe chains only once even if it is configured
            // again from the pool.
            chainTemplate = nullptr;
            // Stored while the outer spawn is still configuring, so it must go to the inner object
            // and not mix with the outer values.
            PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 7);
            PrefabSpawner::Spawn(next, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        }
    }
};

class PrefabSpawnerTest : public SpawnerWorld
{
protected:
    PrefabSpawnerTest()
    {
        templ = Engine::GameObject::CreateTemplate("Probe");
        templ->AddComponent<SpawnProbe>();
        Engine::GameObject* child = Engine::GameObject::CreateTemplate("ProbeChild");
        child->AddComponent<SpawnProbe>();
        // Puts a second probe below the root, to show that values reach children too.
        child->transform()->SetParent(templ->transform());
        // Has no spawnable component, so nothing on it can receive values.
        bare = Engine::GameObject::CreateTemplate("Bare");
    }

    Engine::GameObject* Spawn(const Engine::GameObject* t = nullptr)
    {
        return PrefabSpawner::Spawn(t != nullptr ? t : templ, {1, 2, 3}, glm::quat(1, 0, 0, 0));
    }
    static SpawnProbe* ChildProbe(Engine::GameObject* go)
    {
        return go->transform()->GetChild(0)->gameObject()->GetComponent<SpawnProbe>();
    }

    Engine::GameObject* templ = nullptr;
    Engine::GameObject* bare = nullptr;
};

TEST_F(PrefabSpawnerTest, StoredValuesReachEverySpawnableOfTheNewObjectOnce)
{
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 250);
    Engine::GameObject* go = Spawn();
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform()->position(), glm::vec3(1, 2, 3));
    for (SpawnProbe* probe : {go->GetComponent<SpawnProbe>(), ChildProbe(go)})
    {
        EXPECT_EQ(probe->configures, 1);
        EXPECT_EQ(probe->lastHealth, 250);
    }
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());

    Engine::GameObject* second = Spawn();
    // The first object is still in use and its value was consumed, so the second finds no health
    // and reports -1.
    EXPECT_EQ(second->GetComponent<SpawnProbe>()->lastHealth, -1);
}

TEST_F(PrefabSpawnerTest, ValuesStoredBeforeAPlainPooledInstanceGoToTheNextSpawn)
{
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 40);
    Engine::GameObject* plain =
        PrefabSpawner::InstantiatePooled(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    // InstantiatePooled neither configures the object nor takes the stored value, which stays for
    // the Spawn below.
    EXPECT_EQ(plain->GetComponent<SpawnProbe>()->configures, 0);
    EXPECT_EQ(PrefabSpawner::pendingData().size(), 1u);
    EXPECT_EQ(Spawn()->GetComponent<SpawnProbe>()->lastHealth, 40);
}

TEST_F(PrefabSpawnerTest, AKeyStoredTwiceIsLoggedAndTheFirstValueStays)
{
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 1);
    // A repeated key is reported in the log only; the caller carries on and the value 2 is
    // dropped.
    EXPECT_NO_THROW(PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 2));
    EXPECT_TRUE(console.ContainsError("Health stored twice"));
    EXPECT_EQ(Spawn()->GetComponent<SpawnProbe>()->lastHealth, 1);
}

TEST_F(PrefabSpawnerTest, ASpawnThatCannotHappenStillConsumesTheStore)
{
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 5);
    // The object is made although nobody reads the 5. Were that value kept, it would leak into the
    // next, unrelated spawn.
    EXPECT_NE(Spawn(bare), nullptr);
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());

    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 6);
    EXPECT_EQ(PrefabSpawner::Spawn("no such template", glm::vec3(0.0f), glm::quat(1, 0, 0, 0)),
              nullptr);
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());

    // The last case has no spawner at all. The store must still accept a value and be emptied by
    // the failed Spawn.
    Engine::Destroy(spawner->gameObject());
    Engine::World::Step();
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 7);
    EXPECT_EQ(Spawn(), nullptr);
    EXPECT_FALSE(PrefabSpawner::Ready());
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());
}

TEST_F(PrefabSpawnerTest, AComponentMaySpawnFromInsideItsOwnConfigure)
{
    Engine::GameObject* inner = Engine::GameObject::CreateTemplate("Inner");
    inner->AddComponent<SpawnProbe>();
    // Set on the template, so the copy made by Spawn carries it and chains from its own Configure.
    templ->GetComponent<SpawnProbe>()->chainTemplate = inner;

    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 3);
    Engine::GameObject* outer = Spawn();
    EXPECT_EQ(outer->GetComponent<SpawnProbe>()->lastHealth, 3);
    Engine::GameObject* spawnedInner = Engine::GameObject::Find("Inner(Clone)");
    ASSERT_NE(spawnedInner, nullptr);
    // The inner probe has 7 and the outer 3, so the nested spawn used its own values.
    EXPECT_EQ(spawnedInner->GetComponent<SpawnProbe>()->lastHealth, 7);
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());
}

TEST_F(PrefabSpawnerTest, AReturnedObjectIsHandedOutAgainAndConfiguredAnew)
{
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 10);
    Engine::GameObject* first = Spawn();
    PrefabSpawner::Despawn(first);
    EXPECT_FALSE(first->activeSelf());
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 20);
    Engine::GameObject* again = Spawn();
    EXPECT_EQ(again, first);
    // The count is kept while the object rests in the pool, so 2 means one Configure for each time
    // it was handed out.
    EXPECT_EQ(again->GetComponent<SpawnProbe>()->configures, 2);
    EXPECT_EQ(again->GetComponent<SpawnProbe>()->lastHealth, 20);
}

TEST_F(PrefabSpawnerTest, AnObjectOutsideThePoolIsDestroyedWhenReturned)
{
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 9);
    // A handle rather than a pointer, because it can be tested after the object has been
    // destroyed.
    Engine::Handle<Engine::GameObject> loose =
        PrefabSpawner::SpawnNoPool(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(loose->GetComponent<SpawnProbe>()->lastHealth, 9);
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());
    PrefabSpawner::Despawn(loose.get());
    // The destruction is complete only after a frame.
    Engine::World::Step();
    EXPECT_FALSE(loose);
}

TEST_F(PrefabSpawnerTest, TheCapAllowsLimitSpawnsOfANamePerFrame)
{
    auto capped = [this]
    {
        return PrefabSpawner::InstantiatePooledLimited(templ, glm::vec3(0.0f),
                                                       glm::quat(1, 0, 0, 0), 1.0f, 2);
    };
    EXPECT_NE(capped(), nullptr);
    EXPECT_NE(capped(), nullptr);
    // The limit is 2, so the third request within the same frame gets null. The next frame starts
    // a new count.
    EXPECT_EQ(capped(), nullptr);
    Engine::World::Step();
    EXPECT_NE(capped(), nullptr);
}

TEST_F(PrefabSpawnerTest, ATimedSpawnGoesBackToThePoolAfterItsTime)
{
    Engine::GameObject* timed =
        PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 0.5f);
    // Five frames are less than the 0.5 seconds asked for, and the 25 reached below are more.
    Engine::World::RunFrames(5);
    EXPECT_TRUE(timed->activeSelf());
    Engine::World::RunFrames(20);
    EXPECT_FALSE(timed->activeSelf());
}

TEST_F(PrefabSpawnerTest, AMissingValueAskedForWithErrorsIsLoggedByName)
{
    // Made directly, without a spawner, so it is empty and only the lookup is tested.
    InstantiationData data;
    EXPECT_EQ(data.Get(InstantiationDataType::AOEDef), nullptr);
    // Checked before the second lookup, since by default an absent value is quiet and only the
    // flag brings the error.
    EXPECT_FALSE(console.ContainsError("No instantiation data"));
    EXPECT_EQ(data.Get(InstantiationDataType::AOEDef, true), nullptr);
    EXPECT_TRUE(console.ContainsError("No instantiation data of type AOEDef"));
}

}  // namespace
