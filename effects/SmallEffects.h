#pragma once
// Small components that effect objects, level scenes and interface screens carry: timed
// self-destruction, emission helpers, camera-facing billboards, a flip-book image, a noise
// wobble for interface elements, simple movers and rotators, a spline walker paced by the
// animation's root motion, two flashing lights and two marker components.

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/anim/Animator.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SplineWalker.h"
#include "platform/ui/Graphic.h"

namespace Particles
{
class ParticleSystem;
}
namespace Render
{
class Light;
}
namespace UI
{
class Image;
class RectTransform;
class Sprite;
}  // namespace UI

// Destroys its object `delay` seconds after it starts.
class AutoDestroy final : public Engine::Component
{
public:
    float delay = 0;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;

private:
    static Engine::Routine DestroyAfter(Engine::Handle<AutoDestroy> self, float seconds);
};

class ParticleSelfDestruct final : public Engine::Component
{
public:
    void SelfDestruct();
};

class ParticleSystemAux
{
public:
    ParticleSystemAux() = delete;
    static void EnableEmission(Particles::ParticleSystem& ps, bool enabled);
    static float GetEmissionRate(const Particles::ParticleSystem& ps);
    static void SetEmissionRate(Particles::ParticleSystem& ps, float emissionRate);
};

// While enabled its object is among those turned to face a point together.
class Billboard final : public Engine::Component
{
public:
    static std::vector<Engine::Transform*>& transforms();
    static void BatchUpdateTransforms(glm::vec3 lookAtPos);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Shows its pictures in turn on an interface image, holding the first one longer; without
// `loop` only the first is ever shown.
class ImageAnimation final : public Engine::Component
{
public:
    Engine::Handle<UI::Image> target;
    std::vector<UI::Sprite*> sprites;
    int phase = 0;
    float spriteTime = 0.1f;
    float delay = 0;
    bool loop = false;
    int idx = 0;

    // "sprites" (';'-separated sprite names), "phase", "spriteTime", "delay", "loop".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;

private:
    static Engine::Routine Animate(Engine::Handle<ImageAnimation> self);
    void Show() const;
};

// Wobbles an interface element about where it started and flickers its image between two
// colours, both by smooth noise of the time since it started.
class Organic final : public Engine::Component
{
public:
    float phase = 0;
    bool doPosition = false;
    glm::vec2 movement{0.0f};  // the full swing on each axis
    glm::vec2 speed{0.0f};
    bool doColor = false;
    UI::Color startColor{1.0f};
    UI::Color endColor{1.0f};
    float colorSpeed = 0;

    void AssignPhase() {}
    glm::vec2 start() const { return start_; }

    // "phase", "doPosition", "movement" (x,y), "speed" (x,y), "doColor", "startColor",
    // "endColor" (r,g,b,a), "colorSpeed".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    Engine::Handle<UI::RectTransform> rect_;
    Engine::Handle<UI::Image> image_;
    glm::vec2 start_{0.0f};
    float startTime_ = 0;
};

// Heads off in a random direction at 0.1 units a frame.
class RandomMovement final : public Engine::Component
{
protected:
    void Start() override;
    void Update() override;
};

class Rotator final : public Engine::Component
{
public:
    glm::vec3 speed{0.0f};  // degrees a second about x, y, z
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void LateUpdate() override;
};

// Walks its spline as fast as the object's animation walks: each root-motion step sets the
// walker's speed, and the walker moves the object instead of the animation.
class LocoSpline final : public Engine::SplineWalker, public Anim::AnimatorMoveReceiver
{
public:
    Engine::Handle<Anim::Animator> animator;

    void OnAnimatorMove(Anim::Animator& moved) override;

protected:
    void Start() override;
};

// A flash that fades by a thirtieth each frame.
class light final : public Engine::Component
{
public:
    float max_intensity = 1;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    float intensity() const;

protected:
    void Start() override;
    void Update() override;

private:
    Engine::Handle<Render::Light> light_;
};

// A light that glows up towards its maximum, flashes after a delay and then fades.
class light_delayed final : public Engine::Component
{
public:
    float delay = 0;
    float max_intensity = 1;
    float reduction = 1;
    bool state = false;

    void Light_start();
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    float intensity() const;

protected:
    void Start() override;
    void Update() override;

private:
    static Engine::Routine StartAfter(Engine::Handle<light_delayed> self, float seconds);
    Engine::Handle<Render::Light> light_;
};

// Marks objects in scenes; no behaviour.
class TintBooster final : public Engine::Component
{
};
class BoostedLightprobe final : public Engine::Component
{
};

namespace Effects
{
// Registers the small effect components, the bursts and the simple beam by name for scenes
// and templates.
void RegisterSmallEffectTypes();
}  // namespace Effects
