/*
 * Turns touches into the sniper view's rotation and zoom. HandleTouch tracks one aim finger and
 * one zoom finger in screen units; UpdateAim gathers the aim finger's movement into an impulse,
 * shapes it with DeadZone and turns the view through ApplyRotation. PinchZoom and DoubleTapZoom
 * choose a zoom target through SetZoom, and ApproachZoom moves the current zoom towards it. Taps
 * are told apart by timers that a press sets to zero and AdvanceTapTimers moves on, so that method
 * has to run regularly.
 */
#include "game/SniperControls.h"

#include <algorithm>
#include <cmath>

#include "game/SniperServices.h"
#include "platform/engine/Geometry.h"
#include "platform/input/Input.h"

namespace
{
constexpr float kQuarterPi = std::numbers::pi_v<float> / 4.0f;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
// A drag of this many normalised screen units (half the screen height is 1) is a full stick.
constexpr float kFullStick = 0.1375f;

bool NearlyZero(glm::vec2 v)
{
    // Compares the squared length, so vectors shorter than about 0.00035 count as zero.
    return glm::dot(v, v) < std::numeric_limits<float>::epsilon();
}

bool Casual()
{
    return SniperControls::scheme() == ControlScheme::Casual;
}
}  // namespace

glm::vec2 SniperControls::DeadZone(glm::vec2 stick)
{
    const float m2 = stick.x * stick.x + stick.y * stick.y;
    if (m2 < 1e-6f)
    {
        return {0.0f, 0.0f};
    }
    const float m = std::sqrt(m2);
    // Absolute values fold the four quadrants into one. The clamp matters because rounding could
    // lift the ratio just above 1, where acos gives NaN.
    const float theta = std::acos(std::clamp(std::abs(stick.y) / m, 0.0f, 1.0f));
    // The angle to the nearest axis: 0 along an axis, a quarter pi on a diagonal. Diagonals are
    // therefore pulled in most; (1,1) becomes about (0.768,0.768), while (1,0) is unchanged.
    const float k = theta <= kQuarterPi ? theta : std::abs(kHalfPi - theta);
    const float c = m * (k / kQuarterPi) * 0.164213f;
    const glm::vec2 moved{stick.x >= 0 ? stick.x - c : stick.x + c,
                          stick.y >= 0 ? stick.y - c : stick.y + c};
    const float n2 = moved.x * moved.x + moved.y * moved.y;
    if (n2 < 1.0000001e-6f)
    {
        return {0.0f, 0.0f};
    }
    // Takes 0.001 off the length before scaling, so the output grows from zero at the edge of the
    // dead zone instead of jumping. An input of (1,0) gives about 0.000999.
    const float f = (1.0f - 0.001f / std::sqrt(n2)) / 999.99994f;
    return moved * f;
}

glm::vec2 SniperControls::ReloadNoise(float elapsed, float remaining, float drift, float zoomShare)
{
    const float d = drift * 0.01f * std::numbers::pi_v<float>;
    // Fades the sway out over the last second.
    const float left = std::clamp(remaining, 0.0f, 1.0f);
    // The view lifts over the first half second and settles back over the last.
    const float u = 2.0f * std::clamp(elapsed, 0.0f, 0.5f);
    // u and v each run from 0 to 1. At the end both are 1 and `left` is 0, so the lift terms
    // cancel and the view returns to where it was.
    const float v = 2.0f * (0.5f - std::clamp(remaining, 0.0f, 0.5f));
    const float x = zoomShare * d * 0.001f * std::sin(3.1f * elapsed) * left;
    const float y = zoomShare * (0.02f * d * std::sin(0.5f * d * u * u * u * u) -
                                 0.02f * d * std::sin(0.5f * d * v * v) +
                                 0.008f * d * left * std::sin(1.73f * elapsed));
    return {x, y};
}

bool SniperControls::shouldAllowAutoZoom() const
{
    return Casual() && enableAutoZoom;
}

void SniperControls::SetZoom(float zoom)
{
    _zoomScale = std::clamp(zoom, 0.0f, 1.0f);
    // Scale 0 is _zoomMax and scale 1 is _zoomMin: with 60 and 20, a scale of 0.5 targets 40. Only
    // the target changes here.
    _zoomTarget = _zoomMax + (_zoomMin - _zoomMax) * _zoomScale;
}

float SniperControls::GetDoubleTapTime() const
{
    using Constants::GameGlobals;
    // A tap sensitivity of 0.5 gives the plain doubleTapTime; 0 and 1 shorten or lengthen it by
    // the full doubleTapSensitivity.
    return GameGlobals::doubleTapTime +
           GameGlobals::doubleTapSensitivity * (2.0f * SniperSettings::TapSensitivity() - 1.0f);
}

void SniperControls::ResetDoubleTap()
{
    // Puts the timer at the end of the window, so the next press fails the strict comparison and
    // counts as a first tap.
    _aimFingerTapTime = GetDoubleTapTime();
    _aimDoubleTapped = false;
}

