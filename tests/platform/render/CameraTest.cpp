/*
 * Checks the camera's mapping between world and screen both ways, in perspective and orthographic
 * projection, and the visibility, refusals and command buffers around it. Projection tests ask the
 * camera directly and get the answer at once, while a renderer's visibility is read after a world
 * step. The fixture puts one main camera at (10, 2, -5), unrotated, with a near plane of 0.3 and a
 * field of view of 60 degrees; the expected numbers follow from these and the screen size.
 */
#include "platform/render/Camera.h"

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
// Sits on the same object as the renderer and keeps the callbacks in order, so a repeated or
// missing notice shows up as a different list, not just as a wrong final state.
class SeenLog final : public Engine::Component, public Render::VisibilityReceiver
{
public:
    void OnBecameVisible() override { log.push_back("visible"); }
    void OnBecameInvisible() override { log.push_back("invisible"); }
    std::vector<std::string> log;
};

class CameraTest : public TestSupport::FreshWorld
{
protected:
    CameraTest()
    {
        Input::System::SetScreen({});  // 1920 x 1080
        auto* go = Engine::GameObject::Create("camera");
        go->transform()->SetPosition({10, 2, -5});
        camera = go->AddComponent<Render::Camera>();
        camera->SetMain(true);
    }
    Render::Camera* camera = nullptr;
};

TEST_F(CameraTest, APointStraightAheadMapsToTheScreenCentre)
{
    camera->transform()->SetEulerAngles({0, 90, 0});  // looking along +X
    const glm::vec3 ahead =
        camera->transform()->position() + camera->transform()->forward() * 25.0f;
    const glm::vec3 screen = camera->WorldToScreenPoint(ahead);
    EXPECT_NEAR(screen.x, 960.0f, 1e-2f);
    EXPECT_NEAR(screen.y, 540.0f, 1e-2f);
    // z is the distance along the view axis in world units, not a depth squeezed into 0 to 1;
    // ScreenToWorldPoint below relies on it to find its way back.
    EXPECT_NEAR(screen.z, 25.0f, 1e-4f);
    // Up and right of the axis land up and right of the centre, and the mapping goes back.
    const glm::vec3 offAxis =
        ahead + camera->transform()->up() * 3.0f + camera->transform()->right() * 4.0f;
    const glm::vec3 s = camera->WorldToScreenPoint(offAxis);
    EXPECT_GT(s.x, 960.0f);
    EXPECT_GT(s.y, 540.0f);
    const glm::vec3 back = camera->ScreenToWorldPoint(s);
    EXPECT_NEAR(glm::distance(back, offAxis), 0.0f, 1e-3f);
    // The top edge of the view is half the field of view above the axis.
    const glm::vec3 top = camera->ViewportToWorldPoint({0.5f, 1.0f, 10.0f});
    // The camera stands at height 2 and the point lies 10 units deep, so top.y is about 2 + 10 *
    // tan(30) = 7.77 and the angle comes out as half of 60.
    const float angle = glm::degrees(std::atan2(top.y - 2.0f, 10.0f));
    EXPECT_NEAR(angle, 30.0f, 1e-3f);

    const Render::Ray ray = camera->ViewportPointToRay({0.5f, 0.5f, 0});
    EXPECT_NEAR(glm::distance(ray.direction, camera->transform()->forward()), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(ray.origin, camera->transform()->position()), 0.3f, 1e-5f);
    EXPECT_EQ(Render::Camera::main(), camera);
}

