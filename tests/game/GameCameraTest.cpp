/*
 * Checks how a camera rig, a screen-space follower and a sniper on/off switch behave in a freshly
 * reset engine world. The rig tests set effect flags, layers and zoom through the rig and read the
 * result back from its cameras, image pass and a recording fader. The follower tests run on the
 * same hand-built rig, because the follower takes the rig's main camera when it sits under no
 * canvas. Where references are given as scene names, the object is switched off first and on again
 * afterwards, so the names are in place before the component starts.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/Follow.h"
#include "game/GameCamera.h"
#include "game/GameFlowComponents.h"
#include "game/SniperOnOff.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;
using GameFlow::GameCamera;

// Keeps the last field of view the rig pushed to it. The start value of -1 cannot be mistaken for
// a real angle, so an untouched fader shows.
class FaderRecorder final : public GameFlow::FaderFieldOfView
{
public:
    void SetFoV(float fov) override { last = fov; }
    float last = -1;
};

// Builds a rig with main, overlay and collector cameras by hand, without names or a scene. Both
// image passes sit on the overlay's object, so they are separate components to switch, not
// separate objects.
class GameCameraTest : public TestSupport::FreshWorld
{
protected:
    GameCameraTest()
    {
        GameFlow::RegisterComponentTypes();
        GameObject* rigObject = GameObject::Create("Rig");
        main = rigObject->AddComponent<Render::Camera>();
        main->SetMain(true);
        GameObject* overlayObject = GameObject::Create("Overlay");
        overlayObject->transform()->SetParent(rigObject->transform());
        overlay = overlayObject->AddComponent<Render::Camera>();
        // Starts from no layers, so the layer test can compare the whole mask with just the bits
        // it added. The collector keeps its default mask of all layers.
        overlay->SetCullingMask(0);
        night = overlayObject->AddComponent<Render::ImagePass>();
        pixel = overlayObject->AddComponent<Render::ImagePass>();
        GameObject* collectorObject = GameObject::Create("Collector");
        collectorObject->transform()->SetParent(rigObject->transform());
        collector = collectorObject->AddComponent<Render::Camera>();
        rig = rigObject->AddComponent<GameCamera>();
        rig->mainCamera = main;
        rig->overlayCamera = overlay;
        rig->initialCollector = collector;
        rig->nightVision = night;
        rig->pixellate = pixel;
        rig->screenFader = &fader;
        // The references were assigned after the component was added, so the effects are applied
        // once by hand. The first test relies on this: it expects the overlay and pixel pass to be
        // off before any flag was touched.
        rig->UpdateEffects();
    }

    Render::Camera* main = nullptr;
    Render::Camera* overlay = nullptr;
    Render::Camera* collector = nullptr;
    Render::ImagePass* night = nullptr;
    Render::ImagePass* pixel = nullptr;
    GameCamera* rig = nullptr;
    FaderRecorder fader;
};

TEST_F(GameCameraTest, EffectFlagsDriveNightVisionPixelLookAndOverlay)
{
    EXPECT_FALSE(overlay->enabled());
    EXPECT_FALSE(pixel->enabled());
    EXPECT_FALSE(rig->UsingNightVision());

    // With both pixel looks on, the eight-bit one wins and gives a factor of 8. Clearing it
    // uncovers the sixteen-bit flag, which is still set, and the factor becomes 16; the pass must
    // not go off in between.
    rig->EnableEightBitVision(true);
    rig->EnableSixteenBitVision(true);
    EXPECT_TRUE(pixel->enabled());
    EXPECT_EQ(pixel->GetSetting("scaleFactor"), 8.0f);
    rig->EnableEightBitVision(false);
    EXPECT_TRUE(pixel->enabled());
    EXPECT_EQ(pixel->GetSetting("scaleFactor"), 16.0f);
    EXPECT_TRUE(overlay->enabled());

    rig->EnableNightVision(true);
    EXPECT_TRUE(rig->UsingNightVision());
    // The overlay serves both effects: dropping the pixel look must leave it on while night vision
    // still needs it, and only the last effect to go turns it off.
    rig->EnableSixteenBitVision(false);
    EXPECT_FALSE(pixel->enabled());
    EXPECT_TRUE(overlay->enabled());
    rig->EnableNightVision(false);
    EXPECT_FALSE(rig->UsingNightVision());
    EXPECT_FALSE(overlay->enabled());
    EXPECT_EQ(rig->enabledMask, 0u);
}

TEST_F(GameCameraTest, LayersFieldOfViewAndNearClip)
{
    rig->AddOverlayLayer(3);
    rig->AddOverlayLayer(33);  // the same bit as 1
    EXPECT_EQ(overlay->cullingMask(), (1u << 3) | (1u << 1));
    // Layer numbers wrap at 32, so 35 removes bit 3 (35 - 32) and leaves only bit 1, which came
    // from layer 33.
    rig->RemoveOverlayLayer(35);
    EXPECT_EQ(overlay->cullingMask(), 1u << 1);
    rig->RemoveCollectorLayer(0);
    EXPECT_EQ(collector->cullingMask(), ~1u);
    rig->AddCollectorLayer(0);
    EXPECT_EQ(collector->cullingMask(), ~0u);

    rig->SetFieldOfView(25);
    // One call on the rig has to reach the fader as well as the value the rig reports.
    EXPECT_EQ(fader.last, 25.0f);
    EXPECT_EQ(rig->GetFieldOfView(), 25.0f);
    rig->SetNearClip(0.05f);
    EXPECT_FLOAT_EQ(collector->nearClipPlane(), 0.05f);

    // After the frame's updates the overlay follows the main camera's zoom.
    rig->EnableNightVision(true);
    // The zoom is set on the main camera directly, past the rig's own setter. After one step the
    // rig has to report 12 and not the 25 set above.
    main->SetFieldOfView(12);
    World::Step();
    EXPECT_EQ(rig->GetFieldOfView(), 12.0f);
}

TEST_F(GameCameraTest, SceneNamesFindTheParts)
{
    GameObject* go = GameObject::Create("SceneRig");
    auto* cam = go->AddComponent<Render::Camera>();
    GameObject* child = GameObject::Create("Over");
    child->transform()->SetParent(go->transform());
    auto* over = child->AddComponent<Render::Camera>();
    // Keeps the new GameCamera from starting until its names are set; the references are read only
    // after the object is switched on again.
    go->SetActive(false);
    auto* r = go->AddComponent<GameCamera>();
    // The name "." stands for the object that carries the component, and "Over" for its child. The
    // result tells whether the property is known: "camera" is refused although the object "Over"
    // exists.
    EXPECT_TRUE(r->SetSceneProperty("mainCamera", "."));
    EXPECT_TRUE(r->SetSceneProperty("overlayCamera", "Over"));
    EXPECT_FALSE(r->SetSceneProperty("camera", "Over"));
    go->SetActive(true);
    EXPECT_EQ(r->mainCamera.get(), cam);
    EXPECT_EQ(r->overlayCamera.get(), over);
    EXPECT_FALSE(r->nightVision);
    r->EnableNightVision(true);  // no night-vision component: nothing to switch, no crash
    EXPECT_FALSE(r->UsingNightVision());
}

class FollowTest : public GameCameraTest
{
};

TEST_F(FollowTest, NoCanvasFollowsTheTargetUntilItIsDestroyed)
{
    GameObject* targetObject = GameObject::Create("Target");
    targetObject->transform()->SetPosition({2, 1, 10});
    GameObject* bar = GameObject::Create("Bar");
    auto* follow = bar->AddComponent<GameFlow::Follow>();
    EXPECT_EQ(follow->camera(), main);
    // No step runs before the checks below, so SetTarget itself has to place the bar.
    follow->SetTarget(targetObject->transform());
    // Seen by the main camera, the screen point turned back is the target itself.
    EXPECT_NEAR(bar->transform()->position().x, 2.0f, 1e-3f);
    EXPECT_NEAR(bar->transform()->position().y, 1.0f, 1e-3f);
    EXPECT_NEAR(follow->m_WorldPos.z, 10.0f, 1e-3f);

    follow->SetScreenOffset({0, 0});
    follow->SetWorldOffset({0, 2, 0});
    targetObject->transform()->SetPosition({-4, 0, 20});
    // The world offset is added to the target before projection: (-4, 0, 20) plus (0, 2, 0) puts
    // the bar at x -4, y 2.
    World::Step();
    const glm::vec3 last = bar->transform()->position();
    EXPECT_NEAR(last.x, -4.0f, 1e-3f);
    EXPECT_NEAR(last.y, 2.0f, 1e-3f);

    Engine::Destroy(targetObject);
    // Two steps leave room for the destruction and for an update after it. The bar must stay at
    // its last place and the target must read as null, not as a stale pointer.
    World::Step();
    World::Step();
    EXPECT_EQ(bar->transform()->position(), last);
    EXPECT_EQ(follow->target(), nullptr);
}

TEST_F(FollowTest, CanvasCameraOnlyForCameraAndWorldSpace)
{
    GameObject* canvasObject = GameObject::Create("Canvas");
    auto* canvas = canvasObject->AddComponent<UI::Canvas>();
    canvas->worldCamera = Engine::Handle<Engine::Component>(main);
    EXPECT_EQ(GameFlow::Follow::GetCanvasCamera(nullptr), nullptr);
    // The canvas has a camera set, but its default render mode does not use one, so the answer is
    // still null.
    EXPECT_EQ(GameFlow::Follow::GetCanvasCamera(canvas), nullptr);
    canvas->renderMode = UI::RenderMode::ScreenSpaceCamera;
    EXPECT_EQ(GameFlow::Follow::GetCanvasCamera(canvas), main);
    canvas->renderMode = UI::RenderMode::WorldSpace;
    EXPECT_EQ(GameFlow::Follow::GetCanvasCamera(canvas), main);

    // A follower under a world-space canvas facing the camera lands on the canvas's plane.
    canvasObject->transform()->SetPosition({0, 0, 5});
    GameObject* bar = GameObject::Create("Bar");
    bar->transform()->SetParent(canvasObject->transform());
    auto* follow = bar->AddComponent<GameFlow::Follow>();
    follow->m_KeepDepth = true;
    GameObject* targetObject = GameObject::Create("Target");
    // The line from the camera at the origin to (4, 2, 20) crosses the canvas's plane at z 5, a
    // quarter of the way along, which gives x 1 and y 0.5.
    targetObject->transform()->SetPosition({4, 2, 20});
    follow->SetTarget(targetObject->transform());
    EXPECT_EQ(follow->m_Canvas.get(), canvas);
    EXPECT_NEAR(bar->transform()->position().x, 1.0f, 1e-3f);
    EXPECT_NEAR(bar->transform()->position().y, 0.5f, 1e-3f);
}

TEST_F(GameCameraTest, SniperOnOffSwitchesEachListOneWayAndLogsThem)
{
    TestSupport::ConsoleRecorder console;
    GameObject* spot = GameObject::Create("Spot");
    GameObject* a = GameObject::Create("Scope");
    GameObject* b = GameObject::Create("Crate");
    a->transform()->SetParent(spot->transform());
    b->transform()->SetParent(spot->transform());
    // Scope starts switched off, so the later SniperSetOff call can show that it does not turn it
    // on.
    a->SetActive(false);
    spot->SetActive(false);
    auto* onOff = spot->AddComponent<GameFlow::SniperOnOff>();
    ASSERT_TRUE(onOff->SetSceneProperty("on", "Scope"));
    // Entries are split at semicolons. Scope stands in both lists, and Missing names no object: it
    // is reported as an error and left out of the numbered list.
    ASSERT_TRUE(onOff->SetSceneProperty("off", "Crate;Scope;Missing"));
    spot->SetActive(true);
    World::Step();
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Log,
                                 "###### On List #######\nnr:0 Scope (GameObject)\n"
                                 "###### Off List #######\nnr:0 Crate (GameObject)\n"
                                 "nr:1 Scope (GameObject)\n"));
    EXPECT_TRUE(console.ContainsError("Missing"));

    onOff->SniperSetOff();  // never turns anything on
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    onOff->SniperSetOn();  // never turns anything off
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
}

}  // namespace
