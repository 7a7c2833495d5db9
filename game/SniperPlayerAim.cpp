// The sniper's play step: touches, aim, zoom (pinch, double tap, automatic) and the fire
// schemes (taps and the casual scheme's automatic fire).

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/GameGlobals.h"
#include "gadgets/GadgetWheel.h"
#include "gadgets/MachineGunController.h"
#include "game/EnemyServices.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "game/Pawn.h"
#include "game/Rifle.h"
#include "game/RunModifiers.h"
#include "game/SniperPlayer.h"
#include "game/SniperServices.h"
#include "platform/engine/Geometry.h"
#include "platform/input/Input.h"
#include "platform/physics/Colliders.h"
#include "platform/render/Camera.h"

namespace
{
constexpr float kRadiansToDegrees = 57.29578f;
// Share of the zoom kick that survives each UpdateZoom step; three steps leave 0.343 of it.
constexpr float kZoomRecoilSpring = 0.7f;
constexpr float kNearMissChatterDelay = 0.333f;

bool Casual()
{
    return SniperControls::scheme() == ControlScheme::Casual;
}
}  // namespace

// One step of play. The order matters: timers and touches are brought up to date first, then the
// aim, and the automatic fire shoots along that aim. Zoom comes after firing, so the kick a shot
// adds to _zoomRecoil shows in the same step's field of view.
void SniperPlayer::PlayUpdate(float dt)
{
    if (!GameController::instance() || !gameCamera)
    {
        return;
    }
    Shooter::PlayUpdate(dt);
    // Everything below this check may use rifle() unchecked, as UpdateZoom, TakeTheShot and
    // UpdateMachineGunAutoFire do.
    if (!rifle())
    {
        return;
    }
    _chatterTimer = std::max(_chatterTimer - dt, 0.0f);
    AdvanceTapTimers(dt);
    TouchController::UpdateTouches(*this, _touchState);
    if (userInteractionEnabled)
    {
        UpdateAim(dt);
        if (Casual())
        {
            if (rifle()->machineGunMode())
            {
                UpdateMachineGunAutoFire(dt);
            }
            else
            {
                UpdateAutoFiring(dt);
            }
        }
        if (!rifle()->machineGunMode())
        {
            UpdateZoom(dt);
        }
    }
    // Reload, stun and rage run even while interaction is off. The Reload routine waits on
    // _reloadTimer, which UpdateReload counts down, so skipping this call would leave a reload
    // hanging.
    UpdateReload(dt);
    UpdateStunned();
    UpdateRage();
}

void SniperPlayer::OnTap()
{
    StartRoutine(DispatchTap());
}

// Fires the shot of a single tap. In the double-tap scheme it first waits singleTapDelay, and
// whatever clears _dispatchingSingleTap during that wait cancels the shot.
Engine::Routine SniperPlayer::DispatchTap()
{
    _dispatchingSingleTap = true;
    if (scheme() == ControlScheme::TapToShootDoubleTapToZoom)
    {
        co_await Engine::WaitForSeconds{Constants::GameGlobals::singleTapDelay};
    }
    // Tested after the wait, so a tap does not fire if interaction was turned off meanwhile. The
    // casual scheme ignores taps because its shots come from UpdateAutoFiring and
    // UpdateMachineGunAutoFire.
    if (_dispatchingSingleTap && userInteractionEnabled && !Casual())
    {
        // An empty result means that no shot was made, so no reload is started either.
        const std::optional<ShootResult> result = DoFire(false);
        if (result && result->needReload)
        {
            StartReload(1.0f);
        }
    }
}

// Time the aim must rest on a target before the rifle fires by itself. The run's scale and the
// perk add up to one reduction: a base of 0.5 with 0.1 + 0.1 gives 0.4. The floor of 0.05 keeps
// the result positive, since UpdateAutoFiring divides by it and TakeTheShot subtracts it once per
// shot.
float SniperPlayer::GetAutoShootAimTime() const
{
    const float t = Constants::GameGlobals::autoShootAimTime;
    const RunModifiers run = RunModifiers::Current();
    const float reduction =
        run.scales.shotTriggerTimeReductionScale + run.Perk("perk_rifle_shot_time_decrease");
    return std::max(t - t * reduction, 0.05f);
}

