#pragma once
// The trap gadgets placed on the ground: SniperTrap is the explosive mine (it arms, and when a
// zombie walks into its trigger volume it blinks, waits its trigger delay and explodes by
// spawning its area effect, setting off the other mines within the blast); TentacleTrap is a
// mine whose tentacle also knocks away every zombie that comes within its radius while it is in
// place, and sinks away before it is removed. The number of mines is limited: the oldest
// unfired one goes when a new one would pass the limit.

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/Thief.h"
#include "gadgets/GadgetRangeMark.h"
#include "game/Effector.h"
#include "game/GameStateManager.h"
#include "game/InstantiationData.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

class AreaTrigger;
class SpotEffectOnCue;
class TrapGadgetData;
namespace Particles
{
class ParticleSystem;
}
namespace Audio
{
class Clip;
}
namespace Constants
{
class AreaEffectDef;
}

class SniperTrap : public GameAgent,
                   public SniperTrapListener,
                   public GameStateManager::IPlayUpdateable,
                   public ISpawnable
{
public:
    static constexpr int kFoleyPriority = 128;

    // Every placed trap, oldest first.
    static const std::vector<SniperTrap*>& sniperTraps() { return _sniperTraps; }

    // ---- scene parts ----
    Engine::Handle<AreaTrigger> areaTrigger;
    Engine::Handle<Engine::GameObject> radiusFX;
    Engine::Handle<Engine::GameObject> flashyLight;
    // Marks of the blast's reach (ring and disc) and of the trigger's circle on the ground;
    // each optional.
    Engine::Handle<GadgetRangeMark> rangeRadiusRing;
    Engine::Handle<GadgetRangeMark> rangeIndicator;
    Engine::Handle<GadgetRangeMark> triggerRangeIndicator;
    // The beep that sounds once the trap has gone off; found among its parts.
    Engine::Handle<SpotEffectOnCue> beepCue;
    const Audio::Clip* armSFX = nullptr;
    const Audio::Clip* triggerSFX = nullptr;

    SniperTrap() = default;
    SniperTrap(const SniperTrap& other);

    void Configure(const InstantiationData& data) override;
    void OnAreaTriggerEnter(Effector& other) override;
    void OnAreaTriggerEnter(const EffectorSet& others) override;
    void PlayUpdate(float deltaTime) override;

    void Trigger();
    void Explode();
    virtual void DestroySelf();
    float GetRadius() const;
    void ActivateRadiusVisualisation();

    bool triggered() const { return _triggered; }
    bool exploded() const { return _exploded; }
    float lifeTime() const { return _lifeTime; }
    void SetLifeTime(float t) { _lifeTime = t; }
    std::int16_t netID() const { return _netID; }

    // Scene properties: "radiusFX", "flashyLight", "rangeRadiusRing", "rangeIndicator",
    // "triggerRangeIndicator" (child paths), "armSFX", "triggerSFX" (clip names).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Removes the trap from the list and returns it to the pool.
    void Remove();
    void PlayFoley(const Audio::Clip* clip) const;
    bool SetPath(std::string_view key, std::string_view value);
    const std::string* PathOf(std::string_view key) const;

    std::shared_ptr<const Constants::AreaEffectDef> _areaEffectDef;

private:
    void SetTriggerOn(bool on);
    // The ground disc of the trigger's circle, hidden where no ground lies below.
    void PlaceRadiusDisc();

    static inline std::vector<SniperTrap*> _sniperTraps;

    float _lifeTime = 0;
    bool _triggered = false;
    bool _exploded = false;
    float _explosionDelay = 0;
    float _accumulatedDelay = 0;
    std::int16_t _netID = 0;
    bool _registered = false;

protected:
    std::vector<std::pair<std::string, std::string>> paths_;
};

// The goo around the tentacle: it lasts as long as the trap stands and sinks.
class TentacleTrapGooVFX final : public Engine::Component
{
public:
    Engine::Handle<Particles::ParticleSystem> innerGoo;
    Engine::Handle<Particles::ParticleSystem> outerGoo;

    TentacleTrapGooVFX() = default;
    TentacleTrapGooVFX(const TentacleTrapGooVFX& other)
        : Component(other), innerPath_(other.innerPath_), outerPath_(other.outerPath_)
    {
    }

    // The radius is not used: the goo's size is the template's.
    void ShowGoo(float radius, float duration);
    void StopGoo();
    float duration() const { return _duration; }

    // "innerGoo", "outerGoo": child paths.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::string innerPath_, outerPath_;
    float _duration = 0;
};

class TentacleTrap final : public SniperTrap
{
public:
    static constexpr float HIT_FORCE = 40.0f;
    static constexpr float HIDE_TIME = 1.0f;

    Engine::Handle<Engine::GameObject> tentaclePivot;
    Engine::Handle<TentacleTrapGooVFX> gooVFX;
    const Audio::Clip* hitSFX = nullptr;

    TentacleTrap() = default;
    TentacleTrap(const TentacleTrap& other) = default;

    void Configure(const InstantiationData& data) override;
    void PlayUpdate(float deltaTime) override;
    void DestroySelf() override;
    bool ShouldHitThief(const Thief& thief) const;
    void HitThief(Thief& thief);
    void DoDestroy();
    bool destroying() const { return _destroying; }

    // Also "tentaclePivot" (a child path) and "hitSFX" (a clip name).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    static Engine::Routine DestroyAfterHide(Engine::Handle<TentacleTrap> self);

    float _explosionModifier = 1.0f;
    bool _destroying = false;
};
