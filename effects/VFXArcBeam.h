#pragma once
// A curved beam from a muzzle to a target: a train of light beams sent one after another along
// an arc that rises from the muzzle and falls onto the target, a leader ahead of them, a line
// drawn along the smoothed arc that fades in and out, and bursts at the origin, the muzzle and
// the target. One-shot: configured, fired, and gone two seconds after its duration.

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tween.h"
#include "platform/tween/Tweens.h"

class FoleyAsset;
namespace FE
{
class BeamCore;
}
namespace Particles
{
class ParticleSystem;
}
namespace Render
{
class LineRenderer;
}
namespace Tween
{
class PathTween;
}

class VFXArcBeam final : public Engine::Component
{
public:
    static constexpr int kSfxPriority = 128;

    // The node beams; the first child is the template copied for more.
    Engine::Handle<Engine::GameObject> pool;
    // Carries the arc's start and heading while it is built.
    Engine::Handle<Engine::GameObject> pathRef;
    Engine::Handle<Particles::ParticleSystem> vfxTarget, vfxOrigin, vfxMuzzle;
    std::vector<Engine::Handle<Particles::ParticleSystem>> vfxTargetSubs, vfxOriginSubs;
    Engine::Handle<FE::BeamCore> vfxLeader;
    Engine::Handle<Render::LineRenderer> vfxBeam;
    std::shared_ptr<const FoleyAsset> sfxLoop;
    Tween::Ease vfxMoverEase = Tween::Ease::Linear;

    float _nodeDuration = 2.0f;
    float _nodeGap = 0.3f;
    float beamTargetHeight = 1.0f;
    float _nodeLifetime = 3.0f;
    // The apex's distance from the muzzle, as a fraction of the muzzle-to-target distance.
    float arcApex = 0.5f;
    // Degrees about the side axis; negative tilts the arc's start upward.
    float arcAngle = -18.0f;
    float _arcMidBackDist = 0.541f;
    float _arcTargetOffsetFixed = 0.21f;

    // The point `d` back from `c` against the direction of `p`.
    static glm::vec3 GetProjectedPoint(glm::vec3 c, glm::vec3 p, float d);
    // How many node beams a beam of `duration` seconds sends.
    int NodesNeeded(float duration) const;

    void Configure(Engine::Transform* target, Engine::Transform* muzzle, Engine::Transform* origin,
                   float duration);
    void BuildNodes();
    void FireBeam();
    void BeamComplete();

    // The arc's five control points and the sampled points the line is drawn through.
    const std::vector<glm::vec3>& nodes() const { return _nodes; }
    const std::vector<glm::vec3>& nodesSmooth() const { return _nodesSmooth; }
    bool isFiring() const { return _isFiring; }
    int audioCookie() const { return _audioCookie; }
    // The line's "_Alpha" shader value (0 without a line).
    float alpha() const;

protected:
    void Awake() override;
    void OnDisable() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void StartBursts();
    Tween::PathTween& MoveAlongArc(FE::BeamCore& beam, float time) const;
    Tween::Handle MakeSequence();
    void SetAlpha(float value);
    void StopSfx();

    Engine::Handle<Engine::GameObject> _target, _muzzle, _origin;
    float _duration = 0;
    std::vector<glm::vec3> _nodes;
    std::vector<glm::vec3> _nodesSmooth;
    Tween::Handle _animSeq;
    bool _isFiring = false;
    int _audioCookie = -1;
};
