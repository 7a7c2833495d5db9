// Cameras, renderers, animators and particle systems declared in a scene file.
#include "HoldoutPaths.h"
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/Lighting.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
// Gives a test its own assets folder on disk, so loading goes through real files. The folder is
// named by process id so that test processes running at once do not overwrite or delete each
// other's files.
class SceneDeclaredTest : public TestSupport::FreshWorld
{
protected:
    SceneDeclaredTest()
    {
        // Scene text names components by string, so the three libraries must register theirs
        // before a scene is loaded.
        Anim::RegisterComponentTypes();
        Render::RegisterComponentTypes();
        Particles::RegisterComponentTypes();
        folder = std::filesystem::temp_directory_path() /
                 ("holdout-render-scenes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "scenes");
        std::filesystem::create_directories(folder / "animation");
        // Overwriting lets setup succeed if an earlier process with the same id left its folder
        // behind; a plain copy would throw.
        std::filesystem::copy_file(
            std::string(HOLDOUT_SOURCE_DIR) + "/assets/animation/zombie.controller",
            folder / "animation" / "zombie.controller",
            std::filesystem::copy_options::overwrite_existing);
        Engine::SetAssetsFolder(folder);
    }
    ~SceneDeclaredTest() override
    {
        // The engine is pointed away from the folder before it is deleted.
        Engine::SetAssetsFolder({});
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(SceneDeclaredTest, ComponentsTakeTheirSettingsFromTheScene)
{
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before LoadScene reads it.
    std::ofstream(folder / "scenes" / "yard.scene")
        << "object Camera position=0,1,0\n"
           "  component Camera main=true fov=50 far=200\n"
           "  component ImagePass scaleFactor=4\n"
           "object Zombie position=0,0,20\n"
           "  component Animator controller=zombie applyRootMotion=true\n"
           "  component SkinnedMeshRenderer size=1,2,1\n"
           "object Sparks\n"
           "  component ParticleSystem loop=false duration=1 rate=20 stopAction=destroy\n"
           "object Sun\n"
           "  component Light type=directional intensity=1.5\n";
    Engine::SceneManager::LoadScene("yard");
    Engine::World::Step();
    Engine::World::Step();
    // The main camera is dereferenced next, so a null stops the test here instead of crashing it.
    ASSERT_NE(Render::Camera::main(), nullptr);
    EXPECT_FLOAT_EQ(Render::Camera::main()->fieldOfView(), 50.0f);
    EXPECT_FLOAT_EQ(Render::Camera::main()->farClipPlane(), 200.0f);
    auto* zombie = Engine::GameObject::Find("Zombie");
    ASSERT_NE(zombie, nullptr);
    auto* animator = zombie->GetComponent<Anim::Animator>();
    ASSERT_TRUE(animator->isInitialized());
    EXPECT_TRUE(animator->applyRootMotion());
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Locomotion.Idle"));
    // The camera looks along +Z from x 0 and the zombie stands 20 units ahead, well inside the far
    // plane at 200.
    EXPECT_TRUE(zombie->GetComponent<Render::SkinnedMeshRenderer>()->isVisible());
    auto* sparks = Engine::GameObject::Find("Sparks")->GetComponent<Particles::ParticleSystem>();
    EXPECT_GT(sparks->particleCount(), 0);
    EXPECT_FLOAT_EQ(Engine::GameObject::Find("Sun")->GetComponent<Render::Light>()->intensity,
                    1.5f);
    // Goes line by line so that a failure prints the text of the error; warnings are let through.
    for (const auto& line : console.lines)
    {
        EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
    }
}

// A projector throws the picture of an image file: its texture takes the file's name and
// size; a file that is missing or not an image is refused.
TEST_F(SceneDeclaredTest, AProjectorsPictureIsAnImageFileOfTheAssets)
{
    std::filesystem::create_directories(folder / "sprites");
    std::filesystem::copy_file(
        std::string(HOLDOUT_SOURCE_DIR) + "/assets/sprites/trap_ground_disc.png",
        folder / "sprites" / "disc.png", std::filesystem::copy_options::overwrite_existing);
    // The file exists and has an image's extension, so its refusal must come from the contents,
    // unlike none.png, which is missing.
    std::ofstream(folder / "sprites" / "note.png") << "not a picture";
    Render::Projector projector;
    EXPECT_TRUE(projector.SetSceneProperty("texture", "sprites/disc.png"));
    const auto& texture = projector.material->mainTexture();
    ASSERT_NE(texture, nullptr);
    // The name is the file's stem as copied here, not the source picture's name.
    EXPECT_EQ(texture->name(), "disc");
    EXPECT_EQ(texture->width(), 64);
    EXPECT_EQ(texture->height(), 64);
    EXPECT_FALSE(projector.SetSceneProperty("texture", "sprites/none.png"));
    EXPECT_FALSE(projector.SetSceneProperty("texture", "sprites/note.png"));
    EXPECT_EQ(projector.material->mainTexture(), texture) << "a refused picture changes nothing";
}

}  // namespace