TEST_F(CameraTest, AnOrthographicCameraMapsAPlaneOfPixelsOntoTheScreen)
{
    // Half the screen's height, standing over its centre: world units are screen pixels.
    ASSERT_TRUE(camera->SetSceneProperty("orthographic", "true"));
    // A half height of 540 gives 1080 units from bottom to top, and the 16:9 aspect makes that
    // 1920 across. With the camera over (960, 540) the view spans 0 to 1920 and 0 to 1080.
    ASSERT_TRUE(camera->SetSceneProperty("size", "540"));
    camera->transform()->SetPosition({960, 540, -100});
    for (const glm::vec3 pixel : {glm::vec3(960, 540, 0), glm::vec3(100, 1000, 0),
                                  glm::vec3(1920, 0, 50)})
    {
        const glm::vec3 s = camera->WorldToScreenPoint(pixel);
        EXPECT_NEAR(s.x, pixel.x, 1e-2f);
        EXPECT_NEAR(s.y, pixel.y, 1e-2f);
        EXPECT_NEAR(s.z, pixel.z + 100, 1e-3f);
        EXPECT_NEAR(glm::distance(camera->ScreenToWorldPoint(s), pixel), 0.0f, 1e-2f);
        // Every ray runs along the view axis, from the near plane at the pixel.
        const Render::Ray ray = camera->ScreenPointToRay(glm::vec3(pixel.x, pixel.y, 0));
        EXPECT_NEAR(glm::distance(ray.direction, glm::vec3(0, 0, 1)), 0.0f, 1e-6f);
        EXPECT_NEAR(glm::distance(ray.origin, glm::vec3(pixel.x, pixel.y, -99.7f)), 0.0f, 1e-2f);
    }
    // Its sides stand still with distance: a box just beyond the top edge is never seen.
    Render::Bounds box{glm::vec3(960, 1100, 500), glm::vec3(10, 10, 10)};
    // The view's top edge is at 540 + 540 = 1080 and the box covers y 1095 to 1105, so it is out.
    // Lowered to 1000 it is in, though a 60 degree perspective view from the same place would
    // reach only about y 886 at this distance of 600.
    EXPECT_FALSE(camera->Sees(box));
    box.center.y = 1000;
    EXPECT_TRUE(camera->Sees(box));

    EXPECT_FALSE(camera->SetSceneProperty("size", "0"));
    camera->SetOrthographicSize(-1);
    EXPECT_FLOAT_EQ(camera->orthographicSize(), 540.0f);
    EXPECT_TRUE(console.ContainsError("orthographic size -1 refused"));
}

TEST_F(CameraTest, ViewportRectanglesPlaceScreenPoints)
{
    // The right half of the screen, pixels 960 to 1920 across, so straight ahead lands at 960 +
    // 480 = 1440. The aspect follows the rectangle, not the whole screen.
    camera->SetRect({0.5f, 0.0f, 0.5f, 1.0f});
    const glm::vec3 ahead = camera->transform()->position() + glm::vec3(0, 0, 5);
    const glm::vec3 s = camera->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, 1440.0f, 1e-2f);
    EXPECT_FLOAT_EQ(camera->aspect(), 960.0f / 1080.0f);
}

TEST_F(CameraTest, ARendererBehindTheCameraBecomesVisibleWhenItTurns)
{
    auto* target = Engine::GameObject::Create("barrel");
    target->transform()->SetPosition(camera->transform()->position() + glm::vec3(0, 0, -20));
    auto* renderer = target->AddComponent<Render::MeshRenderer>();
    auto* seen = target->AddComponent<SeenLog>();
    // Visibility is settled during the step. The renderer starts out unseen, so finding it still
    // unseen is no change and sends no callback.
    Engine::World::Step();
    EXPECT_FALSE(renderer->isVisible());
    EXPECT_TRUE(seen->log.empty());

    camera->transform()->SetEulerAngles({0, 180, 0});
    Engine::World::Step();
    EXPECT_TRUE(renderer->isVisible());
    EXPECT_EQ(seen->log, (std::vector<std::string>{"visible"}));

    // Off the culling mask, out of range and with the camera off it is not seen.
    target->SetLayer(4);
    camera->SetCullingMask(~(1u << 4));
    Engine::World::Step();
    EXPECT_FALSE(renderer->isVisible());
    camera->SetCullingMask(~0u);
    Engine::World::Step();
    EXPECT_TRUE(renderer->isVisible());
    camera->SetClipPlanes(0.3f, 10.0f);
    Engine::World::Step();
    EXPECT_FALSE(renderer->isVisible());
    camera->SetClipPlanes(0.3f, 100.0f);
    Engine::World::Step();
    camera->SetEnabled(false);
    Engine::World::Step();
    // Three pairs: the turn then the mask, the mask restored then the short range, the range
    // restored then the camera switched off.
    EXPECT_EQ(seen->log, (std::vector<std::string>{"visible", "invisible", "visible", "invisible",
                                                   "visible", "invisible"}));
}

TEST_F(CameraTest, ARendererMovingBeforeAStillCameraIsSeenWhereItStandsNow)
{
    auto* target = Engine::GameObject::Create("zombie");
    target->transform()->SetPosition(camera->transform()->position() + glm::vec3(0, 0, -20));
    auto* renderer = target->AddComponent<Render::MeshRenderer>();
    Engine::World::Step();
    EXPECT_FALSE(renderer->isVisible());
    // The camera has not changed since the last step, so a result reused on that ground would
    // still say unseen.
    target->transform()->SetPosition(camera->transform()->position() + glm::vec3(0, 5, 20));
    Engine::World::Step();
    EXPECT_TRUE(renderer->isVisible());
    // 14 degrees above the axis: out of a view 20 degrees high, in again once the box grows
    // down into it.
    camera->SetFieldOfView(20.0f);
    Engine::World::Step();
    EXPECT_FALSE(renderer->isVisible());
    // Half of 20 degrees reaches about 3.5 units up at a distance of 20, below the target's centre
    // at 5. A box 4 high comes down to 3 and crosses that edge.
    renderer->SetLocalBounds({glm::vec3(0.0f), glm::vec3(1, 4, 1)});
    Engine::World::Step();
    EXPECT_TRUE(renderer->isVisible());
}

