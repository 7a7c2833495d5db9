// A process that ends while scene objects are still alive ends cleanly: the objects and the
// bookkeeping their handles read must outlast every other static that goes at exit.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/World.h"

namespace
{
class Holder : public Engine::Component
{
public:
    Engine::Handle<Engine::GameObject> other;
};

// What the process leaves alive when it ends: a hierarchy, kept objects and handles between
// them, created after the world's first reset so the world's state is the older static.
[[noreturn]] void ExitWithObjectsAlive()
{
    Engine::World::Reset();
    for (int i = 0; i < 64; ++i)
    {
        Engine::GameObject* root = Engine::GameObject::Create("root");
        Engine::GameObject* child = Engine::GameObject::Create("child");
        child->transform()->SetParent(root->transform());
        root->AddComponent<Holder>()->other = child;
        if (i % 2 == 0)
        {
            Engine::DontDestroyOnLoad(root);
        }
    }
    std::exit(0);
}

TEST(EngineExit, ExitIsCleanWithSceneObjectsAlive)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithObjectsAlive(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
