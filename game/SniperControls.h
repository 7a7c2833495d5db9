#pragma once
// The sniper's hands: which finger aims and which zooms, how a drag becomes aim (dead zone,
// sensitivity, limits), how a pinch or a double tap sets the zoom, and when a release is a tap.
// The sniper derives from it and answers the hooks with its shot and its view.

#include <limits>
#include <numbers>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data/GameGlobals.h"
#include "game/TouchController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

class SniperControls : public Touchable
{
public:
    static constexpr float ZOOM_CLIP_MIN_PITCH = 0.8f;
    static constexpr float ZOOM_CLIP_PITCH_VARIANCE = 0.6f;
    static constexpr float ZOOM_CLIP_MIN_ZOOM_CHANGE = 0.8f;
    static constexpr float ZOOM_CLIP_VOLUME = 0.08f;
    static constexpr float DOUBLE_TAP_DRAG_DIST = 5.0f;
    static constexpr float HALF_A_DEGREE = std::numbers::pi_v<float> / 360.0f;
    // A release within this many seconds of its touch's start is a tap.
    static constexpr float kTapTime = 0.3f;
    // Beyond this many pixels from its start a release counts as a drag for the tutorial.
    static constexpr float kTutorialDragPixels = 15.0f;

    // Set in the sniper's scene template. Transforms are held by their objects, so a removed
    // part reads as gone.
    Engine::Handle<Engine::GameObject> yawTransform;
    float aimLimitHoriz = 27.0f;
    float aimLimitUp = 9.0f;
    float aimLimitDown = 9.0f;
    float aimSpeed = 1.0f;
    float initialZoomScale = 1.0f;
    float zoomSpeed = 10.0f;
    float aimDecayScale = 0.8f;
    bool disableInput = false;
    float autoZoomDetectionDiameter = 200.0f;
    float autoZoomReleaseDiameter = 200.0f;
    float autoZoomHeadDiameter = 32.0f;
    float autoZoomOutTimeout = 1.0f;
    float autoZoomInSpeed = 2.75f;
    float autoZoomOutSpeed = 2.75f;
    bool enableAutoZoom = true;

    // Aim, zoom and automatic fire run only while it is set.
    bool userInteractionEnabled = false;

    // Turned by the pitch: the sniper's own part until play, then the game camera.
    Engine::Handle<Engine::GameObject> pitchTransform;

    void HandleTouch(TouchState& state, int index) override;

    // Zoom fraction, 0 fully in and 1 fully out.
    void SetZoom(float zoom);
    float GetDoubleTapTime() const;
    void ResetDoubleTap();
    // Forgets both fingers and the collector's record.
    void CancelTouches();
    void ToggleUserControl(bool toggle) { userInteractionEnabled = toggle; }
    // Both aim half-angles back to the centre.
    void ResetCamera();

    bool shouldAllowAutoZoom() const;
    float zoom() const { return _zoomMin + (_zoomMax - _zoomCurrent); }
    float ZoomCurrent() const { return _zoomCurrent + _zoomRecoil; }

    // A stick position (each axis -1..1) after the dead zone: small moves vanish and a
    // direction near an axis is drawn towards it.
    static glm::vec2 DeadZone(glm::vec2 stick);
    // The sway a reload adds to the aim (half-angle radians): `elapsed` and `remaining` seconds
    // of the reload, the rifle's drift, and the zoom as a share of the widest view.
    static glm::vec2 ReloadNoise(float elapsed, float remaining, float drift, float zoomShare);
    static ControlScheme scheme() { return Constants::GameGlobals::controlScheme; }

    float rotateX() const { return _rotateX; }
    float rotateY() const { return _rotateY; }
    int aimFinger() const { return _aimFinger; }
    int zoomFinger() const { return _zoomFinger; }
    float zoomScale() const { return _zoomScale; }
    float zoomTarget() const { return _zoomTarget; }

protected:
    SniperControls() = default;
    ~SniperControls() = default;

    // A tap to turn into a shot.
    virtual void OnTap() = 0;
    // Whether there is a camera to aim through.
    virtual bool HasViewCamera() const = 0;
    // The pitch part's world rotation after the aim moved.
    virtual void OnAimApplied(glm::quat worldRotation) { (void)worldRotation; }

    // The tap timers grow by the frame time.
    void AdvanceTapTimers(float dt);
    void UpdateAim(float dt);
    void ApplyRotation(float proposedX, float proposedY, float dt);
    // The aim half-angles clamped to the limits.
    float ClampYaw(float x) const;
    float ClampPitch(float y) const;
    // The touch-driven zoom steps: a pinch and a double tap, each in the schemes that have it.
    void PinchZoom();
    void DoubleTapZoom();
    // Moves the field of view towards the target by the share min(rate x dt, 1).
    void ApproachZoom(float rate, float dt);

    TouchState _touchState;

    int _aimFinger = -1;
    float _aimStartX = 0, _aimStartY = 0, _aimCurX = 0, _aimCurY = 0;
    glm::vec2 _aimImpulse{0.0f};
    float _aimFingerTapTime = std::numeric_limits<float>::max();
    bool _aimDoubleTapped = false;
    glm::vec2 _startTouchPosition{0.0f};

    int _zoomFinger = -1;
    float _zoomStartX = 0, _zoomStartY = 0, _zoomCurX = 0, _zoomCurY = 0;
    float _zoomFingerTapTime = std::numeric_limits<float>::max();
    float _initialZoom = 0;
    float _initialZoomDist = 0;

    bool _dispatchingSingleTap = false;

    float _zoomScale = 1.0f;
    float _zoomMin = 0, _zoomMax = 0, _zoomTarget = 0, _zoomCurrent = 0;
    float _zoomRecoil = 0;
    float _lastZoomWhereClipPlayed = 0;

    float _rotateX = 0, _rotateY = 0;
    // Added to the aim after the limits while a reload sways the view.
    glm::vec2 _reloadNoise{0.0f};

    bool _trackingTutorialDrag = false;

private:
    void EndTouch(int finger, glm::vec2 pixels, bool released);
    void ClearZoomFinger();
};
