#pragma once
// The pooled blast of an area effect or any scaled explosion: spawned where the blast happens,
// it takes its radius from the area effect (or the spawned scale), plays for its life time,
// may shake the camera, and returns to its pool.

#include <string>
#include <vector>

#include "game/InstantiationData.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Particles
{
class ParticleSystem;
}

class StageVFX final : public Engine::Component, public ISpawnable
{
public:
    float lifetime = 3.0f;
    bool cameraShake = false;
    float shakeTime = 0.8f;
    float shakeIntensity = 10.0f;

    StageVFX() = default;
    StageVFX(const StageVFX& other) = default;

    void Configure(const InstantiationData& data) override;
    void PlayVFX();
    void Shake();
    void EffectDeath();

    float radius() const { return _radius; }
    bool isPlaying() const { return _isPlaying; }
    bool shaking() const { return _shaking; }

    // "lifetime", "cameraShake", "shakeTime", "shakeIntensity".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void LateUpdate() override;

private:
    void CleanParticleSystems();

    float _radius = 1.0f;
    float _shakeTime = 0;
    bool _shaking = false;
    float _timeToDeath = 0;
    bool _isPlaying = false;
    std::vector<Particles::ParticleSystem*> _psChildren;
    bool _collected = false;
};
