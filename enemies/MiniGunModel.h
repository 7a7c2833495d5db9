#pragma once
// The minigun on the van's turret mount, manned by the sniper in the van-turret mode: it keeps
// the sniper at its camera mount, looks at the level's intro marker until play begins, then
// follows the sniper's aim and narrows the view, spins its barrels while firing, flashes and
// smokes at the muzzle, turns to the outro marker when a wave is won and plays its own wreck
// sequence when one is lost.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/ScenePoint.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

class MiniGunModel final : public Engine::Component
{
public:
    static constexpr float OUTRO_PAN_TIME = 1.0f;
    static constexpr float OUTRO_ROTATE_TIME = 1.5f;
    static constexpr float LOSE_FOV = 60.0f;

    // Parts below this object.
    ScenePoint gunBase;
    ScenePoint wreckedBase;
    ScenePoint barrelRotate;
    ScenePoint cameraPos;
    ScenePoint tracePos;
    ScenePoint explosionPos;
    // Effect templates (objects of the rig, kept inactive) and how long a copy lives.
    Engine::Handle<Engine::GameObject> flarePrefab;
    float flareLength = 0.05f;
    Engine::Handle<Engine::GameObject> smokePrefab;
    float smokeLength = 1.0f;
    Engine::Handle<Engine::GameObject> explosionPrefab;
    float explosionLength = 3.0f;
    // The field of view while the sniper mans the gun.
    float targetFOV = 40.0f;
    // Degrees per frame at full speed, and the frames to reach it and to stop.
    float barrelSpeed = 1.0f;
    float barrelSpinUpFrames = 0.1f;
    float barrelSpinDownFrames = 0.5f;

    // The game camera moves onto the gun's camera mount, facing along it.
    void IntroStart();
    // The won wave: the camera back on the mount, its view widened back over OUTRO_PAN_TIME,
    // the gun turning to the outro marker over OUTRO_ROTATE_TIME.
    void OutroStart();
    // The lost wave: the gun explodes and the camera pulls away from it while the game-over
    // epilogue shows and the picture fades out; ends when the camera's moves do (6 s).
    Engine::Routine ShowLoseSequence();
    // One shot's flash at the muzzle.
    void MuzzleFlare();
    void StartFiring();
    // Smoke at the muzzle; the barrels wind down.
    void StopFiring();

    bool isFiring() const { return _isFiring; }
    float currentBarrelSpeed() const { return _currentBarrelSpeed; }
    bool isOutro() const { return _isOutro; }
    bool isLoseSequence() const { return _isLoseSequence; }

    // Scene properties: parts and effect templates by their paths below this object
    // ("gunBase", "wreckedBase", "barrelRotate", "cameraPos", "tracePos", "explosionPos",
    // "flarePrefab", "smokePrefab", "explosionPrefab"), numbers by their field names.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    // After the frame's aim and fire, so the gun shows this frame's aim and the view it sets
    // is the one drawn.
    void LateUpdate() override;

private:
    void FollowAim(float deltaTime);
    void TurnBarrels();
    void SpawnAtMuzzle(const Engine::GameObject* templ, float length) const;

    bool _isFiring = false;
    float _currentBarrelSpeed = 0;
    float _initialFOV = 0;
    float _fovBlend = 0;
    bool _isOutro = false;
    bool _isLoseSequence = false;
    float _outroTimer = 0;
    std::vector<std::pair<std::string, std::string>> paths_;
};