void SniperControls::CancelTouches()
{
    // Drops both fingers without a tap or a handover, unlike EndTouch. The value -1 means no
    // finger.
    _aimFinger = -1;
    _aimStartX = _aimStartY = _aimCurX = _aimCurY = 0;
    ResetDoubleTap();
    ClearZoomFinger();
    _touchState.Clear();
}

void SniperControls::ClearZoomFinger()
{
    _zoomFinger = -1;
    _zoomStartX = _zoomStartY = _zoomCurX = _zoomCurY = 0;
}

void SniperControls::ResetCamera()
{
    _rotateX = 0;
    _rotateY = 0;
}

void SniperControls::AdvanceTapTimers(float dt)
{
    _aimFingerTapTime += dt;
    _zoomFingerTapTime += dt;
}

void SniperControls::HandleTouch(TouchState& state, int index)
{
    if (disableInput || index < 0 || index >= state.count)
    {
        return;
    }
    const TouchInfo& touch = state.current[static_cast<std::size_t>(index)];
    const int finger = touch.fingerId;
    const glm::vec2 pixels = touch.position;
    if (touch.phase == Input::TouchPhase::Ended || touch.phase == Input::TouchPhase::Canceled)
    {
        // A cancelled touch gives its finger up like a release but is never a tap.
        EndTouch(finger, pixels, touch.phase == Input::TouchPhase::Ended);
        return;
    }

    const Input::ScreenFacts& screen = Input::System::screen();
    const float half = static_cast<float>(screen.height) / 2.0f;
    // Both axes are divided by half the height, so a unit is equally long in each. At 1920 by
    // 1080, x pixel 1500 gives (1500 - 960) / 540 = 1.
    const float nx = (pixels.x - static_cast<float>(screen.width) / 2.0f) / half;
    const float ny = (pixels.y - half) / half;

    if (touch.phase != Input::TouchPhase::Began)
    {
        if (finger == _aimFinger)
        {
            // The old position moves to start, so current minus start is the latest step, not the
            // whole drag.
            _aimStartX = _aimCurX;
            _aimStartY = _aimCurY;
            _aimCurX = nx;
            _aimCurY = ny;
            if (glm::distance(pixels, _startTouchPosition) >= DOUBLE_TAP_DRAG_DIST)
            {
                ResetDoubleTap();
            }
        }
        else if (finger == _zoomFinger)
        {
            _zoomStartX = _zoomCurX;
            _zoomStartY = _zoomCurY;
            _zoomCurX = nx;
            _zoomCurY = ny;
        }
        return;
    }

    _dispatchingSingleTap = false;
    if (_aimFinger == -1)
    {
        _aimFinger = finger;
        _aimStartX = _aimCurX = nx;
        _aimStartY = _aimCurY = ny;
        // Must be read before the timer is zeroed below, or each press would look like a double
        // tap.
        _aimDoubleTapped = _aimFingerTapTime < GetDoubleTapTime();
        _aimFingerTapTime = 0;
        _startTouchPosition = pixels;
    }
    else if (_zoomFinger == -1)
    {
        _zoomFinger = finger;
        _zoomStartX = _zoomCurX = nx;
        _zoomStartY = _zoomCurY = ny;
        _zoomFingerTapTime = 0;
        // The baseline for PinchZoom, which measures later finger distances against this one.
        _initialZoom = _zoomScale;
        _initialZoomDist = glm::distance(glm::vec2(nx, ny), glm::vec2(_aimStartX, _aimStartY));
        ResetDoubleTap();
    }
    if (SniperServices::InTutorial() && SniperServices::TutorialFlag("sniper_drag"))
    {
        _trackingTutorialDrag = true;
    }
}

void SniperControls::EndTouch(int finger, glm::vec2 pixels, bool released)
{
    if (glm::distance(pixels, _startTouchPosition) > kTutorialDragPixels && _trackingTutorialDrag &&
        SniperServices::InTutorial())
    {
        SniperServices::TutorialEvent("SNIPER_DRAG");
    }
    _trackingTutorialDrag = false;

    // Has to come before the fingers are reassigned below, since it matches the id against their
    // present roles.
    if (released &&
        ((finger == _aimFinger && _aimFingerTapTime < kTapTime) ||
         (finger != _aimFinger && finger == _zoomFinger && _zoomFingerTapTime < kTapTime)))
    {
        OnTap();
    }

    if (finger == _aimFinger)
    {
        if (_zoomFinger != -1)
        {
            // The zoom finger takes over the aim where it is, so the view does not jump.
            _aimFinger = _zoomFinger;
            _aimStartX = _zoomStartX;
            _aimStartY = _zoomStartY;
            _aimCurX = _zoomCurX;
            _aimCurY = _zoomCurY;
            ClearZoomFinger();
        }
        else
        {
            _aimFinger = -1;
            _aimStartX = _aimStartY = _aimCurX = _aimCurY = 0;
        }
    }
    else if (finger == _zoomFinger)
    {
        ClearZoomFinger();
    }
}

