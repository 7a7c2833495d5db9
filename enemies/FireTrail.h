#pragma once
// The fire a burning zombie leaves behind: DropFire, on the zombie while it burns, drops a
// fire patch every DISTANCE_PER_FLAME units it walks; each patch (FireTrail) burns for a while
// and sets alight, once each, the other zombies that step into it. Both advance only during
// play.

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "game/GameStateManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/physics/Physics.h"

namespace Constants
{
class AreaEffectDef;
}
namespace Particles
{
class ParticleSystem;
}
class Thief;
class FireTrail;

class DropFire final : public Engine::Component, public GameStateManager::IPlayUpdateable
{
public:
    static constexpr float DISTANCE_PER_FLAME = 1.5f;

    void SetDef(std::shared_ptr<const Constants::AreaEffectDef> def) { _def = std::move(def); }
    // A patch from the level's fire-drop template at the zombie, which does not set its own
    // dropper alight; null without a template.
    FireTrail* DropPrefab();
    void PlayUpdate(float deltaTime) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    glm::vec3 _lastFlamePos{0.0f};
    int _thiefID = 0;
    std::shared_ptr<const Constants::AreaEffectDef> _def;
    bool registered_ = false;
};

class FireTrail final : public Engine::Component,
                        public GameStateManager::IPlayUpdateable,
                        public Physics::ContactReceiver
{
public:
    // Seconds a patch burns from when it is enabled.
    static constexpr float kBurnTime = 12.0f;

    Engine::Handle<Particles::ParticleSystem> particles;

    void Configure(float duration);
    void MarkBurned(int thiefID);
    void SetDef(std::shared_ptr<const Constants::AreaEffectDef> def) { _def = std::move(def); }
    float burnTimer() const { return _burnTimer; }
    void PlayUpdate(float deltaTime) override;
    void OnTriggerEnter(Physics::Collider& other) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    float _burnTimer = 0;
    std::vector<int> _burnedThieves;
    std::shared_ptr<const Constants::AreaEffectDef> _def;
};
