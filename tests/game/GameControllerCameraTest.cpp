/*
 * Checks the camera work of the level controller: blends that turn and zoom the rig, shots taken
 * from scene cameras, fades, and lending the rig to the sniper. Blends are routines, so a test
 * starts one on the controller, steps the world until it ends and then measures the rig's
 * direction, tilt and zoom. Fades go to a recording fader that is installed as a global source for
 * the life of the fixture, and its call list is compared as text.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/Pawn.h"
#include "game/SniperPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

// Turns calls into text so that order and arguments can be compared in one go. Numbers are written
// by std::to_string, hence the six decimals in the expected strings. The fades return an empty
// handle, so there is no routine to wait for.
class RecordingFader final : public LevelScreenFader
{
public:
    std::vector<std::string> calls;
    void SetLevel(float level) override { calls.push_back("level " + std::to_string(level)); }
    Engine::RoutineHandle FadeTo(float level, float seconds) override
    {
        calls.push_back("fade " + std::to_string(level) + " " + std::to_string(seconds));
        return {};
    }
    Engine::RoutineHandle FadeSaturation(float from, float to, float seconds) override
    {
        calls.push_back("grey " + std::to_string(from) + " " + std::to_string(to) + " " +
                        std::to_string(seconds));
        return {};
    }
};

// The signed tilt in degrees of `t` about its forward axis, against the upright view along the
// same direction.
float Roll(const Engine::Transform& t)
{
    const glm::vec3 forward = t.forward();
    const glm::vec3 up = t.rotation() * Engine::kUp;
    // The upright view needs a forward axis that is not vertical, as straight up or down leaves no
    // unique upright direction.
    const glm::vec3 upright = glm::quatLookAtLH(forward, Engine::kUp) * Engine::kUp;
    // Both up vectors are at right angles to forward, so their dot product is the cosine of the
    // tilt and the cross product along forward is its sine. Using atan2 on the two keeps the sign,
    // which tells left from right.
    return glm::degrees(
        std::atan2(glm::dot(glm::cross(upright, up), forward), glm::dot(upright, up)));
}

class GameControllerCameraTest : public TestSupport::FreshWorld
{
protected:
    GameControllerCameraTest()
    {
        // The source is global while the fader belongs to the fixture, so the destructor has to
        // take it out again.
        LevelScreenFader::SetSource(&fader);
        GameObject* root = GameObject::Create("Level");
        level = root->AddComponent<GameController>();
        GameObject* rigObject = GameObject::Create("GameCamera");
        rigObject->transform()->SetParent(root->transform(), false);
        // The root stays at the origin without rotation, so local and world positions of the rig
        // are the same in these tests.
        rigObject->transform()->SetLocalPosition({0, 10, -20});
        rig = rigObject->AddComponent<GameFlow::GameCamera>();
        rig->overlayCamera = rigObject->AddComponent<Render::Camera>();
        rig->SetFieldOfView(60);
        level->gameCamera = rig;
        // A short move with a delay before it: a blend has to wait out both before its routine
        // ends.
        level->cameraMoveTweenDef.duration = 0.5f;
        level->cameraMoveTweenDef.delay = 0.1f;
    }
    ~GameControllerCameraTest() override { LevelScreenFader::SetSource(nullptr); }

    // Runs the routine on the level and steps the world until it has ended. The result is false
    // when it is still running at the limit of 120, so callers assert on it before they measure
    // anything.
    bool Run(Engine::Routine routine)
    {
        const Engine::RoutineHandle h = level->StartRoutine(std::move(routine));
        return World::RunUntil([&] { return !h.running(); }, 120);
    }

    // A dot product above 0.9999 allows an error of about 0.8 degrees. Tilt about the forward axis
    // does not show here, which is why Roll is checked apart.
    static void ExpectFacing(const Engine::Transform& t, glm::vec3 target)
    {
        const glm::vec3 want = glm::normalize(target - t.position());
        EXPECT_GT(glm::dot(t.forward(), want), 0.9999f)
            << t.forward().x << "," << t.forward().y << "," << t.forward().z;
    }

    RecordingFader fader;
    GameController* level = nullptr;
    GameFlow::GameCamera* rig = nullptr;
};

TEST_F(GameControllerCameraTest, AfterABlendTheCameraAndTheSniperFaceTheTarget)
{
    GameObject* sniperObject = GameObject::Create("Sniper");
    sniperObject->transform()->SetLocalPosition({5, 12, -25});
    SniperPlayer* sniper = sniperObject->AddComponent<SniperPlayer>();
    // The blend is given no zoom of its own, so it has to end on this value, coming from the 60
    // set in the fixture.
    sniper->minZoomFieldOfView = 25;
    const glm::vec3 target(30, 0, 60);
    ASSERT_TRUE(Run(level->BlendTo(target, false)));
    ExpectFacing(*rig->transform(), target);
    // The sniper stands somewhere else than the rig, so copying the rig's rotation would not pass;
    // it has to be aimed from its own position.
    ExpectFacing(*sniper->transform(), target);
    EXPECT_NEAR(rig->GetFieldOfView(), 25, 1e-3);
    EXPECT_NEAR(Roll(*rig->transform()), 0, 1e-2);  // a plain blend never tilts
}

TEST_F(GameControllerCameraTest, ARollBlendTiltsFifteenToThirtyDegreesEitherWay)
{
    const glm::vec3 target(-20, 2, 50);
    TweenDef def;
    def.duration = 0.3f;
    bool left = false;
    bool right = false;
    // Side and angle are drawn anew for each blend. If both sides are equally likely, 24 draws
    // miss one of them about once in eight million runs.
    for (int i = 0; i < 24; ++i)
    {
        // Goes back to no rotation, so that a tilt left by the previous blend cannot add to the
        // next one.
        rig->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(Run(level->BlendTo(target, def, 35, true, true)));
        ExpectFacing(*rig->transform(), target);
        const float roll = Roll(*rig->transform());
        EXPECT_GE(std::abs(roll), 15.0f - 1e-2f) << roll;
        EXPECT_LE(std::abs(roll), 30.0f + 1e-2f) << roll;
        (roll < 0 ? left : right) = true;
        EXPECT_NEAR(rig->GetFieldOfView(), 35, 1e-3);
    }
    EXPECT_TRUE(left && right);
}

TEST_F(GameControllerCameraTest, RelaxingAndCrewBlendsEndOnTheirTargets)
{
    SniperPlayer* sniper = GameObject::Create("Sniper")->AddComponent<SniperPlayer>();
    sniper->minZoomFieldOfView = 42;
    // Starts away from the goal: relaxing has to bring the zoom from 10 to the sniper's 42.
    rig->SetFieldOfView(10);
    ASSERT_TRUE(Run(level->RelaxCamera()));
    EXPECT_NEAR(rig->GetFieldOfView(), 42, 1e-3);

    Pawn::InitializeSet();
    GameObject* prey = GameObject::Create("Prey");
    prey->transform()->SetLocalPosition({-8, 0, 30});
    // A roster that ignores the position it is asked about and hands out the prey set below.
    struct Crew final : GameFlow::CrewRoster
    {
        Pawn* pawn = nullptr;
        Pawn* ClosestScavenger(glm::vec3) override { return pawn; }
    } crew;
    crew.pawn = prey->AddComponent<Pawn>();
    GameFlow::EnemyServices::crew = &crew;
    ASSERT_TRUE(Run(level->BlendToScavenger()));
    // The roster lives on this test's stack, so the global pointer is cleared once the blend has
    // ended.
    GameFlow::EnemyServices::crew = nullptr;
    // The aim is one unit above the prey's own position of (-8, 0, 30).
    ExpectFacing(*rig->transform(), glm::vec3(-8, 1, 30));
}

TEST_F(GameControllerCameraTest, SceneCameraShotsAndFades)
{
    // Without an intro camera the camera stays where it is.
    const glm::vec3 before = rig->transform()->position();
    level->ShowIntroCamera();
    EXPECT_EQ(rig->transform()->position(), before);

    GameObject* intro = GameObject::Create("Intro");
    intro->transform()->SetLocalPosition({3, 20, -40});
    intro->transform()->SetLocalRotation(Engine::Euler(20, 10, 0));
    Render::Camera* introCamera = intro->AddComponent<Render::Camera>();
    introCamera->SetFieldOfView(50);
    level->introCamera = introCamera;
    level->ShowIntroCamera();
    EXPECT_LT(glm::distance(rig->transform()->position(), glm::vec3(3, 20, -40)), 1e-4f);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_GT(std::abs(glm::dot(rig->transform()->rotation(), intro->transform()->rotation())),
              0.9999f);
    // The rig copies the intro camera's place, rotation and zoom but stays a child of the level.
    EXPECT_EQ(rig->transform()->parent(), level->transform());
    EXPECT_NEAR(rig->GetFieldOfView(), 50, 1e-4);

    // Without a lose camera the picture still greys.
    level->ShowLoseCamera();
    level->RestoreCameraColour();
    level->CameraFadeIn(0.5f);
    level->CameraFadeOut(1.5f);
    // Exactly four entries: the intro shots above must not have touched the fader. Fading in goes
    // to level 1 and fading out to level 0, over the seconds passed in.
    EXPECT_EQ(fader.calls, (std::vector<std::string>{
                               "grey 1.000000 0.000000 3.000000", "grey 0.000000 1.000000 0.500000",
                               "fade 1.000000 0.500000", "fade 0.000000 1.500000"}));
}

TEST_F(GameControllerCameraTest, TheSniperHoldsTheCameraUntilItGivesItBack)
{
    GameObject* sniperObject = GameObject::Create("Sniper");
    sniperObject->transform()->SetLocalPosition({1, 2, 3});
    SniperPlayer* sniper = sniperObject->AddComponent<SniperPlayer>();
    level->ShowProtectCamera();
    EXPECT_TRUE(sniper->holdsGameCamera());
    EXPECT_EQ(rig->transform()->parent(), sniperObject->transform());
    EXPECT_EQ(rig->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(rig->GetFieldOfView(), 30, 1e-4);

    sniperObject->transform()->SetLocalPosition({4, 5, 6});
    // While held, the rig is a child of the sniper and moves with it to (4, 5, 6). Giving it back
    // changes the parent but must keep that world position, not return to the place it had before.
    sniper->ReleaseGameCamera();
    EXPECT_FALSE(sniper->holdsGameCamera());
    EXPECT_EQ(rig->transform()->parent(), level->transform());
    EXPECT_LT(glm::distance(rig->transform()->position(), glm::vec3(4, 5, 6)), 1e-4f);
}

}  // namespace