// The line a shot follows: through the reticle if there is a camera, else along pitchTransform,
// else the default ray.
Render::Ray SniperPlayer::LookRay() const
{
    Render::Ray ray;
    if (viewCamera)
    {
        const glm::vec2 centre = SniperServices::ReticleCenter();
        ray = viewCamera->ViewportPointToRay({centre.x, centre.y, 0.0f});
    }
    else if (pitchTransform)
    {
        const Engine::Transform* part = pitchTransform->transform();
        ray = {part->position(), part->forward()};
    }
    // In machine gun mode the direction goes through Scatter on each call, so two calls in one
    // step need not agree. Keep the returned ray if the same line is needed twice.
    if (rifle() && rifle()->machineGunMode() && rifle()->machineGun())
    {
        ray.direction = rifle()->machineGun()->Scatter(ray.direction);
    }
    return ray;
}

// Without a camera this is plain forward, even where LookRay would fall back on pitchTransform.
glm::vec3 SniperPlayer::LookDir() const
{
    return viewCamera ? LookRay().direction : Engine::kForward;
}

// Turns the launch position along with the view, so that both point the same way.
void SniperPlayer::OnAimApplied(glm::quat worldRotation)
{
    if (Engine::Transform* observed = LaunchPosition())
    {
        observed->SetRotation(worldRotation);
    }
}

// Settles this step's field of view. Zoom values here are view angles, so a smaller number is a
// closer view: minZoom 60 with zoom 4 gives _zoomMin 60, the widest, and _zoomMax 15, the closest.
// Gestures and the automatic zoom choose the target before ApproachZoom moves the view.
void SniperPlayer::UpdateZoom(float dt)
{
    _zoomRecoil *= kZoomRecoilSpring;
    PinchZoom();
    DoubleTapZoom();
    if (shouldAllowAutoZoom())
    {
        UpdateAutoZoom(dt);
    }
    _zoomMin = rifle()->minZoom();
    // A zoom factor of zero or less counts as no magnification and leaves a single view angle.
    _zoomMax = rifle()->zoom() > 0 ? rifle()->minZoom() / rifle()->zoom() : rifle()->minZoom();

    float rate = zoomSpeed;
    if (shouldAllowAutoZoom())
    {
        // A current angle above the target means the view has to narrow, which is zooming in.
        rate = _zoomCurrent > _zoomTarget ? autoZoomInSpeed : autoZoomOutSpeed;
    }
    ApproachZoom(rate, dt);

    // The sound repeats each time the view has moved far enough since the last clip, so one long
    // zoom plays a series of clips.
    if (std::abs(_zoomCurrent - _lastZoomWhereClipPlayed) > ZOOM_CLIP_MIN_ZOOM_CHANGE)
    {
        _lastZoomWhereClipPlayed = _zoomCurrent;
        const float span = _zoomMax - _zoomMin;
        // Pitch rises with magnification. Between 60 and 15, a view of 37.5 gives -22.5 / -45 =
        // 0.5, so half the variance is added. With a span of zero the lowest pitch is used.
        const float pitch =
            ZOOM_CLIP_MIN_PITCH +
            ZOOM_CLIP_PITCH_VARIANCE * (span != 0 ? (_zoomCurrent - _zoomMin) / span : 0.0f);
        PlayZoomClip(pitch);
    }
    // The kick is added only to the value sent to the camera; _zoomCurrent stays clear of it and
    // the zoom target is not disturbed.
    gameCamera->SetFieldOfView(_zoomCurrent + _zoomRecoil);
}

