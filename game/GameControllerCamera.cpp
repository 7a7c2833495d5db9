// The level controller's camera shots, blends and fades.

#include <cmath>

#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/Pawn.h"
#include "game/SniperPlayer.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweener.h"

namespace
{
constexpr float kProtectFieldOfView = 30.0f;
constexpr float kRelaxSeconds = 2.0f;
constexpr float kGreySeconds = 3.0f;
constexpr float kRestoreColourSeconds = 0.5f;

// True while the tween is live and unfinished. The waits below test it repeatedly, so they end
// when the tween completes and also when it stops being active for another reason.
bool TweenRunning(const Tween::Handle& handle)
{
    return handle.IsActive() && !handle.IsComplete();
}
}  // namespace

float GameController::RifleWidestView()
{
    // Without a sniper in the level, the value comes from a temporary default-constructed
    // SniperPlayer, so callers get a usable field of view at any time. The smallest zoom is the
    // widest view, hence the min in the field's name.
    const SniperPlayer* sniper = SniperPlayer::instance();
    return sniper != nullptr ? sniper->minZoomFieldOfView : SniperPlayer().minZoomFieldOfView;
}

// Copies a scene camera's pose by briefly parenting the game camera to it, zeroing the local pose
// and then going back to the former parent. The field of view comes from the scene camera, but the
// near clip is the controller's default.
void GameController::PlaceCameraAt(const Render::Camera& sceneCamera)
{
    if (!gameCamera)
    {
        return;
    }
    Engine::Transform* camera = gameCamera->transform();
    Engine::Transform* formerParent = camera->parent();
    camera->SetParent(const_cast<Engine::Transform*>(sceneCamera.transform()), false);
    camera->SetLocalPosition(glm::vec3(0.0f));
    camera->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    gameCamera->SetFieldOfView(sceneCamera.fieldOfView());
    // Passing true keeps the world pose just taken from the shot. With false the zeroed local pose
    // would be kept instead, and the camera would jump to its former parent's origin.
    camera->SetParent(formerParent, true);
    gameCamera->SetNearClip(defaultNearClip);
}

void GameController::ShowIntroCamera()
{
    if (introCamera)
    {
        PlaceCameraAt(*introCamera);
    }
}

void GameController::ShowLoseCamera()
{
    if (loseCamera)
    {
        PlaceCameraAt(*loseCamera);
    }
    // The fade to grey does not depend on loseCamera: a level without that shot still loses its
    // colour over three seconds. RestoreCameraColour runs the same fade backwards in half a
    // second.
    if (LevelScreenFader::Source() != nullptr)
    {
        LevelScreenFader::Source()->FadeSaturation(1.0f, 0.0f, kGreySeconds);
    }
}

Engine::RoutineHandle GameController::RestoreCameraColour()
{
    LevelScreenFader* fader = LevelScreenFader::Source();
    // Without a fader there is nothing to wait for, so the caller gets an empty handle. The two
    // fades below follow the same rule.
    return fader != nullptr ? fader->FadeSaturation(0.0f, 1.0f, kRestoreColourSeconds)
                            : Engine::RoutineHandle{};
}

Engine::RoutineHandle GameController::CameraFadeIn(float fadeTime)
{
    LevelScreenFader* fader = LevelScreenFader::Source();
    return fader != nullptr ? fader->FadeTo(1.0f, fadeTime) : Engine::RoutineHandle{};
}

Engine::RoutineHandle GameController::CameraFadeOut(float fadeTime)
{
    LevelScreenFader* fader = LevelScreenFader::Source();
    return fader != nullptr ? fader->FadeTo(0.0f, fadeTime) : Engine::RoutineHandle{};
}

void GameController::ShowProtectCamera()
{
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        // This comes first because the aim below is worked out from the camera's position and
        // rotation as they stand after the sniper's call.
        sniper->TakeGameCamera();
    }
    if (!gameCamera)
    {
        return;
    }
    // Without a van the camera keeps its rotation, yet the field of view and near clip are still
    // set.
    if (const GameFlow::VanOps* van = GameFlow::VanOps::instance())
    {
        Engine::Transform* camera = gameCamera->transform();
        camera->SetRotation(Engine::LookRotation(van->IntroCameraLookPos() - camera->position(),
                                                 camera->rotation()));
    }
    gameCamera->SetFieldOfView(kProtectFieldOfView);
    gameCamera->SetNearClip(defaultNearClip);
}

Engine::Routine GameController::BlendTo(glm::vec3 lookTarget, bool isKillcam)
{
    // The short form uses the controller's own tween settings, ends at the rifle's widest view and
    // adds no roll.
    co_await BlendTo(lookTarget, cameraMoveTweenDef, RifleWidestView(), isKillcam, false);
}

