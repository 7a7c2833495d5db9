#pragma once
// Level scenery that reacts to passing zombies: an area whose agent plays staged effects
// (an animation trigger, particles, sounds) when a zombie walks in, at most once per cooldown,
// and a volume that sends zombies running at the van while the developer switch for it is on.

#include <string>
#include <string_view>
#include <vector>

#include "game/Effector.h"
#include "game/GameStateManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/physics/Physics.h"

namespace Anim
{
class Animator;
}
namespace Particles
{
class ParticleSystem;
}
class SpotEffectOnCue;

namespace WnX
{
class BaseTriggeredEffect : public Engine::Component
{
public:
    virtual void PlayEffect() {}
};

class AnimationTriggeredEffect final : public BaseTriggeredEffect
{
public:
    Engine::Handle<Anim::Animator> animator;
    std::string triggerName;

    void PlayEffect() override;
    // Scene properties: triggerName, animator=<object below this one> (this object's own by
    // default).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string animatorPath_;
};

// Plays the particle systems of its object and the objects below it.
class ParticleTriggeredEffect final : public BaseTriggeredEffect
{
public:
    std::vector<Engine::Handle<Particles::ParticleSystem>> particles;

    void PlayEffect() override;

protected:
    void Awake() override;
};

// Cues, with no cue name, the spot sounds of its object and the objects below it.
class SoundTriggeredEffect final : public BaseTriggeredEffect
{
public:
    std::vector<Engine::Handle<SpotEffectOnCue>> sounds;

    void PlayEffect() override;

protected:
    void Awake() override;
};

// The agent of an area trigger on its object (or below it): listens to it and plays its
// effects for a zombie, then waits out the cooldown that any entering actor starts.
class EffectTriggeringAgent final : public GameAgent, public GameStateManager::IPlayUpdateable
{
public:
    std::vector<Engine::Handle<BaseTriggeredEffect>> triggeredEffects;
    float cooldownTime = 1;
    float countdown = 0;

    void OnAreaTriggerEnter(Effector& other) override;
    void OnAreaTriggerEnter(const EffectorSet& others) override;
    void PlayUpdate(float deltaTime) override { Countdown(deltaTime); }
    void Countdown(float step);
    bool CanTrigger() const { return countdown <= 0; }

    // Scene properties: cooldownTime, effects=<object>;<object>;... (objects below this one
    // that carry a triggered effect; by default every effect of this object and below).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::string effectsText_;
};

class MakeZombiesRun final : public Engine::Component, public Physics::ContactReceiver
{
public:
    void OnTriggerEnter(Physics::Collider& other) override;
};

void RegisterSceneEffectTypes();
}  // namespace WnX
