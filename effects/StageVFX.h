#pragma once
// The pooled blast of an area effect or any scaled explosion: spawned where the blast happens,
// it takes its radius from the area effect (or the spawned scale), plays for its life time,
// may shake the camera, and returns to its pool.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/InstantiationData.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class FoleyAsset;

namespace Particles
{
class ParticleSystem;
}

// How one particle system of a blast follows the blast's radius.
struct StagePSAffector
{
    Engine::Handle<Particles::ParticleSystem> particleSystem;
    bool affectRadius = false;
    float radiusMultiplier = 1;
    bool affectCount = false;
    std::int32_t countBase = 20;
    float countMultiplier = 1;
    bool affectSize = false;
    float sizeBase = 0;
    float sizeMultiplier = 1;
    // Where the system sits below the blast, as the scene names it.
    std::string path;
};

class StageVFX final : public Engine::Component, public ISpawnable
{
public:
    Engine::Handle<Particles::ParticleSystem> core;
    std::vector<StagePSAffector> affectors;
    std::shared_ptr<const FoleyAsset> foley;
    float lifetime = 3.0f;
    bool cameraShake = false;
    float shakeTime = 0.8f;
    float shakeIntensity = 10.0f;

    StageVFX() = default;
    StageVFX(const StageVFX& other) = default;

    void Configure(const InstantiationData& data) override;
    void ApplyAffectors();
    void PlayVFX();
    void Shake();
    void EffectDeath();
    // Replays the blast at `radius`; nothing in the game calls it.
    void TestPlay(float radius);

    float radius() const { return _radius; }
    bool isPlaying() const { return _isPlaying; }
    bool shaking() const { return _shaking; }

    // "core" (child path), "foley" (clip names), "lifetime", "cameraShake", "shakeTime",
    // "shakeIntensity", and one "affector" per adjusted system:
    // <path>[:radius=<multiplier>][:count=<base>,<multiplier>][:size=<base>,<multiplier>].
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void LateUpdate() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void CleanParticleSystems();

    float _radius = 1.0f;
    float _shakeTime = 0;
    bool _shaking = false;
    float _timeToDeath = 0;
    bool _isPlaying = false;
    std::vector<Particles::ParticleSystem*> _psChildren;
    bool _collected = false;
    std::string corePath_;
};
