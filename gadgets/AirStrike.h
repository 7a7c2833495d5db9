#pragma once
// The air strike: one per level, a row of bomb points laid along the lane. A trigger sends a
// sweep front along the lane's depth, from far to near, over a fixed time; every bomb point
// the front passes blasts, and every zombie and destructible present at the trigger takes one
// explosion when the front passes the depth where it stood then.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/TweenDef.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/render/Material.h"
#include "platform/tween/Tweens.h"

class AirStrikeGadgetData;
class Effector;
class FoleyAsset;

namespace Particles
{
class ParticleSystem;
}
namespace Render
{
class Projector;
}

// A bomb point's blast: particles and a flash decal thrown onto the ground.
class AirstrikeGroundVFX final : public Engine::Component
{
public:
    Engine::Handle<Particles::ParticleSystem> core;
    Engine::Handle<Render::Projector> groundFlash;
    glm::vec4 groundFlashColorOff{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec4 groundFlashColorOn{1.0f, 0.8f, 0.4f, 1.0f};
    TweenDef fadeTween;
    // The decal's own material, made at the first blast so points do not share a colour.
    Render::MaterialPtr localMat;

    AirstrikeGroundVFX() = default;
    AirstrikeGroundVFX(const AirstrikeGroundVFX& other);

    void Play();
    void UpdateFlash(float v);
    void EffectComplete();

    // "core", "groundFlash" (child paths), "colorOff", "colorOn" (r,g,b,a), "fadeDelay",
    // "fadeDuration".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string corePath_, flashPath_;
    Tween::Handle _sequence;
};

class AirStrikeBomb final : public Engine::Component
{
public:
    enum class BombOrder : std::uint8_t
    {
        First = 0,
        Last = 1,
        Other = 2,
    };

    Engine::Handle<AirstrikeGroundVFX> vfx;
    std::shared_ptr<const FoleyAsset> sfx;
    BombOrder bombOrder = BombOrder::Other;

    float Order() const { return order_; }
    void SetOrder(float order) { order_ = order; }

    // Plays the ground effect and the sound.
    void Trigger();

    // "bombOrder" (First, Last, Other), "sfx" (clip names).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    float order_ = 0;
};

namespace WnX
{
class AirStrike final : public Engine::Component
{
public:
    struct PositionedTarget
    {
        float distance = 0;  // world z at the trigger
        Engine::Handle<Effector> effector;
    };

    std::vector<Engine::Handle<AirStrikeBomb>> bombs;
    float minBombOrder = 0;
    float maxBombOrder = 0;
    float strikeStart = 0;
    float strikeEnd = 0;
    bool isFTUE = false;
    std::shared_ptr<const AirStrikeGadgetData> gadgetData;

    static AirStrike* instance() { return instance_.get(); }

    void Trigger(std::int32_t damage, std::shared_ptr<const AirStrikeGadgetData> gadget);
    static void PlayUpdate(float deltaTime);
    // A sweep under way goes on once play has been left.
    static void PlayEnd();
    void DoPlayUpdate(float deltaTime);

    bool running() const { return _timer > 0; }
    float timer() const { return _timer; }
    float initialDelayTimer() const { return _initialDelayTimer; }
    std::int32_t damage() const { return _damage; }
    const std::vector<PositionedTarget>& sortedThieves() const { return _sortedThieves; }
    const std::vector<PositionedTarget>& sortedDestructibles() const
    {
        return _sortedDestructibles;
    }

    // "bombs": the parent object whose children carry the bomb points.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OrderBombs();
    void StrikeTargets(const std::vector<PositionedTarget>& targets, float from, float to);
    static Engine::Routine FinishUpdate(Engine::Handle<AirStrike> self);
    static Engine::Routine StartFTUELaunchSequence(Engine::Handle<AirStrike> self);

    static inline Engine::Handle<AirStrike> instance_;
    std::string bombsPath_;
    std::vector<PositionedTarget> _sortedThieves;
    std::vector<PositionedTarget> _sortedDestructibles;
    float _timer = 0;
    float _initialDelayTimer = 0;
    float _airstrikeDuration = 2;
    std::int32_t _damage = 0;
};
}  // namespace WnX
