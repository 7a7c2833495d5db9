// The tool presentation corner of the built-in level "Docks": the level controller's tool
// camera and tool models, reached through the installed side.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/ToolDefs.h"
#include "effects/GlobalShaderController.h"
#include "effects/ScreenFader.h"
#include "enemies/EnemyComponents.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "hud/ToolPresentationStage.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

// A tool with nothing but an id and a model name, the part the presentation needs. The remaining
// overrides are there because the base class asks for them.
class ShownTool final : public Constants::ToolDef
{
public:
    explicit ShownTool(std::string model) : ToolDef(Constants::ValueMap{})
    {
        id = "shown_tool";
        prefab = std::move(model);
    }
    void Apply() const override {}
    std::string GetDescription() const override { return {}; }
    std::string GetEffectAmountText() const override { return {}; }
};

class ToolPresentationStageTest : public TestSupport::FreshWorld
{
protected:
    // The component types are registered and the services connected before the level loads, since
    // building "Docks" relies on them. The level and the stage are looked up after the load has
    // finished, as they come with it.
    ToolPresentationStageTest()
    {
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        ScreenFader::Connect();
        GlobalShaderController::Connect();
        ToolPresentationStage::Connect();
        ToolPresentationStage::Install();
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // load is noted here and the tests check the pointers themselves.
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        level = GameController::instance();
        stage = ToolPresentationStage::current();
    }
    ~ToolPresentationStageTest() override { ToolPresentation::SetSource(nullptr); }

    GameController* level = nullptr;
    ToolPresentationStage* stage = nullptr;
};

TEST_F(ToolPresentationStageTest, TheToolCameraTakesThePresentationCamerasPoseAndView)
{
    ASSERT_NE(level, nullptr);
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->presentationCamera);
    // The presentation camera only lends its pose.
    EXPECT_FALSE(stage->presentationCamera->gameObject()->activeInHierarchy());

    GameFlow::GameCamera* camera = level->gameCamera.get();
    ASSERT_NE(camera, nullptr);
    // Remembered because the camera has to take over the pose without being moved under the
    // presentation camera, whose object is inactive.
    Engine::Transform* formerParent = camera->transform()->parent();
    level->ShowToolCamera();
    const Engine::Transform* pose = stage->presentationCamera->transform();
    // Compared in world space, as the two cameras may have different parents.
    EXPECT_LT(glm::length(camera->transform()->position() - pose->position()), 1e-4f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 40.0f);
    ASSERT_TRUE(camera->initialCollector);
    EXPECT_FLOAT_EQ(camera->initialCollector->nearClipPlane(), 2.0f);
    EXPECT_EQ(camera->transform()->parent(), formerParent);
}

TEST_F(ToolPresentationStageTest, AToolsModelStandsAtThePlaceUntilHidden)
{
    ASSERT_NE(stage, nullptr);
    // The name is what ShowTool looks up through the tool's prefab. An empty builder is enough,
    // since just the object's place is checked.
    Engine::Resources::RegisterTemplate("ShownToolModel", [](GameObject&) {});
    level->ShowTool(ShownTool("ShownToolModel"));
    GameObject* model = stage->spawnedTool();
    ASSERT_NE(model, nullptr);
    // The handle turns false once its object is destroyed, which a plain pointer could not show.
    // It proves below that hiding destroys the model and does not merely forget it.
    const Engine::Handle<GameObject> shown(model);
    EXPECT_EQ(model->transform()->parent(), stage->prefabLocation->transform());
    EXPECT_EQ(model->transform()->localPosition(), glm::vec3(0.0f));
    EXPECT_LT(glm::length(model->transform()->position() -
                          stage->prefabLocation->transform()->position()),
              1e-4f);

    level->HideTool();
    // The destruction needs a frame before the handle can report it.
    World::Step();
    EXPECT_EQ(stage->spawnedTool(), nullptr);
    EXPECT_FALSE(shown);

    // A tool without a model shows nothing.
    level->ShowTool(ShownTool(""));
    EXPECT_EQ(stage->spawnedTool(), nullptr);
}

}  // namespace
