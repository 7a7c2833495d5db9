// The level camera's screen fader: fades with holds and a completion, the level controller's
// fades and colour changes through the installed side, clamping, the field of view the rig
// hands on, and the off-screen picture rebuilt after a return from the background.

#include <cmath>

#include <gtest/gtest.h>

#include "effects/ScreenFader.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

// Builds a small camera rig for each test: three camera children, with the rig component and the
// fader on their parent. The fader draws through Main, while Collector and Overlay render into its
// off-screen picture.
class ScreenFaderTest : public TestSupport::FreshWorld
{
protected:
    ScreenFaderTest()
    {
        // Built inactive so the parts are named before the components wake.
        rig = GameObject::Create("GameCamera");
        rig->SetActive(false);
        for (const char* name : {"Main", "Overlay", "Collector"})
        {
            GameObject* child = GameObject::Create(name);
            child->transform()->SetParent(rig->transform(), false);
            child->AddComponent<Render::Camera>();
        }
        auto* cameraRig = rig->AddComponent<GameFlow::GameCamera>();
        // The properties refer to the cameras by object name, so the children have to exist before
        // these calls.
        cameraRig->SetSceneProperty("mainCamera", "Main");
        cameraRig->SetSceneProperty("overlayCamera", "Overlay");
        cameraRig->SetSceneProperty("initialCollector", "Collector");
        fader = rig->AddComponent<ScreenFader>();
        EXPECT_TRUE(fader->SetSceneProperty("camera", "Main"));
        EXPECT_TRUE(fader->SetSceneProperty("receiver", "Collector"));
        EXPECT_TRUE(fader->SetSceneProperty("overlay", "Overlay"));
        rig->SetActive(true);
        // Makes the fader reachable through LevelScreenFader::Source(), the way the level
        // controller test gets at it.
        ScreenFader::Install();
    }
    ~ScreenFaderTest() override
    {
        // The source is static and outlives the test, so it is cleared before the next test can
        // reach this rig's fader. The input reset likewise undoes the screen size and pause events
        // that the background test sets.
        LevelScreenFader::SetSource(nullptr);
        Input::System::Reset();
    }

    // Saturation and level are read back from the material, so the tests see what the copy is
    // drawn with and not only the fader's own fields.
    float Saturation() const { return fader->fadeMaterial()->GetFloat("_SaturationLevel"); }
    float MaterialLevel() const { return fader->fadeMaterial()->GetFloat("_FadeLevel"); }
    // Steps frames until `seconds` of game time have gone by since the call.
    void RunFor(float seconds)
    {
        const float until = Engine::Time::time() + seconds;
        World::RunUntil([&] { return Engine::Time::time() >= until - 1e-4f; }, 10000);
    }
    // The name must be one of the three children made in the constructor, as the result of the
    // search is used directly.
    Render::Camera* Part(const char* name) const
    {
        return rig->transform()->Find(name)->gameObject()->GetComponent<Render::Camera>();
    }

    GameObject* rig = nullptr;
    ScreenFader* fader = nullptr;
};

