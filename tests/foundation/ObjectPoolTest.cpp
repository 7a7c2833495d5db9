/*
 * Checks the life of pooled objects: made from a template, woken and placed, put back to sleep,
 * and returned by timer. InstantiatePooled reuses a sleeper of the same template or makes a new
 * object; DestroyPooled puts a lively object to sleep and destroys one that the pool has not
 * handed out. Timed returns wait in pool.reapers until UpdatePool, which the tests call by hand,
 * counts them down. Sleepers are held by handles, so the pool can skip those destroyed from
 * outside. The World is shared, so the fixture resets it around each test.
 */
#include "foundation/ObjectPool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/engine/Geometry.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"

using Engine::GameObject;
using Kv4::ObjectPool;
using Kv4::ObjectPoolAux;

namespace
{
// Counts wakes and sleeps and notes the position at the moment of waking, which shows whether an
// object is placed before it is activated.
class Counter : public Engine::Component
{
public:
    int enables = 0;
    int disables = 0;
    glm::vec3 enabledAt{0.0f};

protected:
    void OnEnable() override
    {
        ++enables;
        enabledAt = transform()->position();
    }
    void OnDisable() override { ++disables; }
};

// Not part of the zombie template, so it gives the tests a component, and a type, that does not
// match it.
class Other : public Engine::Component
{
};

class ObjectPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Engine::World::Reset();
        root = GameObject::Create("pool");
        // Sleeping and lively objects alike become children of this transform.
        pool.sleepersRoot = root->transform();
        ObjectPoolAux::StartPool(&pool);
        zombie = GameObject::CreateTemplate("zombie");
        zombie->AddComponent<Counter>();
    }
    void TearDown() override { Engine::World::Reset(); }

    // A template without an entry counts as zero. What is counted is handles, not living objects:
    // a sleeper destroyed from outside is included until a take pops it.
    std::size_t SleeperCount(const Engine::Object* templ) const
    {
        const auto found = pool.sleepers.find(ObjectPool::TemplateHandle(templ));
        return found == pool.sleepers.end() ? 0 : found->second.size();
    }

    TestSupport::ConsoleRecorder console;
    ObjectPool pool;
    GameObject* root = nullptr;
    GameObject* zombie = nullptr;
};
}  // namespace

TEST_F(ObjectPoolTest, SteadySpawningCreatesNoObjectsAfterTheFirstFrame)
{
    constexpr int kPerFrame = 500;
    std::vector<GameObject*> taken;
    // Set after frame 0, when the pool has made its 500 objects. From then on sleepers must serve
    // each take, so the count has to stand still.
    std::size_t objectsAfterFirstFrame = 0;
    for (int frame = 0; frame < 101; ++frame)
    {
        taken.clear();
        for (int i = 0; i < kPerFrame; ++i)
        {
            const glm::vec3 position(Engine::Random::Range(-50.0f, 50.0f), 0.0f, i);
            const glm::quat rotation =
                Engine::Euler(0.0f, Engine::Random::Range(0.0f, 360.0f), 0.0f);
            GameObject* go = ObjectPoolAux::InstantiatePooled(&pool, zombie, position, rotation);
            ASSERT_NE(go, nullptr);
            ASSERT_TRUE(go->activeInHierarchy());
            ASSERT_EQ(go->transform()->parent(), root->transform());
            ASSERT_NEAR(glm::distance(go->transform()->position(), position), 0.0f, 1e-4f);
            // A quaternion and its negative describe the same rotation, so the absolute value of
            // the dot product is compared with 1.
            ASSERT_NEAR(glm::abs(glm::dot(go->transform()->rotation(), rotation)), 1.0f, 1e-5f);
            ASSERT_EQ(go->transform()->localScale(), glm::vec3(1.0f));
            // Leave a stretched object behind; the next taker must get unit scale again.
            go->transform()->SetLocalScale(glm::vec3(3.0f, 0.5f, 2.0f));
            taken.push_back(go);
        }
        EXPECT_EQ(pool.lively.size(), static_cast<std::size_t>(kPerFrame));
        for (GameObject* go : taken)
        {
            ObjectPoolAux::DestroyPooled(&pool, go);
            ASSERT_FALSE(go->activeSelf());
        }
        ObjectPoolAux::UpdatePool(&pool);
        // The step carries out pending destruction, so the count below leaves out objects that are
        // merely marked.
        Engine::World::Step();
        if (frame == 0)
        {
            objectsAfterFirstFrame = Engine::World::objectCount();
        }
        ASSERT_EQ(Engine::World::objectCount(), objectsAfterFirstFrame) << "frame " << frame;
    }
    EXPECT_TRUE(pool.lively.empty());
    // The 101 frames made 50500 takes, and the same 500 objects served them all.
    EXPECT_EQ(SleeperCount(zombie), static_cast<std::size_t>(kPerFrame));
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(ObjectPoolTest, ReusedObjectIsTheSameOneWokenAndPlaced)
{
    // The quaternion starts with w, so (1, 0, 0, 0) means no rotation.
    GameObject* first =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0));
    auto* counter = first->GetComponent<Counter>();
    ObjectPoolAux::DestroyPooled(&pool, first);
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(first->transform()->parent(), root->transform());
    EXPECT_EQ(SleeperCount(zombie), 1u);

    GameObject* again = ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(7, 8, 9),
                                                         Engine::Euler(0, 90, 0));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->activeInHierarchy());
    // Enabled when made and again on reuse, with one disable in between from the return.
    EXPECT_EQ(counter->enables, 2);
    EXPECT_EQ(counter->disables, 1);
    EXPECT_NEAR(glm::distance(again->transform()->position(), glm::vec3(7, 8, 9)), 0.0f, 1e-5f);
    // It wakes where it is placed, not where it slept.
    EXPECT_NEAR(glm::distance(counter->enabledAt, glm::vec3(7, 8, 9)), 0.0f, 1e-5f);
    EXPECT_EQ(SleeperCount(zombie), 0u);
}