// Follows the pawn nearest the screen centre and picks a view angle that shows it at a set size. A
// target is taken within the detection diameter and dropped outside the release diameter; with the
// release diameter the larger, a target near the edge does not flicker on and off.
void SniperPlayer::UpdateAutoZoom(float dt)
{
    const Render::Camera* camera = Render::Camera::main();
    if (camera == nullptr)
    {
        return;
    }
    const glm::vec2 centre{static_cast<float>(Input::System::screen().width) / 2.0f,
                           static_cast<float>(Input::System::screen().height) / 2.0f};
    Pawn* candidate = nullptr;
    // Stays at the maximum when no pawn qualifies, which leads to the release branch below.
    float best = std::numeric_limits<float>::max();
    float angular = std::numeric_limits<float>::max();
    for (Pawn* pawn : Pawn::GetAllPawns())
    {
        if (pawn == nullptr || !pawn->inGame() || !pawn->triggersAutoZoom)
        {
            continue;
        }
        const Engine::Transform* root = pawn->GetAutoZoomRoot();
        if (root == nullptr)
        {
            continue;
        }
        const float size = pawn->GetAutoZoomSize();
        const float distance = glm::distance(root->position(), camera->transform()->position());
        const glm::vec3 screen = camera->WorldToScreenPoint(root->position());
        const float offset = glm::distance(glm::vec2(screen), centre);
        // The pawn already targeted need not pass CanSniperShootMe again, so losing the clear shot
        // does not by itself drop it. Testing the offset first spares that call for pawns that are
        // farther from the centre.
        if (offset < best && (pawn == _pawnTargeted.get() || pawn->CanSniperShootMe()))
        {
            candidate = pawn;
            best = offset;
            // Small-angle size in degrees: a size of 0.3 at distance 30 is 0.01 radians, about
            // 0.57 degrees.
            angular = distance > 0 ? size / distance * kRadiansToDegrees : angular;
        }
    }
    if (best <= autoZoomDetectionDiameter / 2.0f)
    {
        _pawnTargeted = candidate;
    }
    if (best <= autoZoomReleaseDiameter / 2.0f && _pawnTargeted)
    {
        const float height = static_cast<float>(Input::System::screen().height);
        // The view angle at which the target spans autoZoomHeadDiameter pixels. A target of 2
        // degrees on a screen 1000 high with a diameter of 50 asks for 40 degrees; with limits of
        // 15 and 60 that stands, and the fraction becomes 25 / 60. The clamp needs _zoomMax not
        // above _zoomMin, so the rifle's zoom must not lie between 0 and 1.
        const float fov = std::clamp(angular * height / autoZoomHeadDiameter, _zoomMax, _zoomMin);
        // The fraction is taken against the widest view, as tuned.
        SetZoom(_zoomMin != 0 ? (fov - _zoomMax) / _zoomMin : 1.0f);
        // Refilled while a target is held, so the countdown to zooming out starts only once it is
        // lost.
        _autoZoomOutTimeout = autoZoomOutTimeout;
    }
    else if (best > autoZoomReleaseDiameter / 2.0f)
    {
        _pawnTargeted = nullptr;
        // Once the timeout has run out this branch is skipped, so the widest view is requested
        // once per lost target and not at every step.
        if (_autoZoomOutTimeout > 0)
        {
            _autoZoomOutTimeout -= dt;
            if (_autoZoomOutTimeout <= 0)
            {
                SetZoom(1);
            }
        }
    }
}

// Builds up aiming time while the reticle rests on a target and lets it drain otherwise, so a
// short slip costs part of the progress, not all of it.
void SniperPlayer::UpdateAutoFiring(float dt)
{
    bool onTarget = false;
    bool headshot = false;
    Physics::RaycastHit hit;
    // While the sniper cannot fire no ray is cast, and the meter drains as if the aim were off
    // target.
    if (canFire() && ShootAutoRaycast(LookRay(), hit) && hit.collider)
    {
        onTarget = AimRestsOnTarget(hit, headshot);
    }
    if (onTarget)
    {
        TakeTheShot(dt, headshot);
    }
    else
    {
        _autoShootAccumulatedTime = std::max(
            _autoShootAccumulatedTime - Constants::GameGlobals::autoShootAimDecay * dt, 0.0f);
    }
    if (SniperServices* services = SniperServices::Source())
    {
        services->SetAutoAimMeter(_autoShootAccumulatedTime / GetAutoShootAimTime());
    }
}

// Turns aiming time into shots. Time beyond a shot's cost is carried over: in machine gun mode,
// 0.25 gathered at an interval of 0.1 fires twice and keeps 0.05, so the rate of fire holds on
// slow frames.
void SniperPlayer::TakeTheShot(float dt, bool headshot)
{
    // Aim on a head fills the time faster or slower by autoShootHeadMult.
    _autoShootAccumulatedTime += dt * (headshot ? Constants::GameGlobals::autoShootHeadMult : 1.0f);
    const bool machineGun = rifle()->machineGunMode();
    const float t = machineGun ? GetNextShotTime() : GetAutoShootAimTime();
    while (_autoShootAccumulatedTime >= t)
    {
        const ShootResult result = Fire();
        // The clip is spent, so the leftover time is dropped; otherwise the loop could go on
        // firing into the reload.
        if (result.needReload)
        {
            StartReload(1.0f);
            _autoShootAccumulatedTime = 0;
            break;
        }
        _autoShootAccumulatedTime -= t;
        if (result.miss && !machineGun)
        {
            StartRoutine(NearMissChatterAfter(kNearMissChatterDelay));
        }
        if (t <= 0)
        {
            // A machine gun without a fire interval fires once a frame.
            _autoShootAccumulatedTime = 0;
            break;
        }
    }
    _autoShootAccumulatedTime = std::max(_autoShootAccumulatedTime, 0.0f);
}