TEST_F(ScreenFaderTest, FadeHoldsThenRisesLinearlyThenCallsBack)
{
    int calls = 0;
    // The arguments are start, end, hold, fade time and completion. The level stays at 0.2 for 0.5
    // s, then rises by 0.8 over 1 s, so at 1.0 s it is 0.2 + 0.8 x 0.5 = 0.6.
    fader->Fade(0.2f, 1.0f, 0.5f, 1.0f, [&] { ++calls; });
    EXPECT_FLOAT_EQ(fader->FadeLevel, 0.2f);
    RunFor(0.45f);
    EXPECT_FLOAT_EQ(fader->FadeLevel, 0.2f);
    RunFor(0.55f);  // half-way through the fade
    EXPECT_NEAR(fader->FadeLevel, 0.6f, 0.05f);
    EXPECT_FLOAT_EQ(MaterialLevel(), fader->FadeLevel);
    // Both materials carry the level, so the picture is equally bright whichever look is chosen.
    EXPECT_FLOAT_EQ(fader->vcrMaterial()->GetFloat("_FadeLevel"), fader->FadeLevel);
    EXPECT_EQ(calls, 0);
    // This brings the clock to 1.6 s, past the end at 1.5 s. The completion must have run once by
    // then, and not during the hold or the rise.
    RunFor(0.6f);
    EXPECT_FLOAT_EQ(fader->FadeLevel, 1.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(Saturation(), 1.0f);  // the plain fade keeps the colour
}

TEST_F(ScreenFaderTest, LevelControllerFadesRunOnTheLevelsFader)
{
    LevelScreenFader* side = LevelScreenFader::Source();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(ScreenFader::current(), fader);

    // Set-up blacks the screen; the camera fade-in starts from there.
    fader->InstantFade(1.0f);
    side->SetLevel(0);
    EXPECT_FLOAT_EQ(fader->FadeLevel, 0.0f);
    // FadeTo names only a target and a time, so it starts from the level just set, 0. Two frames
    // are about 0.07 s of the 0.3 s, which puts the level strictly between the ends.
    const Engine::RoutineHandle in = side->FadeTo(1.0f, 0.3f);
    EXPECT_TRUE(in.running());
    World::RunFrames(2);
    EXPECT_GT(fader->FadeLevel, 0.0f);
    EXPECT_LT(fader->FadeLevel, 1.0f);
    RunFor(0.35f);
    EXPECT_FALSE(in.running());
    EXPECT_FLOAT_EQ(fader->FadeLevel, 1.0f);

    // The lose camera takes the colour out over 3 s at full level, and it comes back.
    side->FadeSaturation(1.0f, 0.0f, 3.0f);
    // Halfway through the 3 s the saturation is 0.5. The further 1.6 s pass the end at 3.0 s,
    // where it must rest at exactly 0.
    RunFor(1.5f);
    EXPECT_FLOAT_EQ(fader->FadeLevel, 1.0f);
    EXPECT_NEAR(Saturation(), 0.5f, 0.03f);
    RunFor(1.6f);
    EXPECT_FLOAT_EQ(Saturation(), 0.0f);
    side->FadeSaturation(0.0f, 1.0f, 0.5f);
    RunFor(0.6f);
    EXPECT_FLOAT_EQ(Saturation(), 1.0f);
    EXPECT_FLOAT_EQ(fader->FadeLevel, 1.0f);
}

TEST_F(ScreenFaderTest, LevelsAreClampedButSaturationIsNot)
{
    // The want fields hold only levels, since saturation is expected back exactly as given, even
    // outside 0 to 1.
    struct Case
    {
        float start, end, satStart, satEnd;
        float wantStart, wantEnd;
    };
    // The first case rises and the second falls, so both bounds are tried at both ends: -0.5 and
    // -1 become 0, while 2 and 1.5 become 1.
    for (const Case c :
         {Case{-0.5f, 2.0f, 1.5f, -0.5f, 0.0f, 1.0f}, Case{1.5f, -1.0f, 0.2f, 0.8f, 1.0f, 0.0f}})
    {
        fader->Fade(c.start, c.end, c.satStart, c.satEnd, 0, 0, 0.2f);
        EXPECT_FLOAT_EQ(fader->FadeLevel, c.wantStart);
        EXPECT_FLOAT_EQ(Saturation(), c.satStart);
        // Outlasts the 0.2 s fade, so the values below are the final ones.
        RunFor(0.3f);
        EXPECT_FLOAT_EQ(fader->FadeLevel, c.wantEnd);
        EXPECT_FLOAT_EQ(Saturation(), c.satEnd);
    }
    fader->InstantFade(7.0f);
    EXPECT_FLOAT_EQ(fader->FadeLevel, 1.0f);
}

TEST_F(ScreenFaderTest, AHiddenCameraTakesTheEndOfAFadeAtOnce)
{
    fader->InstantFade(0);
    rig->SetActive(false);
    int calls = 0;
    // No frame is stepped after this call. On an inactive rig the fade must set the end level and
    // call back before it returns, or a caller waiting for the completion would wait for good.
    const Engine::RoutineHandle fade = fader->Fade(0, 1, 0, 0.3f, [&] { ++calls; });
    EXPECT_FALSE(fade.running());
    EXPECT_FLOAT_EQ(fader->FadeLevel, 1.0f);
    EXPECT_EQ(calls, 1);
}

TEST_F(ScreenFaderTest, TheRigsFieldOfViewReachesTheFadersCameraAndReceiver)
{
    rig->GetComponent<GameFlow::GameCamera>()->SetFieldOfView(25.0f);
    EXPECT_FLOAT_EQ(Part("Main")->fieldOfView(), 25.0f);
    EXPECT_FLOAT_EQ(Part("Collector")->fieldOfView(), 25.0f);
    // The overlay shares the off-screen picture with the collector, so it has to use the same
    // angle for the two to line up.
    EXPECT_FLOAT_EQ(Part("Overlay")->fieldOfView(), 25.0f);
}

TEST_F(ScreenFaderTest, TheCopyRunsAfterEverythingThroughTheChosenLook)
{
    const auto picture = fader->SourceTexture();
    ASSERT_NE(picture, nullptr);
    // The name carries the size, which is how the background test below recognises a rebuilt
    // picture.
    EXPECT_EQ(picture->name(), "unfaded 1920x1080");
    EXPECT_EQ(picture->depth(), 16);
    EXPECT_EQ(Part("Collector")->targetTexture(), picture);
    EXPECT_EQ(Part("Overlay")->targetTexture(), picture);
    const auto buffers = Part("Main")->GetCommandBuffers(Render::CameraEvent::AfterEverything);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->name, "main blit");
    ASSERT_EQ(buffers[0]->commands().size(), 1u);
    EXPECT_NE(buffers[0]->commands()[0].find("ScreenFade"), std::string::npos);

    // Changing the look records the command anew in the buffer already on the camera. The list
    // fetched earlier therefore shows the new material, and the count stays at one; a second
    // buffer would copy the picture twice.
    fader->SetApplyVCR(true);
    EXPECT_TRUE(fader->ApplyVCR());
    EXPECT_EQ(fader->currentMaterial(), fader->vcrMaterial());
    ASSERT_EQ(Part("Main")->GetCommandBuffers(Render::CameraEvent::AfterEverything).size(), 1u);
    EXPECT_NE(buffers[0]->commands()[0].find("ScreenVCR"), std::string::npos);
}

