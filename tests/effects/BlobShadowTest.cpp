/*
 * Checks the flat shadows drawn under characters and vehicles. Enabled BlobShadow components take
 * a slot of their kind in the shared manager, and a world step lays that slot's square of one
 * common mesh on the ground below. The fixture provides the ground and a main camera carrying the
 * renderer, and the tests read the squares straight from the mesh. The last test goes on to the
 * drawing, which needs the level's assets to be loaded first.
 */
#include <gtest/gtest.h>

#include "effects/BlobShadow.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

class BlobShadowTest : public TestSupport::FreshWorld
{
protected:
    BlobShadowTest()
    {
        GameFlow::RegisterComponentTypes();
        BlobShadow::Connect();
        GameObject* floor = GameObject::Create("Floor");
        // A box 1 high centred at -0.5 has its top at y = 0. It reaches 20 units from the origin
        // along X and Z.
        floor->transform()->SetPosition({0, -0.5f, 0});
        floor->AddComponent<Physics::BoxCollider>()->SetSize({40, 1, 40});
        GameObject* eye = GameObject::Create("Camera");
        eye->transform()->SetPosition({0, 5, -20});  // looking along +Z
        eye->AddComponent<Render::Camera>()->SetMain(true);
        renderer = eye->AddComponent<BlobShadowRenderer>();
    }
    BlobShadow* Add(std::string_view name, glm::vec3 at, BlobShadowType type)
    {
        GameObject* go = GameObject::Create(std::string(name));
        go->transform()->SetPosition(at);
        auto* shadow = go->AddComponent<BlobShadow>();
        // Disabled while the type is changed, because enabling is what registers the shadow.
        // Otherwise it would take a slot under its default kind.
        shadow->SetEnabled(false);
        shadow->type = type;
        shadow->SetEnabled(true);
        return shadow;
    }
    // The four corners of square k.
    std::array<glm::vec3, 4> Square(int k) const
    {
        // Square k owns the vertices 4k to 4k + 3, so k runs from 0 to 30. Square 25, for example,
        // starts at vertex 100.
        const auto& v = BlobShadowManager::mesh()->vertices();
        return {v[4 * k], v[4 * k + 1], v[4 * k + 2], v[4 * k + 3]};
    }
    // An unused square has all four corners at the origin and so covers no area. The exact
    // comparison is fine, as a placed square lies 0.1 above the ground.
    static bool IsEmpty(const std::array<glm::vec3, 4>& square)
    {
        for (const glm::vec3& c : square)
        {
            if (c != glm::vec3(0.0f))
            {
                return false;
            }
        }
        return true;
    }
    BlobShadowRenderer* renderer = nullptr;
};

TEST_F(BlobShadowTest, TheMeshHoldsOneSquarePerPossibleShadow)
{
    const auto& mesh = *BlobShadowManager::mesh();
    // 31 squares of four corners give 124 vertices, and two triangles each give 31 * 6 = 186
    // indices.
    ASSERT_EQ(mesh.vertices().size(), 124u);
    ASSERT_EQ(mesh.triangles().size(), 186u);
    ASSERT_EQ(mesh.uvs().size(), 124u);
    // Square 30 (the last truck slot): vertices 120..123.
    const std::vector<std::uint32_t> last(mesh.triangles().end() - 6, mesh.triangles().end());
    // Both triangles share the diagonal from corner 0 to corner 2. The tests below measure a
    // square's size between those two opposite corners.
    EXPECT_EQ(last, (std::vector<std::uint32_t>{120, 121, 122, 120, 122, 123}));
    EXPECT_EQ(mesh.uvs()[122], glm::vec2(1, 1));
}

TEST_F(BlobShadowTest, SquaresLieFlatOnTheGroundUnderTargetsInView)
{
    Add("Zombie", {1, 1, 0}, BlobShadowType::Thief);
    Add("Behind", {0, 1, -30}, BlobShadowType::Thief);  // behind the camera
    Add("OverNothing", {100, 1, 100}, BlobShadowType::Thief);
    Add("Car", {-3, 1, 2}, BlobShadowType::Car);
    World::Step();

    const auto zombie = Square(0);
    for (const glm::vec3& c : zombie)
    {
        EXPECT_NEAR(c.y, 0.1f, 1e-4f);  // the ground's top raised by 0.1
    }
    // A thief's square is 1.5 wide and centred on its target, so for x = 1 it spans 0.25 to 1.75.
    EXPECT_NEAR(zombie[0].x, 1 - 0.75f, 1e-4f);
    EXPECT_NEAR(zombie[2].x, 1 + 0.75f, 1e-4f);
    EXPECT_NEAR(std::abs(zombie[2].z - zombie[0].z), 1.5f, 1e-4f);
    EXPECT_TRUE(IsEmpty(Square(1)));  // outside minDot
    EXPECT_TRUE(IsEmpty(Square(2)));  // no ground within 10 units below
    EXPECT_TRUE(IsEmpty(Square(3)));  // an empty slot
    const auto car = Square(25);      // the first car slot
    EXPECT_NEAR(car[2].x - car[0].x, 4.0f, 1e-4f);
    EXPECT_GT(BlobShadowManager::mesh()->bounds().size.x, 0.0f);
}

TEST_F(BlobShadowTest, EachKindKeepsAtMostItsMaximumAndDisablingFreesASlot)
{
    std::vector<BlobShadow*> cars;
    for (int i = 0; i < 4; ++i)
    {
        cars.push_back(Add("Car" + std::to_string(i), {float(i), 1, 0}, BlobShadowType::Car));
    }
    // Three cars is the limit, so the fourth is turned away without an error.
    EXPECT_EQ(BlobShadowManager::RegisteredCount(BlobShadowType::Car), 3);
    cars[0]->SetEnabled(false);
    // The freed slot is not passed on to the waiting fourth car, which has to be enabled again to
    // get it.
    EXPECT_EQ(BlobShadowManager::RegisteredCount(BlobShadowType::Car), 2);
    cars[3]->SetEnabled(false);  // never registered: nothing to remove
    cars[3]->SetEnabled(true);
    EXPECT_EQ(BlobShadowManager::RegisteredCount(BlobShadowType::Car), 3);

    // A destroyed target leaves an empty square, not a dangling one.
    Engine::Destroy(cars[1]->gameObject());
    World::Step();
    EXPECT_EQ(BlobShadowManager::RegisteredCount(BlobShadowType::Car), 2);
}

TEST_F(BlobShadowTest, TheShadowMeshIsDrawnOnlyWithTheLevelsMaterial)
{
    // Before the assets are loaded there is no material, so the renderer records no command.
    World::Step();
    EXPECT_TRUE(renderer->commands()->commands().empty());
    GameObject* holder = GameObject::Create("Loader");
    auto* level = holder->AddComponent<GameController>();
    const Engine::RoutineHandle preload = level->StartRoutine(GameController::PreloadGameAssets());
    // The preload is a routine that advances with the world's frames, so they are run until it
    // ends.
    ASSERT_TRUE(World::RunUntil([&] { return !preload.running(); }, 10));
    ASSERT_NE(GameController::assets(), nullptr);
    ASSERT_NE(GameController::assets()->blobShadowMaterial, nullptr);
    World::Step();
    EXPECT_EQ(renderer->commands()->commands(),
              std::vector<std::string>{"DrawRenderer BlobShadows"});
    const auto buffers =
        Render::Camera::main()->GetCommandBuffers(Render::CameraEvent::AfterEverything);
    // One buffer, although several frames have run: it is attached once and refilled, not added
    // again each frame.
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0], renderer->commands());
}
}  // namespace
