// Picture effects and the shared shake: the passes' working sizes on a camera's picture, the
// lens smash's timed images, the grab effect's one instance and its commands, and elements
// following the shared shake amplitude.

#include "effects/CameraEffects.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "effects/Shakeable.h"
#include "effects/SharedShake.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

// Sets the shared shake amplitude to 0 around each test. It is static, so a value left behind
// would shake the elements of the next test.
class CameraEffectsTest : public TestSupport::FreshWorld
{
protected:
    CameraEffectsTest() { SharedShake::amplitude = 0; }
    ~CameraEffectsTest() override { SharedShake::amplitude = 0; }

    // A camera drawing into a full-HD picture.
    static Render::Camera* HdCamera()
    {
        auto* camera = GameObject::Create("Camera")->AddComponent<Render::Camera>();
        // A fixed target size makes the passes' working sizes exact numbers.
        camera->SetTargetTexture(std::make_shared<Render::RenderTexture>(1920, 1080, 24));
        return camera;
    }
};

TEST_F(CameraEffectsTest, PassesWorkAtTheirFractionOfTheCamerasPicture)
{
    Render::Camera* camera = HdCamera();
    auto* pixels = camera->gameObject()->AddComponent<Pixellate>();
    auto* night = camera->gameObject()->AddComponent<NightVision>();
    World::RunFrames(1);
    EXPECT_EQ(pixels->lastPass().width, 0) << "off until the game camera switches it on";
    pixels->SetEnabled(true);
    night->SetEnabled(true);
    World::RunFrames(1);
    EXPECT_EQ(pixels->scaleFactor(), 8);
    EXPECT_EQ(pixels->lastPass().width, 120);  // 1920 / 16
    // 1080 / 16 is 67.5, and the fraction is dropped.
    EXPECT_EQ(pixels->lastPass().height, 67);
    EXPECT_EQ(night->lastPass().width, 480);  // a quarter each way
    EXPECT_EQ(night->lastPass().height, 270);
    EXPECT_FLOAT_EQ(night->mat->GetFloat("noiseFactor"), 0.005f);

    // The game camera's 16-bit look.
    pixels->SetSetting("scaleFactor", 16);
    World::RunFrames(1);
    // A larger factor means a finer picture: 8 divides each side by 16, and 16 divides it by 8,
    // giving 1920 / 8 = 240 and 1080 / 8 = 135.
    EXPECT_EQ(pixels->lastPass().width, 240);
    EXPECT_EQ(pixels->lastPass().height, 135);

    // A switched-off pass does no work.
    pixels->SetEnabled(false);
    // A running pass would now go back to a width of 120, so the 240 that remains shows that it
    // did not run.
    pixels->SetSetting("scaleFactor", 8);
    World::RunFrames(1);
    EXPECT_EQ(pixels->lastPass().width, 240);
}

TEST_F(CameraEffectsTest, ASmashImageShowsForThreeSecondsAndNoMoreShowThanThePoolHolds)
{
    GameObject* overlay = GameObject::Create("Smash");
    // Inactive while the images and the component are added, so the effect wakes with its children
    // already there to pool.
    overlay->SetActive(false);
    for (const char* name : {"A", "B"})
    {
        GameObject::Create(name)->transform()->SetParent(overlay->transform(), false);
    }
    auto* smash = overlay->AddComponent<LensSmashEffect>();
    overlay->SetActive(true);
    ASSERT_EQ(smash->smash_pool.size(), 2u);
    EXPECT_FALSE(smash->smash_pool[0]->activeSelf());

    smash->Smash();
    smash->Smash();
    EXPECT_TRUE(smash->smash_pool[0]->activeSelf());
    EXPECT_TRUE(smash->smash_pool[1]->activeSelf());
    smash->Smash();  // all shown: nothing more
    // 89 frames are 2.97 s and the images still show. Two more make 3.03 s and both are gone, so
    // the third call did not lengthen either.
    World::RunFrames(89);
    EXPECT_TRUE(smash->smash_pool[0]->activeSelf());
    World::RunFrames(2);
    EXPECT_FALSE(smash->smash_pool[0]->activeSelf());
    EXPECT_FALSE(smash->smash_pool[1]->activeSelf());
}

TEST_F(CameraEffectsTest, OneGrabEffectDrawsEachDefusorOverTheSceneCopyAndIdlesWithoutThem)
{
    Render::Camera* camera = HdCamera();
    auto* grab = camera->gameObject()->AddComponent<GrabEffects>();
    EXPECT_EQ(GrabEffects::Instance(), grab);
    // A second instance reports an error and leaves the first one in place.
    GameObject::Create("Second")->AddComponent<GrabEffects>();
    EXPECT_TRUE(console.ContainsError("Too many GrabEffects instances"));
    EXPECT_EQ(GrabEffects::Instance(), grab);

    World::RunFrames(1);
    ASSERT_EQ(camera->GetCommandBuffers(GrabEffects::RenderEvent).size(), 1u);
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    grab->AddDefusor(a->transform());
    grab->AddDefusor(b->transform());
    World::RunFrames(1);
    // One copy of the scene comes first, then one command for each of the two defusors. The copy
    // must lead, since the effects are drawn over it.
    EXPECT_EQ(grab->buffer()->commands().size(), 3u);
    EXPECT_EQ(grab->buffer()->commands().front(), "Blit CurrentActive _SceneCopy");
    grab->RemoveDefusor(a->transform());
    grab->RemoveDefusor(b->transform());
    World::RunFrames(1);
    EXPECT_TRUE(grab->buffer()->commands().empty());
    // With the last defusor removed, the effect clears its commands and switches itself off.
    EXPECT_FALSE(grab->enabled());
}