TEST_F(ScreenFaderTest, AReturnFromTheBackgroundRebuildsThePictureFourFramesLater)
{
    Input::ScreenFacts small;
    small.width = 1280;
    small.height = 720;
    Input::System::SetScreen(small);
    World::RunFrames(2);
    EXPECT_EQ(fader->SourceTexture()->width(), 1920);  // a size change alone waits

    Input::System::AddPauseEvent(true);
    World::RunFrames(2);
    Input::System::AddPauseEvent(false);
    World::Step();  // the resume is seen: the old picture is taken off the cameras
    EXPECT_EQ(Part("Collector")->targetTexture(), nullptr);
    int frames = 0;
    // The picture is null for part of the wait, so that is tested before its name is read. The
    // limit of 10 ends the loop if the rebuild does not come.
    while (frames < 10 && (fader->SourceTexture() == nullptr ||
                           fader->SourceTexture()->name() != "unfaded 1280x720"))
    {
        World::Step();
        ++frames;
    }
    EXPECT_EQ(frames, 4);
    ASSERT_NE(fader->SourceTexture(), nullptr);
    EXPECT_EQ(fader->SourceTexture()->name(), "unfaded 1280x720");
    // The new picture must also be put back on both cameras, which lost the old one on resume.
    EXPECT_EQ(Part("Collector")->targetTexture(), fader->SourceTexture());
    EXPECT_EQ(Part("Overlay")->targetTexture(), fader->SourceTexture());
}

TEST_F(ScreenFaderTest, AWobbleChangesStrengthWithinItsBoundAndEnds)
{
    fader->DoWobble(0.5f);
    float seenMax = 0;
    // Twelve frames are about 0.4 s and stay inside the 0.5 s wobble. The strength varies from
    // frame to frame, so the largest value is kept rather than one sample.
    for (int i = 0; i < 12; ++i)
    {
        World::Step();
        seenMax = std::max(seenMax, fader->wobbleIntensity());
        EXPECT_LE(fader->wobbleIntensity(), fader->maxWobbleIntensity);
    }
    EXPECT_GT(seenMax, 0.0f);
    RunFor(0.2f);
    EXPECT_FLOAT_EQ(fader->wobbleIntensity(), 0.0f);
    // The material must be reset too, or the picture would go on wobbling after the fader's own
    // value is 0.
    EXPECT_FLOAT_EQ(fader->vcrMaterial()->GetFloat("_wobbleIntensity"), 0.0f);
}

}  // namespace