TEST_F(ObjectPoolTest, ReturningTwiceDestroysTheObject)
{
    GameObject* go =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0));
    // Taken while the object still exists, because the raw pointer must not be used once the step
    // has removed it.
    const Engine::Handle<GameObject> handle(go);
    ObjectPoolAux::DestroyPooled(&pool, go);
    // The first return took the object off the lively list, so the pool now treats it as not its
    // own and destroys it. Its handle is still among the sleepers.
    ObjectPoolAux::DestroyPooled(&pool, go);
    EXPECT_TRUE(go->isDestroying());
    Engine::World::Step();
    EXPECT_FALSE(handle);
    // The dead sleeper is skipped: the next take makes a fresh object.
    GameObject* fresh =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->isDestroying());
    EXPECT_EQ(SleeperCount(zombie), 0u);
}

TEST_F(ObjectPoolTest, ObjectNotFromThePoolIsDestroyedWithItsComponents)
{
    GameObject* stranger = GameObject::Create("stranger");
    auto* part = stranger->AddComponent<Other>();
    // Passing a component acts on the whole game object that owns it.
    ObjectPoolAux::DestroyPooled(&pool, static_cast<Engine::Object*>(part));
    EXPECT_TRUE(stranger->isDestroying());
    // A null object and a null pool must both be tolerated. The test asks only that the calls
    // return and leave the sleepers alone.
    ObjectPoolAux::DestroyPooled(&pool, static_cast<Engine::Object*>(nullptr));
    ObjectPoolAux::DestroyPooled(nullptr, GameObject::Create("loose"));
    EXPECT_EQ(SleeperCount(zombie), 0u);
}

TEST_F(ObjectPoolTest, TimedReturnCountsDownByFrameTime)
{
    const float dt = 1.0f / 30.0f;
    Engine::World::Step();  // the first frame sets the frame time
    ASSERT_NEAR(Engine::Time::deltaTime(), dt, 1e-6f);
    // The last argument is the delay before the return. Two and a half frames make it run out
    // clearly between two updates, so rounding cannot shift the result.
    GameObject* go = ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0),
                                                      glm::quat(1, 0, 0, 0), 2.5f * dt);
    ASSERT_EQ(pool.reapers.size(), 1u);
    ObjectPoolAux::UpdatePool(&pool);
    ObjectPoolAux::UpdatePool(&pool);
    EXPECT_TRUE(go->activeSelf());
    // Two updates took 2.5 frames down to 0.5, and the third takes it below zero. No step runs in
    // between, so each update subtracts the same frame time.
    EXPECT_NEAR(pool.reapers[0].timer, 0.5f * dt, 1e-6f);
    ObjectPoolAux::UpdatePool(&pool);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_TRUE(pool.reapers.empty());
    EXPECT_EQ(SleeperCount(zombie), 1u);
}