TEST_F(CameraEffectsTest, AnElementFollowsTheSharedAmplitudeSmoothlyAndSettlesBackAtRest)
{
    GameObject* element = GameObject::Create("Element");
    element->transform()->SetLocalPosition({10, 20, 3});
    auto* shake = element->AddComponent<SharedShake>();
    auto* tagged = GameObject::Create("Tagged")->AddComponent<SharedShake>();
    tagged->shakeTag = "radar";
    World::RunFrames(1);

    SharedShake::amplitude = 0.5f;
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(shake->smoothedAmplitude(), 0.25f);  // 15 x 1/30 of the way
    EXPECT_TRUE(shake->shaking());
    const glm::vec3 moved = element->transform()->localPosition();
    EXPECT_NE(moved, glm::vec3(10, 20, 3));
    // Each axis moves by at most the smoothed amplitude of 0.25, so the farthest corner is 0.25 *
    // sqrt(2), about 0.354, away. The depth is left alone.
    EXPECT_LE(glm::distance(glm::vec2(moved), glm::vec2(10, 20)), 0.25f * std::sqrt(2.0f) + 1e-4f);
    EXPECT_FLOAT_EQ(moved.z, 3);
    EXPECT_FALSE(tagged->shaking()) << "another tag never takes part";

    SharedShake::amplitude = 0;
    // With the target at 0, each frame keeps half: 0.25 halved 20 times is about 2.4e-7, small but
    // still counted as shaking.
    World::RunFrames(20);
    EXPECT_TRUE(shake->shaking()) << "halving each frame, it is not yet practically 0";
    World::RunFrames(200);
    EXPECT_FALSE(shake->shaking());
    // Compared exactly, because the stored position is put back once the shake ends. Otherwise
    // small offsets could add up over many shakes.
    EXPECT_EQ(element->transform()->localPosition(), glm::vec3(10, 20, 3));
}

TEST_F(CameraEffectsTest, ABlockedElementKeepsItsDisplacedPlaceAndCancelsTheShake)
{
    GameObject* element = GameObject::Create("Element");
    auto* shake = element->AddComponent<SharedShake>();
    World::RunFrames(1);
    SharedShake::amplitude = 2;
    World::RunFrames(3);
    const glm::vec3 displaced = element->transform()->localPosition();
    // The element takes its present, displaced place as its new original position. The amplitude
    // it zeroes is the shared one, so the other elements are calmed too.
    shake->BlockShaking();
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 0);
    EXPECT_EQ(shake->originalPos(), displaced);
    // Raised again, to show that the block holds by itself and not just through the zeroed
    // amplitude.
    SharedShake::amplitude = 2;
    World::RunFrames(3);
    EXPECT_EQ(element->transform()->localPosition(), displaced);
    shake->ResumeShaking();
    World::RunFrames(1);
    EXPECT_TRUE(shake->shaking());
}
// The smoothed reading follows the sensor by the frame time's share; a jolt of 2 g or more
// away from it is a shake, a slow tilt never is.
TEST_F(CameraEffectsTest, ADeviceShakeIsAReadingFarFromTheSmoothedOne)
{
    // The least a shakeable needs: a place where UpdateShake reads the smoothed reading and stores
    // the new one.
    struct Device final : Shakeable
    {
        glm::vec3 smoothed{0, -1, 0};
        glm::vec3 shakeAcceleration() const override { return smoothed; }
        void SetShakeAcceleration(glm::vec3 a) override { smoothed = a; }
    } device;
    struct Case
    {
        glm::vec3 reading;
        bool shake;
        glm::vec3 smoothedAfter;
    };
    // Each case starts from (0, -1, 0) and steps 0.25 of the way.
    for (const Case& c :
         {Case{{0, -1, 0}, false, {0, -1, 0}}, Case{{0, -1, 2.6f}, false, {0, -1, 0.65f}},
          Case{{0, -1, 2.7f}, true, {0, -1, 0.675f}}, Case{{-3, -1, 0}, true, {-0.75f, -1, 0}}})
    {
        // UpdateShake overwrites the smoothed reading, so it is put back for each case.
        device.smoothed = {0, -1, 0};
        Input::System::SetAcceleration(c.reading);
        // The distance is measured after the smoothing step. A reading of 2.6 moves the smoothed
        // value to 0.65 and leaves 1.95, under 2, so it is no shake. With 2.7 the rest is 2.025,
        // and with -3 it is 2.25, so both are.
        EXPECT_EQ(ShakeableAux::UpdateShake(device, 0.25f), c.shake) << c.reading.z;
        EXPECT_NEAR(glm::distance(device.smoothed, c.smoothedAfter), 0.0f, 1e-5f);
    }
    // The acceleration is global input state and would otherwise be seen by later tests.
    Input::System::Reset();
    EXPECT_EQ(Input::System::acceleration(), glm::vec3(0.0f));
}

}  // namespace
