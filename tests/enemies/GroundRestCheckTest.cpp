#include "enemies/GroundRestCheck.h"

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "support/FreshWorld.h"

namespace
{
constexpr int kFloorLayer = 9;
constexpr Physics::LayerMask kFloor = 1u << kFloorLayer;

class GroundRestCheckTest : public TestSupport::FreshWorld
{
protected:
    GroundRestCheckTest()
    {
        Engine::GameObject* floor = Engine::GameObject::Create("Floor");
        floor->SetLayer(kFloorLayer);
        floor->transform()->SetPosition({0, -0.5f, 0});
        floor->AddComponent<Physics::BoxCollider>()->SetSize({40, 1, 40});
        Engine::World::Step();
    }
    // Half-second checks of a body at `hips`, `checks` times.
    void Run(GroundRestCheck& c, glm::vec3 hips, int checks)
    {
        for (int i = 0; i < checks * 15; ++i)
        {
            c.Step(1.0f / 30.0f, hips, kFloor);
        }
    }
};

TEST_F(GroundRestCheckTest, ABodyLyingStillCountsRestsUntilItMayRecover)
{
    GroundRestCheck c;
    Run(c, {0, 0.2f, 0}, 1);  // the first check only notes the place
    EXPECT_EQ(c.groundRestCount, 0);
    Run(c, {0, 0.2f, 0}, 2);
    EXPECT_FALSE(c.canRecover());
    Run(c, {0.1f, 0.2f, 0}, 1);  // a small slide still counts as lying still
    EXPECT_TRUE(c.canRecover());
    Run(c, {0, 0.2f, 0}, 10);
    EXPECT_EQ(c.groundRestCount, 5);  // no more checks once it has rested enough
}

TEST_F(GroundRestCheckTest, LedgesAndFallsThrough)
{
    const struct
    {
        glm::vec3 hips;
        bool underGround;
        int rests;
    } cases[] = {
        {{0, 12, 0}, false, 0},    // more than 10 m above the floor: never rests
        {{0, -3, 0}, true, 0},     // below the floor: fell through
        {{80, 0.2f, 0}, true, 0},  // beyond the floor's edge
    };
    for (const auto& k : cases)
    {
        GroundRestCheck c;
        Run(c, k.hips, 6);
        EXPECT_EQ(c.underGround, k.underGround) << k.hips.y;
        EXPECT_EQ(c.groundRestCount, k.rests) << k.hips.y;
        EXPECT_EQ(c.canRecover(), k.underGround);
    }
}
}  // namespace