TEST_F(ObjectPoolTest, PendingTimedReturnOutlivesAnEarlierReturnByHand)
{
    Engine::World::Step();
    // Returned by hand, still asleep when the timer runs out: destroyed.
    GameObject* a =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0), 0.01f);
    // The return by hand does not cancel the pending one, so the object comes up for return a
    // second time.
    ObjectPoolAux::DestroyPooled(&pool, a);
    ObjectPoolAux::UpdatePool(&pool);
    EXPECT_TRUE(a->isDestroying());

    // Returned by hand and taken again meanwhile: put back to sleep under its new owner.
    GameObject* b =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0), 0.01f);
    ObjectPoolAux::DestroyPooled(&pool, b);
    // The sleeper just returned is handed out again while the timer of the first take is still
    // pending.
    GameObject* b2 =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0));
    ASSERT_EQ(b2, b);
    ObjectPoolAux::UpdatePool(&pool);
    EXPECT_FALSE(b->isDestroying());
    EXPECT_FALSE(b->activeSelf());
    // Only b is left: the handle of a, already marked for destruction, was dropped when b was
    // first taken.
    EXPECT_EQ(SleeperCount(zombie), 1u);
}

TEST_F(ObjectPoolTest, ReapsInTheWalkLetAReturnScheduleAnother)
{
    // A component that schedules a timed return of another object when it is disabled.
    struct Chain : Engine::Component
    {
        ObjectPool* pool = nullptr;
        Engine::Object* next = nullptr;
        void OnDisable() override
        {
            if (next != nullptr)
            {
                // Clearing next before the call means a second disable schedules nothing. Even a
                // delay of zero goes through pool.reapers, so the return waits for an update.
                ObjectPoolAux::DestroyPooled(pool, std::exchange(next, nullptr), 0.0f);
            }
        }
    };
    Engine::World::Step();
    GameObject* b =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0));
    GameObject* a =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0));
    auto* chain = a->AddComponent<Chain>();
    chain->pool = &pool;
    chain->next = b;
    ObjectPoolAux::DestroyPooled(&pool, a, 0.0f);
    // Returning a disables it, and its OnDisable adds b to pool.reapers while UpdatePool is still
    // walking that list. The walk must therefore survive the list growing under it, which can move
    // a vector's elements.
    ObjectPoolAux::UpdatePool(&pool);
    EXPECT_FALSE(a->activeSelf());
    ASSERT_EQ(pool.reapers.size(), 1u);  // added during the walk, reaped next frame
    ObjectPoolAux::UpdatePool(&pool);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(SleeperCount(zombie), 2u);
}

TEST_F(ObjectPoolTest, ClearPoolReturnsEveryPendingObjectAtOnce)
{
    // Both delays reach far beyond this test, so only ClearPool can bring the objects back.
    GameObject* a =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0), 10.0f);
    GameObject* b =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0), 20.0f);
    ObjectPoolAux::ClearPool(&pool);
    EXPECT_TRUE(pool.reapers.empty());
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    // In list order, so the last returned is the first handed out.
    EXPECT_EQ(ObjectPoolAux::GetPoolObject<GameObject>(&pool, zombie), b);
}

TEST_F(ObjectPoolTest, SleepersDestroyedByASceneUnloadAreReplaced)
{
    Engine::SceneManager::Register("level", [](Engine::Scene) { GameObject::Create("levelPool"); });
    Engine::SceneManager::LoadSceneAsync("level", Engine::LoadSceneMode::Additive);
    // Loading is asynchronous: the objects of the level can be found only after the step.
    Engine::World::Step();
    GameObject* levelRoot = GameObject::Find("levelPool");
    ASSERT_NE(levelRoot, nullptr);
    // The sleepers are made under a root that belongs to the level, so unloading it destroys them
    // while the pool keeps their handles.
    pool.sleepersRoot = levelRoot->transform();
    ObjectPoolAux::WarmPool(&pool, zombie, 3);
    ASSERT_EQ(SleeperCount(zombie), 3u);

    Engine::SceneManager::UnloadSceneAsync("level");
    Engine::World::RunFrames(3);
    // The level's root went with its scene, so the pool needs a living one before the next take.
    pool.sleepersRoot = root->transform();
    GameObject* go =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(1, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->activeInHierarchy());
    EXPECT_EQ(go->transform()->parent(), root->transform());
    // Each take pops one dead handle and makes a fresh object.
    EXPECT_EQ(SleeperCount(zombie), 2u);
    GameObject* second =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(1, 0, 0), glm::quat(1, 0, 0, 0));
    EXPECT_NE(second, go);
    EXPECT_EQ(SleeperCount(zombie), 1u);
}

