#pragma once
// The look of the getaway van: turns its health fraction into a hit or heal flash, a shake and
// punch of the body, a body that sags towards its wrecked placement and darkens, damage pieces
// by health step and the two global shader values the HUD's van health bar is drawn from. It
// also brakes at arrival, runs the drive-in particles, swings the doors for the crew and shows
// the upgrade part sets bought with the van tools.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "effects/FoleyAsset.h"
#include "enemies/ScenePoint.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Tween.h"
#include "platform/tween/Tweens.h"

namespace GameFlow
{
class PacedEvents;
}
namespace Particles
{
class ParticleSystem;
}
namespace Physics
{
class Collider;
}
namespace Render
{
class Renderer;
}

class GetawayVanAnimation final : public Engine::Component
{
public:
    static constexpr std::string_view VAN_SHADER_TINT = "_TintColor";
    static constexpr std::string_view VAN_SHADER_EFFECT_ALPHA = "_EffectAlpha";
    static constexpr std::string_view VAN_SHADER_HIT_POSITION = "_HitPosition";
    static constexpr std::string_view VAN_SHADER_HIT_SCALE = "_HitScale";
    static constexpr std::string_view kHealthDamageGlobal = "_WNXQGS_VanHealthDamage";
    static constexpr std::string_view kHealthColorGlobal = "_WNXQGS_VanHealthColor";
    static constexpr int kUpgradeLevels = 4;
    // How far a hit ray looks for the body shell.
    static constexpr float kHitRayLength = 10;

    enum class DoorType : std::int32_t
    {
        Left = 0,
        Right = 1,
        None = 2,
    };

    struct VanShakeSettings
    {
        float xMin = 5, xMax = 5, yMin = 5, yMax = 5, zMin = 5, zMax = 5;
        int vibratoMin = 1, vibratoMax = 1;
        float randomMin = 5, randomMax = 5;
        bool fade = true;

        float shakeX() const;
        float shakeY() const;
        float shakeZ() const;
        int vibrato() const;
        float randomness() const;
        glm::vec3 shakeVectorXY() const { return {shakeX(), shakeY(), 0.0f}; }
    };
    struct VanPunchSettings
    {
        float xMin = 5, xMax = 5, yMin = 5, yMax = 5, zMin = 5, zMax = 5;
        int vibratoMin = 1, vibratoMax = 1;
        float elasticityMin = 0, elasticityMax = 0;

        float punchX() const;
        float punchY() const;
        float punchZ() const;
        int vibrato() const;
        float elasticity() const;
        glm::vec3 punchVectorXY() const { return {punchX(), punchY(), 0.0f}; }
    };

    using PartSet = std::vector<Engine::Handle<Engine::GameObject>>;

    Engine::Handle<Engine::GameObject> hitPrefab;
    Engine::Handle<Engine::GameObject> healPrefab;
    ScenePoint vanPivot;
    ScenePoint defaultHitLocator;
    Engine::Handle<Physics::Collider> vanHitShell;
    std::vector<Engine::Handle<Render::Renderer>> vanPartsRenderers;
    ScenePoint vanStart;
    ScenePoint vanEnd;
    ScenePoint leftDoor;
    ScenePoint rightDoor;
    float doorOpenPause = 0.5f;
    std::array<PartSet, kUpgradeLevels> vanHealthBoostParts;
    std::array<PartSet, kUpgradeLevels> vanDamageReflectParts;
    Engine::Handle<GameFlow::PacedEvents> pacedEvents;
    float durationMin = 1;
    float durationMax = 1;
    float flashDuration = 1;
    Tween::Curve flashCurve = Tween::Curve::Linear(0, 1, 1, 0);
    VanShakeSettings shakeSettings;
    VanPunchSettings punchSettings;
    Engine::Handle<Particles::ParticleSystem> wheelInSkidVFX;
    Engine::Handle<Particles::ParticleSystem> vanExaust;
    float brakeStrength = 3;
    float brakeDuration = 1;
    float brakeElasticity = 0.2f;
    float doorOpenTime = 0.5f;
    float doorCloseTime = 0.25f;
    glm::vec3 leftDoorOpen{0.0f, -80.0f, 0.0f};
    glm::vec3 rightDoorOpen{0.0f, 80.0f, 0.0f};
    std::shared_ptr<const FoleyAsset> doorOpenSound;
    std::shared_ptr<const FoleyAsset> doorCloseSound;
    glm::vec4 _currentColor{1.0f};
    glm::vec4 vanTint{1.0f};
    glm::vec4 vanTintEnd{0.35f, 0.3f, 0.3f, 1.0f};
    glm::vec4 flashHitColor{1.0f, 0.2f, 0.2f, 1.0f};
    glm::vec4 flashHealColor{0.3f, 1.0f, 0.3f, 1.0f};
    glm::vec4 offBar{0.0f, 1.0f, 0.0f, 1.0f};
    glm::vec4 onBar{1.0f, 0.0f, 0.0f, 1.0f};
    float hitScaleMin = 1;
    float hitScaleMax = 1;
    Tween::Curve hitScaleCurve = Tween::Curve::Linear(0, 0, 1, 1);
    Tween::Curve hitAlphaCurve = Tween::Curve::Linear(0, 1, 1, 0);
    Tween::Handle _animSeq;
    bool _isDamaging = true;
    float _lastPos = 1;

    // A change of health to fraction `amount` caused at `location` (the van's damage path).
    void TakeDamage(float amount, glm::vec3 location);
    // A change shown at the default hit locator, pointing up (the van's repair path).
    void TakeDamage(float amount);
    void ShowDamage(float amount, glm::vec3 location, glm::vec3 direction);
    void UpdateProgressBar(float amount);
    void StartRun(float driveInTime);
    void ShowArrivalAnimation(std::function<void()> callback);
    void ShowHealthBoostUpgrade(int level);
    void ShowDamageReflectUpdgrade(int level);
    void OpenDoor(DoorType door);
    void CloseDoor(DoorType door);
    void OpenAndCloseDoor(DoorType door);
    void PlayDoorOpen();
    void PlayDoorClose();
    void UpdateFlash(float pos);
    void UpdateHit(float pos);

    // Scene properties: object paths below this object (vanPivot, defaultHitLocator,
    // vanHitShell, vanStart, vanEnd, leftDoor, rightDoor, wheelInSkidVFX, vanExaust), lists
    // of paths separated by ';' (vanPartsRenderers, vanHealthBoost1Parts..4,
    // vanDamageReflect1Parts..4, damagePieces: the paced pieces, worst health last), template
    // names (hitPrefab, healPrefab), clip names (doorOpenSound, doorCloseSound), numbers,
    // colours "r,g,b,a" and angles "x,y,z" by their field names.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;

private:
    struct PendingPath
    {
        std::string key;
        std::string value;
    };
    void ResolvePaths();
    void ShowPartSet(std::array<PartSet, kUpgradeLevels>& sets, int level);
    void ForActiveRenderers(const std::function<void(Render::Renderer&)>& apply);
    Tween::Tween* DoorTurn(DoorType door, bool open);
    void PlayDoorSound(const FoleyAsset* sound);

    std::vector<PendingPath> paths_;
    std::vector<std::string> damagePieces_;
    Tween::Handle runSeq_;
};
