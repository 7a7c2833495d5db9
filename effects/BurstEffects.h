#pragma once
// Bursts and simple beams that effect objects carry: the teleport burst, the electromagnetic
// shock ring, and a particle beam aimed at its end. Nothing in the game starts them yet; they
// are for effect objects set up in scenes.

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Particles
{
class ParticleSystem;
}

class TeleporterVFX final : public Engine::Component
{
public:
    static constexpr float kDefaultDuration = 4.0f;

    Engine::Handle<Particles::ParticleSystem> main, shimmer, rings, rings_base, spikes;
    // The burst at the start of a teleport rather than at its end.
    bool isStart = false;

    TeleporterVFX() = default;
    TeleporterVFX(const TeleporterVFX& other) = default;

    void Show() { Show(kDefaultDuration); }
    void Show(float duration);

    // "main", "shimmer", "rings", "rings_base", "spikes" (child paths), "isStart".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string paths_[5];
};

class EMPEffect final : public Engine::Component
{
public:
    Engine::Handle<Particles::ParticleSystem> shockring;

    void ShowEffect(float empRadius, float empTime);

protected:
    void Awake() override;
};

// A particle beam turned towards its end while it emits.
class BeamBaseVFX : public Engine::Component
{
public:
    Engine::Handle<Particles::ParticleSystem> coreParticleSystem;

    void Beam(Engine::Transform* beamEnd);
    virtual void StartBeam() = 0;

protected:
    void Awake() override;
    Engine::Handle<Engine::GameObject> _target;
};

class BeamSimpleVFX final : public BeamBaseVFX
{
public:
    void StartBeam() override;

protected:
    void Update() override;
};

// Marks a beam's origin for scene set-up.
class BeamOriginLocator final : public Engine::Component
{
};