TEST_F(ObjectPoolTest, WarmPoolMakesDistinctSleepersAndIgnoresNonPositiveCounts)
{
    ObjectPoolAux::WarmPool(&pool, zombie, 0);
    ObjectPoolAux::WarmPool(&pool, zombie, -3);
    EXPECT_EQ(SleeperCount(zombie), 0u);
    ObjectPoolAux::WarmPool(&pool, zombie, 4);
    ASSERT_EQ(SleeperCount(zombie), 4u);
    std::set<const void*> distinct;
    // The set folds equal keys together, so a size of 4 means four separate objects, not one
    // listed four times.
    for (const auto& h : pool.sleepers.at(ObjectPool::TemplateHandle(zombie)))
    {
        distinct.insert(h.key());
        EXPECT_FALSE(static_cast<GameObject*>(h.get())->activeSelf());
    }
    EXPECT_EQ(distinct.size(), 4u);
    // Warming fills the sleepers only; an object joins the lively ones when it is taken.
    EXPECT_TRUE(pool.lively.empty());
}

TEST_F(ObjectPoolTest, ComponentTemplateStandsForItsObject)
{
    const auto* templ = zombie->GetComponent<Counter>();
    // With a component as template, the pool copies the whole object and hands back the matching
    // component of the copy.
    Counter* c = ObjectPoolAux::InstantiatePooled(&pool, templ);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->gameObject()->activeInHierarchy());
    EXPECT_EQ(c->transform()->parent(), root->transform());
    ObjectPoolAux::DestroyPooled(&pool, static_cast<Engine::Object*>(c));
    EXPECT_FALSE(c->gameObject()->activeSelf());
    EXPECT_EQ(ObjectPoolAux::InstantiatePooled(&pool, templ), c);
    EXPECT_TRUE(c->isActiveAndEnabled());
    // The scene object itself was never taken from the pool: returning it destroys it.
    ObjectPoolAux::DestroyPooled(&pool, c->gameObject());
    EXPECT_TRUE(c->gameObject()->isDestroying());
}

TEST_F(ObjectPoolTest, GetPoolObjectAnswersNoneAndDropsMismatchedHandles)
{
    EXPECT_EQ(ObjectPoolAux::GetPoolObject<GameObject>(nullptr, zombie), nullptr);
    EXPECT_EQ(ObjectPoolAux::GetPoolObject<GameObject>(&pool, nullptr), nullptr);
    EXPECT_EQ(ObjectPoolAux::GetPoolObject<GameObject>(&pool, zombie), nullptr);
    ObjectPoolAux::WarmPool(&pool, zombie, 1);
    // The sleeper is a GameObject, not an Other, so the answer is null. Its handle is popped all
    // the same, and the count falls from 1 to 0.
    EXPECT_EQ(ObjectPoolAux::GetPoolObject<Other>(&pool, zombie), nullptr);
    EXPECT_EQ(SleeperCount(zombie), 0u);
    EXPECT_EQ(ObjectPoolAux::InstantiatePooled<GameObject>(&pool, nullptr), nullptr);
    EXPECT_EQ(ObjectPoolAux::InstantiatePooled(&pool, nullptr, glm::vec3(0), glm::quat(1, 0, 0, 0)),
              nullptr);
}

TEST_F(ObjectPoolTest, SleeperMarkedForDestructionIsNeverHandedOut)
{
    ObjectPoolAux::WarmPool(&pool, zombie, 1);
    GameObject* sleeper =
        static_cast<GameObject*>(pool.sleepers.at(ObjectPool::TemplateHandle(zombie)).back().get());
    // No step follows, so the sleeper is only marked and not yet removed. The pool has to notice
    // the mark, not just a missing object.
    Engine::Destroy(sleeper);
    GameObject* go =
        ObjectPoolAux::InstantiatePooled(&pool, zombie, glm::vec3(0), glm::quat(1, 0, 0, 0));
    EXPECT_NE(go, sleeper);
    EXPECT_FALSE(go->isDestroying());
}

TEST_F(ObjectPoolTest, CopiedPoolStartsEmpty)
{
    ObjectPoolAux::WarmPool(&pool, zombie, 2);
    // The root is copied but the sleepers are not. If both pools held the same sleepers, each
    // could hand out the same object.
    ObjectPool copy(pool);
    EXPECT_TRUE(copy.sleepers.empty());
    EXPECT_EQ(copy.sleepersRoot, pool.sleepersRoot);
    EXPECT_EQ(SleeperCount(zombie), 2u);
}
