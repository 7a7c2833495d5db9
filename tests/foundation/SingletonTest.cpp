/*
 * Follows a Singleton component through its life: the first call to instance() creates it on an
 * object of its own, later calls return the same one, and HasInstance() looks without creating.
 * The object survives scene loads but not its own destruction or a world reset, after which the
 * next instance() builds a fresh one.
 */
#include <gtest/gtest.h>

#include "foundation/Singleton.h"
#include "platform/engine/Scene.h"
#include "support/FreshWorld.h"

namespace
{
class GameDataManager : public Singleton<GameDataManager>
{
public:
    int value = 0;
    bool sawItselfInAwake = false;
    // Kept outside the objects so that it also counts re-creations. The fixture sets it back to
    // zero for each test.
    static inline int created = 0;

protected:
    void Awake() override
    {
        ++created;
        // HasInstance() is asked first, since calling instance() with none registered would try to
        // create another from within Awake.
        sawItselfInAwake = HasInstance() && instance() == this;
    }
};

namespace Nested
{
class TentacleSpawner : public Singleton<TentacleSpawner>
{
};
}  // namespace Nested

class SingletonTest : public TestSupport::FreshWorld
{
protected:
    SingletonTest() { GameDataManager::created = 0; }
};

TEST_F(SingletonTest, FirstReadCreatesOnePersistentNamedObject)
{
    EXPECT_FALSE(GameDataManager::HasInstance());
    GameDataManager* first = GameDataManager::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GameDataManager::instance(), first);
    EXPECT_EQ(GameDataManager::created, 1);
    EXPECT_TRUE(first->sawItselfInAwake);
    EXPECT_EQ(first->gameObject()->name(), "@@ GameDataManager");
    // The object is named after the class alone, without its namespace.
    EXPECT_EQ(Nested::TentacleSpawner::instance()->gameObject()->name(), "@@ TentacleSpawner");
    EXPECT_EQ(first->gameObject()->scene().name(), Engine::SceneManager::kPersistentSceneName);
}

TEST_F(SingletonTest, SurvivesASceneLoad)
{
    Engine::SceneManager::Register("start", [](Engine::Scene) {});
    GameDataManager::instance()->value = 9;
    Engine::SceneManager::LoadScene("start");
    // Gives the requested scene load time to take place.
    Engine::World::RunFrames(2);
    ASSERT_TRUE(GameDataManager::HasInstance());
    EXPECT_EQ(GameDataManager::instance()->value, 9);
    EXPECT_EQ(GameDataManager::created, 1);
    Engine::SceneManager::Unregister("start");
}

TEST_F(SingletonTest, IsRecreatedFreshAfterItsObjectIsDestroyed)
{
    GameDataManager::instance()->value = 9;
    Engine::Destroy(GameDataManager::instance()->gameObject());
    // Destruction is carried out by the step, and only then is the instance gone.
    Engine::World::Step();
    EXPECT_FALSE(GameDataManager::HasInstance());
    EXPECT_EQ(GameDataManager::instance()->value, 0);
    EXPECT_EQ(GameDataManager::created, 2);

    Engine::World::Reset();
    EXPECT_FALSE(GameDataManager::HasInstance()) << "a fresh world has none";
}
}  // namespace