TEST_F(CameraTest, ABoxPartlyInViewIsSeen)
{
    auto* go = Engine::GameObject::Create("wall");
    // Centre well left of the view, but wide enough to reach into it.
    go->transform()->SetPosition(camera->transform()->position() + glm::vec3(-30, 0, 10));
    auto* r = go->AddComponent<Render::MeshRenderer>();
    // At depth 10 the view reaches about 10.3 units to the side (10 * tan(30) * 16 / 9). A box 2
    // wide ends at -29 and misses it; one 50 wide reaches to -5, though its centre stays outside.
    r->SetLocalBounds({glm::vec3(0.0f), glm::vec3(2, 1, 1)});
    EXPECT_FALSE(camera->Sees(r->bounds()));
    r->SetLocalBounds({glm::vec3(0.0f), glm::vec3(50, 1, 1)});
    EXPECT_TRUE(camera->Sees(r->bounds()));
}

TEST_F(CameraTest, ScreenPointsFallOnARectanglesPlane)
{
    auto* panel = Engine::GameObject::Create("panel");
    panel->transform()->SetPosition(camera->transform()->position() + glm::vec3(0, 0, 8));
    glm::vec3 world(0.0f);
    ASSERT_TRUE(
        Render::ScreenPointToWorldPointInRectangle(*panel->transform(), {960, 540}, camera, world));
    EXPECT_NEAR(glm::distance(world, panel->transform()->position()), 0.0f, 1e-4f);
    // With no camera the pixel position is taken as world x and y.
    ASSERT_TRUE(Render::ScreenPointToWorldPointInRectangle(*panel->transform(), {100, 200}, nullptr,
                                                           world));
    EXPECT_NEAR(world.x, 100.0f, 1e-4f);
    EXPECT_NEAR(world.y, 200.0f, 1e-4f);
    // The plane is now behind the ray's start, so there is no hit and the call returns false.
    panel->transform()->SetPosition(camera->transform()->position() + glm::vec3(0, 0, -8));
    EXPECT_FALSE(
        Render::ScreenPointToWorldPointInRectangle(*panel->transform(), {960, 540}, camera, world));
}

TEST_F(CameraTest, BadSettingsAreRefused)
{
    camera->SetClipPlanes(5, 1);
    camera->SetFieldOfView(0);
    EXPECT_FLOAT_EQ(camera->nearClipPlane(), 0.3f);
    EXPECT_FLOAT_EQ(camera->fieldOfView(), 60.0f);
    EXPECT_TRUE(console.ContainsError("clip planes 5 to 1 refused"));
    EXPECT_TRUE(camera->SetSceneProperty("fov", "40"));
    EXPECT_FALSE(camera->SetSceneProperty("fov", "400"));
    EXPECT_FALSE(camera->SetSceneProperty("mask", "-1"));
    EXPECT_FLOAT_EQ(camera->fieldOfView(), 40.0f);
    camera->SetMain(false);
    EXPECT_EQ(Render::Camera::main(), nullptr);
}

TEST_F(CameraTest, CommandBuffersAreKeptPerEvent)
{
    auto buffer = std::make_shared<Render::CommandBuffer>();
    buffer->Blit("screen", "blur");
    buffer->SetGlobalFloat("_Fade", 0.5f);
    camera->AddCommandBuffer(Render::CameraEvent::BeforeImageEffects, buffer);
    EXPECT_TRUE(camera->GetCommandBuffers(Render::CameraEvent::AfterEverything).empty());
    ASSERT_EQ(camera->GetCommandBuffers(Render::CameraEvent::BeforeImageEffects).size(), 1u);
    // Commands are recorded as text in call order, so the whole buffer can be compared at once.
    EXPECT_EQ(buffer->commands(),
              (std::vector<std::string>{"Blit screen blur", "SetGlobalFloat _Fade 0.5"}));
    camera->RemoveCommandBuffer(Render::CameraEvent::BeforeImageEffects, buffer);
    EXPECT_TRUE(camera->GetCommandBuffers(Render::CameraEvent::BeforeImageEffects).empty());
}

}  // namespace
