#pragma once
// Particle systems: emission over time and in bursts, particles that live out their lifetime
// on the frame clock, and what happens when a system has finished (effects destroy their
// object). Headless nothing is drawn; counts, times and settings are real and readable.

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"

namespace Render
{
class Renderer;
}

namespace Particles
{
enum class StopAction : std::uint8_t
{
    None,
    Disable,   // the object is deactivated
    Destroy,   // the object is destroyed
    Callback,  // components of the object are told
};

enum class StopBehavior : std::uint8_t
{
    StopEmitting,          // live particles finish their lives
    StopEmittingAndClear,  // live particles go at once
};

// A component told when a system on its object with the Callback stop action has finished.
class ParticleSystemStoppedReceiver
{
public:
    virtual ~ParticleSystemStoppedReceiver() = default;
    virtual void OnParticleSystemStopped() = 0;
};

struct Burst
{
    float time = 0;  // seconds into each cycle
    int count = 0;
};

class ParticleSystem final : public Engine::Component
{
public:
    static constexpr int kMaxParticlesLimit = 100000;

    // Main settings.
    float duration = 5;  // seconds of one emission cycle
    bool loop = true;
    float startDelay = 0;
    float startLifetime = 5;
    float startSize = 1;
    float startSpeed = 5;
    glm::vec4 startColor{1.0f};
    float simulationSpeed = 1;
    bool playOnAwake = true;
    StopAction stopAction = StopAction::None;

    // Emission.
    bool emissionEnabled = true;
    float rateOverTime = 10;  // particles a second
    std::vector<Burst> bursts;

    // Shape: a sphere of this radius, or the surface of a skinned mesh set from code.
    float shapeRadius = 1;
    Render::Renderer* shapeSkinnedMesh = nullptr;

    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem& other);
    ~ParticleSystem() override;

    int maxParticles() const { return maxParticles_; }
    // Clamped to 0..kMaxParticlesLimit.
    void SetMaxParticles(int count);

    // Starts (or resumes) emitting from the start of a cycle, after the start delay.
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, StopBehavior behavior = StopBehavior::StopEmitting);
    // Removes the live particles; emission goes on.
    void Clear(bool withChildren = true);
    // Emits `count` particles at once (up to the maximum).
    void Emit(int count);
    // Advances by `seconds` at once.
    void Simulate(float seconds);

    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool isStopped() const { return !playing_ && particles_.empty(); }
    bool IsAlive() const { return emitting_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // Seconds into the current cycle.
    float time() const { return time_; }

    // Scene properties: duration, loop, delay, lifetime, size, speed, rate, maxParticles,
    // playOnAwake, radius, stopAction=none|disable|destroy|callback.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct ParticleAccess;
    struct Particle
    {
        float age;
        float lifetime;
    };
    template <class F>
    void ForSelfAndChildren(bool withChildren, F f);
    void Step(float dt);
    void EmitBurstsBetween(float from, float to);
    void Finish();

    std::vector<Particle> particles_;
    int maxParticles_ = 1000;
    float time_ = 0;
    float delayLeft_ = 0;
    float emitCarry_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
    int slot_ = -1;
};

// Makes "ParticleSystem" a component type scene files can name.
void RegisterComponentTypes();

}  // namespace Particles
