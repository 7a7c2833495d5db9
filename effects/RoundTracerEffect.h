#pragma once
// The tracer line of a round: a two-point line from where it was fired to where the effect
// stands, its colours tweened from the start pair to the end pair over its duration and then
// faded out, with the effect's particles restarted for every round. A machine-gun tracer draws
// no line. Spawned by the zombies' electric ricochet and as a shot's trace.

#include <glm/glm.hpp>

#include <optional>

#include "game/Shooter.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/tween/Tweens.h"

namespace Render
{
class LineRenderer;
}
namespace Particles
{
class ParticleSystem;
}

class RoundTracerEffect final : public Engine::Component, public ShotTraceTarget
{
public:
    // Taken from the effect's own object when left unset.
    Engine::Handle<Particles::ParticleSystem> particleSystem;
    Engine::Handle<Render::LineRenderer> beamCore;
    glm::vec4 lineStartA{1.0f}, lineStartB{1.0f}, lineEndA{1.0f}, lineEndB{1.0f};
    // The ease of the first colour tween; linear without one.
    std::optional<Tween::Curve> animCurve;
    float lineDuration = 0.2f;
    // The fade's length as a fraction of the duration.
    float fadeTime = 0.5f;
    bool isMachineGun = false;
    bool autoDestroy = false;
    float destroyDelay = 0;

    // From the round's origin to the effect; `originAdjust` starts the line 2 units beyond
    // the effect, away from the origin.
    void Configure(glm::vec3 originPoint, bool originAdjust);
    void Configure(glm::vec3 originPoint, float duration, bool originAdjust);
    // A shot's trace: the shot's end as the origin, without adjustment.
    void Configure(glm::vec3 end) override { Configure(end, lineDuration, false); }
    void ShowBeam(bool originAdjust);
    void BeamComplete();

    bool tweening() const { return static_cast<bool>(_seq); }

    // Scene properties: duration=<s>, fade=<fraction>, machineGun=<bool>, autoDestroy=<bool>,
    // destroyDelay=<s>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    static Engine::Routine DestroyAfter(Engine::Handle<RoundTracerEffect> self, float delay);
    void SetLineColors(glm::vec4 start, glm::vec4 end);

    glm::vec3 _originPoint{0.0f};
    float _duration = 0;
    Tween::Handle _seq;
};

namespace Effects
{
// Registers the tracer component by name for effect templates.
void RegisterTracerTypes();
}  // namespace Effects