Engine::Routine GameController::BlendTo(glm::vec3 lookTarget, TweenDef tweenDef, float fov,
                                        bool isKillcam, bool roll)
{
    (void)isKillcam;
    if (!gameCamera)
    {
        co_return;
    }
    // The zoom callback holds this handle and tests it at each step, because the camera can be
    // destroyed while the blend runs. The raw transform pointer is not used after the wait for the
    // same reason.
    const Engine::Handle<GameFlow::GameCamera> rig = gameCamera;
    Engine::Transform* camera = rig->transform();

    Tween::Sequence& sequence = Tween::Tweens::Make<Tween::Sequence>();
    Tween::Tween& zoom = Tween::Value(rig->GetFieldOfView(), fov, tweenDef.duration,
                                      [rig](float v)
                                      {
                                          if (rig)
                                          {
                                              rig->SetFieldOfView(v);
                                          }
                                      });
    Tween::Tween* turn = nullptr;
    if (roll)
    {
        const glm::quat look =
            Engine::LookRotation(lookTarget - camera->position(), camera->rotation());
        // The first draw sets the size of the roll and the second its direction. Draws of 0.4 and
        // 0.7 give 15 + 15 * 0.4 = 21 degrees, then -21.
        float angle = 15.0f + 15.0f * Engine::Random::value();
        if (Engine::Random::value() >= 0.5f)
        {
            angle = -angle;
        }
        // Multiplying on the right rolls the camera about its own forward axis, so it still points
        // at the target. On the left it would turn about the world axis and could swing the view
        // away.
        const glm::quat tilted = look * Engine::AngleAxis(angle, Engine::kForward);
        const Engine::Transform* parent = camera->parent();
        // The tween drives the local rotation, so the world rotation has to be expressed in the
        // parent's space. Without a parent the two are the same.
        const glm::quat local =
            parent != nullptr ? glm::inverse(parent->rotation()) * tilted : tilted;
        turn = &Tween::DoLocalRotateQuaternion(*camera, local, tweenDef.duration);
    }
    else
    {
        turn = &Tween::DoLookAt(*camera, lookTarget, tweenDef.duration);
    }
    zoom.SetEase(tweenDef.ease);
    turn->SetEase(tweenDef.ease);
    // Both tweens go in at the same time, so zoom and turn start together once the delay has
    // passed and share one duration.
    sequence.Insert(tweenDef.delay, zoom);
    sequence.Insert(tweenDef.delay, *turn);
    const Tween::Handle blend(sequence);
    Engine::WaitWhile blending{[blend] { return TweenRunning(blend); }};
    co_await blending;

    // Aim continues from the new view.
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        Engine::Transform* body = sniper->transform();
        // The sniper is looked up after the wait, as it may have appeared or gone meanwhile. Its
        // direction is measured from the body's own position, which need not be the camera's.
        body->SetRotation(Engine::LookRotation(lookTarget - body->position(), body->rotation()));
    }
}

Engine::Routine GameController::BlendToIdlePoint()
{
    if (idlePoint)
    {
        co_await BlendTo(idlePoint->transform()->position(), false);
    }
}

Engine::Routine GameController::BlendToSniper()
{
    if (sniperSpawnPoint)
    {
        const Engine::Transform* spot = sniperSpawnPoint->transform();
        // The target is a point one step ahead of the spawn point. A camera standing on the spot
        // ends up with the spot's facing; from elsewhere it turns towards that point.
        co_await BlendTo(spot->position() + spot->rotation() * Engine::kForward, false);
    }
}

Engine::Routine GameController::BlendToVan()
{
    const GameFlow::VanOps* van = GameFlow::VanOps::instance();
    if (van != nullptr && van->vanPivot() != nullptr)
    {
        co_await BlendTo(van->vanPivot()->position() + Engine::kUp, false);
    }
}

Engine::Routine GameController::BlendToScavenger()
{
    GameFlow::CrewRoster* crew = GameFlow::EnemyServices::crew;
    // Closest is measured from the world origin, not from the camera or the sniper. The position
    // is read once below, so the blend does not follow a scavenger that walks on.
    const Pawn* nearest = crew != nullptr ? crew->ClosestScavenger(glm::vec3(0.0f)) : nullptr;
    if (nearest != nullptr)
    {
        co_await BlendTo(nearest->position() + Engine::kUp, false);
    }
}

void GameController::ShowToolCamera()
{
    if (ToolPresentation* stage = ToolPresentation::Source())
    {
        stage->ShowPresentation();
    }
}

void GameController::ShowTool(const Constants::ToolDef& tool)
{
    if (ToolPresentation* stage = ToolPresentation::Source())
    {
        stage->ShowTool(tool);
    }
}

void GameController::HideTool()
{
    if (ToolPresentation* stage = ToolPresentation::Source())
    {
        stage->HideTool();
    }
}

Engine::Routine GameController::RelaxCamera()
{
    if (!gameCamera)
    {
        co_return;
    }
    const Engine::Handle<GameFlow::GameCamera> rig = gameCamera;
    // Only the field of view changes here; the camera keeps its position and rotation. The start
    // value is read now, so an interrupted zoom relaxes from wherever it stopped.
    Tween::Tween& relax = Tween::Value(rig->GetFieldOfView(), RifleWidestView(), kRelaxSeconds,
                                       [rig](float v)
                                       {
                                           if (rig)
                                           {
                                               rig->SetFieldOfView(v);
                                           }
                                       });
    const Tween::Handle handle(relax);
    Engine::WaitWhile relaxing{[handle] { return TweenRunning(handle); }};
    co_await relaxing;
}
