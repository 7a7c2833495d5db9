#pragma once
// A handle that restarts or stops the particle system on its own object: what a hit-effect
// package plays for each of its effects.

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Particles
{
class ParticleSystem;
}

class ParticleTrigger final : public Engine::Component
{
public:
    Engine::Handle<Particles::ParticleSystem> ps;

    // Stop, then play; nothing without a particle system.
    void Play();
    // The same with a new start colour.
    void Play(glm::vec4 col);
    // Stops and removes the live particles.
    void Stop();

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;
};