void SniperControls::UpdateAim(float dt)
{
    // While a second finger is down its movement belongs to the zoom, so the aim holds still
    // unless auto zoom is on.
    if (!HasViewCamera() || (_zoomFinger != -1 && !shouldAllowAutoZoom()))
    {
        return;
    }
    _aimImpulse += glm::vec2(_aimCurX - _aimStartX, _aimCurY - _aimStartY);

    glm::vec2 change{0.0f};
    if (!NearlyZero(_aimImpulse))
    {
        // Each axis is limited separately. On a screen 1080 pixels high, a drag of about 74 pixels
        // reaches the full stick.
        const glm::vec2 stick =
            glm::clamp(_aimImpulse / kFullStick, glm::vec2(-1.0f), glm::vec2(1.0f));
        const float look = Constants::GameGlobals::lookSensitivity;
        const float player = SniperSettings::LookSensitivity();
        // Narrower zoom, slower aim; before play there is no zoom and no aim speed.
        const float zoomRatio = (_zoomCurrent > 0 && _zoomMin > 0) ? _zoomMin / _zoomCurrent : 1.0f;
        // A player setting of 0.5 leaves the speed unchanged. With _zoomMin 20 and the current
        // zoom at 40 the ratio is 0.5, which doubles the speed.
        const float s = (look * (2.0f * player - 1.0f) + 1.0f) * (aimSpeed * 100.0f / zoomRatio);
        change = DeadZone(stick) * s;
    }

    if (_aimImpulse != glm::vec2(0.0f))
    {
        _aimImpulse *= aimDecayScale * dt;
        if (NearlyZero(_aimImpulse))
        {
            _aimImpulse = glm::vec2(0.0f);
        }
    }
    // Called even without a change, so that new reload noise still reaches the view.
    ApplyRotation(_rotateX + change.x, _rotateY + change.y, dt);
}

float SniperControls::ClampYaw(float x) const
{
    // std::clamp needs the lower bound not to exceed the upper, so the limit must not be negative.
    const float limit = aimLimitHoriz * HALF_A_DEGREE;
    return std::clamp(x, -limit, limit);
}

float SniperControls::ClampPitch(float y) const
{
    return std::clamp(y, -aimLimitDown * HALF_A_DEGREE, aimLimitUp * HALF_A_DEGREE);
}

void SniperControls::ApplyRotation(float proposedX, float proposedY, float dt)
{
    (void)dt;
    _rotateX = ClampYaw(proposedX);
    _rotateY = ClampPitch(proposedY);
    // The noise is added after clamping and is not stored, so it can carry the view slightly past
    // the limits but never builds up in the aim.
    const float yaw = _rotateX + _reloadNoise.x;
    const float pitch = _rotateY + _reloadNoise.y;
    if (yawTransform)
    {
        // The stored angles are half angles: the quaternion takes their sine and cosine directly,
        // so 0.1 turns the view by 0.2 radians.
        yawTransform->transform()->SetLocalRotation(
            glm::quat(std::cos(yaw), 0.0f, std::sin(yaw), 0.0f));
    }
    if (pitchTransform)
    {
        Engine::Transform* part = pitchTransform->transform();
        part->SetLocalRotation(glm::quat(std::cos(pitch), std::sin(-pitch), 0.0f, 0.0f));
        const glm::vec3 euler = part->eulerAngles();
        // Removes any roll from the world rotation before OnAimApplied receives it.
        part->SetRotation(Engine::Euler(euler.x, euler.y, 0.0f));
        OnAimApplied(part->rotation());
    }
}

void SniperControls::PinchZoom()
{
    const bool pinches =
        (Casual() && !enableAutoZoom) || scheme() == ControlScheme::TapToShootPinchToZoom;
    // The distance check also protects the division below from zero.
    if (!pinches || _zoomFinger == -1 || _initialZoomDist <= 0)
    {
        return;
    }
    const float d = glm::distance(glm::vec2(_zoomCurX, _zoomCurY), glm::vec2(_aimCurX, _aimCurY));
    // Spreading the fingers lowers the scale. From 0.75, going from a distance of 0.4 to 0.6 takes
    // off 0.5 and leaves 0.25.
    SetZoom(std::clamp(_initialZoom - (d - _initialZoomDist) / _initialZoomDist, 0.0f, 1.0f));
}

void SniperControls::DoubleTapZoom()
{
    const bool toggles =
        (Casual() && !enableAutoZoom) || scheme() == ControlScheme::TapToShootDoubleTapToZoom;
    if (!toggles || !_aimDoubleTapped)
    {
        return;
    }
    SetZoom(_zoomScale <= 0.5f ? 1.0f : 0.0f);
    // Uses up the double tap, so the zoom switches once rather than on each call.
    ResetDoubleTap();
}

void SniperControls::ApproachZoom(float rate, float dt)
{
    // The cap at 1 stops a long frame from overshooting. From 60 towards 20, a rate of 10 and a
    // step of 0.05 reach 40.
    _zoomCurrent += (_zoomTarget - _zoomCurrent) * std::min(rate * dt, 1.0f);
}