// The gun decides from the wide detection cast whether it is firing; shots are then paced by the
// same accumulator as the rifle's, without a headshot bonus. Unlike UpdateAutoFiring, nothing
// drains while the gun is idle.
void SniperPlayer::UpdateMachineGunAutoFire(float dt)
{
    MachineGunController* gun = rifle()->machineGun();
    if (gun == nullptr)
    {
        return;
    }
    gun->UpdateFiring(dt, ShootZombieDetectionRaycast(Constants::GameGlobals::vanTurretCastRadius));
    if (gun->Firing() && !gun->paused())
    {
        TakeTheShot(dt, false);
    }
}

// Decides whether the collider under the reticle is worth an automatic shot. The headshot flag is
// cleared first, so it is defined on every return.
bool SniperPlayer::AimRestsOnTarget(const Physics::RaycastHit& hit, bool& headshot) const
{
    headshot = false;
    GameFlow::EnemyTarget* enemy =
        GameFlow::EnemyTarget::Of(EffectorAux::GetRootEffector<Effector>(*hit.collider));
    if (enemy == nullptr)
    {
        return false;
    }
    if (enemy->IsThiefBase())
    {
        // A living enemy counts only where the collider has a named material, as that name tells
        // head from body.
        const std::string& material = hit.collider->sharedMaterialName();
        if (!enemy->IsAlive() || material.empty())
        {
            return false;
        }
        const GameController* level = GameController::instance();
        const PhysicProperties* surface =
            level != nullptr ? level->FindPhysicProperties(material) : nullptr;
        // An unknown material still counts as a hit, but not as a headshot.
        headshot = surface != nullptr && surface->forceHeadshot;
        return true;
    }
    return enemy->IsDestructible() || enemy->IsTentacle();
}

Engine::Routine SniperPlayer::NearMissChatterAfter(float delay)
{
    co_await Engine::WaitForSeconds{delay};
    NearMissChatter();
}

void SniperPlayer::PlayZoomClip(float pitch)
{
    const GameAssets* assets = GameController::assets();
    SniperAudio* audio = SniperAudio::Source();
    if (assets == nullptr || audio == nullptr || !rifle())
    {
        return;
    }
    if (const Audio::Clip* clip = rifle()->GetZoomClip(*assets))
    {
        audio->PlayZoomClip(*clip, ZOOM_CLIP_VOLUME, pitch, kZoomClipPriority);
    }
}

namespace
{
// The level's own clock, or 0 without a level. Affliction lengths below are differences between
// two readings of it.
float GameTime()
{
    const GameController* level = GameController::instance();
    return level != nullptr ? level->gameTimer : 0.0f;
}

void ShowThermalFor(const GadgetSlot* slot, bool on)
{
    SniperServices* hud = SniperServices::Source();
    if (hud != nullptr && slot != nullptr && slot->tag() == "thermal")
    {
        hud->ShowThermal(on);
    }
}
}  // namespace

void SniperPlayer::UpdateStunned()
{
    if (isStunned())
    {
        // Sine on one axis and cosine on the other lead the aim round a small circle, one turn per
        // 2.09 or so of game time. The offsets are added to the rotation, so the player's own
        // aiming still counts.
        const float a = 3.0f * GameTime();
        _rotateX += 0.001f * std::sin(a);
        _rotateY += 0.001f * std::cos(a);
    }
}

void SniperPlayer::OnHitBySixteen(bool eightBit)
{
    if (SniperServices* hud = SniperServices::Source())
    {
        SixteenStartTime = GameTime();
        hud->ShowRetroLook(eightBit, true);
        hud->Shake(kHudShakeStrength, SNIPER_HUD_HIT_BY_16_DURATION);
    }
}

// Adds the length of the affliction to the player's total, measured from the start that
// OnHitBySixteen noted.
void SniperPlayer::OnSixteenEnd()
{
    if (SniperServices* hud = SniperServices::Source())
    {
        if (gamePlayer)
        {
            gamePlayer->sixteenTime += GameTime() - SixteenStartTime;
        }
        hud->ShowRetroLook(false, false);
    }
}

void SniperPlayer::OnStunned()
{
    if (SniperServices* hud = SniperServices::Source())
    {
        StunnedStartTime = GameTime();
        hud->Shake(kHudShakeStrength, SNIPER_HUD_STUNNED_DURATION);
    }
}

// Closes the span opened by OnStunned, which set StunnedStartTime.
void SniperPlayer::OnStunnedEnd()
{
    if (SniperServices::Source() != nullptr && gamePlayer)
    {
        gamePlayer->stunnedTime += GameTime() - StunnedStartTime;
    }
}

void SniperPlayer::OnGadgetActivated(int index)
{
    ShowThermalFor(GetGadget(index), true);
}

void SniperPlayer::OnGadgetDeactivated(int index)
{
    ShowThermalFor(GetGadget(index), false);
}
