#pragma once
// The disco: one process-wide object that, for the gadget's time, sets dancing every zombie
// it took at the start that can dance and is not busy; and the level's coloured ground lights
// that the HUD fades in and out with it.

#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/TweenDef.h"
#include "game/GameStateManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tween.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Gradient.h"

class DiscoGadgetData;
class Thief;

namespace Render
{
class Projector;
}

class DiscoGadget final : public GameStateManager::IPlayUpdateable
{
public:
    // The last half second starts no dances.
    static constexpr float kQuietTime = 0.5f;

    std::vector<Engine::Handle<Thief>> targets;

    static DiscoGadget& FindOrCreate();

    void StartDisco(std::shared_ptr<const DiscoGadgetData> gadgetData);
    bool running() const { return _remainingBoogeTime > 0; }
    float remainingTime() const { return _remainingBoogeTime; }
    void ResetDisco() { _remainingBoogeTime = 0; }
    void PlayUpdate(float deltaTime) override;

private:
    DiscoGadget() = default;
    void Leave();

    float _remainingBoogeTime = 0;
    bool _registered = false;
    std::shared_ptr<const DiscoGadgetData> _gadgetData;
};

// One light: a coloured disc thrown onto the ground, turning, cycling its colour and pulsing.
// Its steps are per frame, not per second.
class DiscoPartyLightVFX final : public Engine::Component
{
public:
    Engine::Handle<Render::Projector> projector;
    UI::Gradient colorLoop;
    float colorSpeed = 0.1f;
    float colorPos = 0;
    Tween::Curve scalePulse = Tween::Curve::Linear(0, 0, 1, 1);
    float scaleSpeed = 11;
    float scaleBase = 10;
    float scaleMultiplier = 3;
    float scalePos = 0;
    float rotationSpeed = 1;
    float fadePos = 0;  // 0 full colour, 1 black
    bool isPlaying = true;

    DiscoPartyLightVFX() = default;
    DiscoPartyLightVFX(const DiscoPartyLightVFX& other) = default;

    void SetFade(float v);

    // "projector" (child path, empty: this object), "colors" (r,g,b,a;r,g,b,a;... spread
    // evenly), "colorSpeed", "scaleSpeed", "scaleBase", "scaleMultiplier", "rotationSpeed".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Update() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string projectorPath_;
};

class DiscoPartyVFX final : public Engine::Component
{
public:
    std::vector<Engine::Handle<DiscoPartyLightVFX>> lights;
    TweenDef lightsShow;
    TweenDef lightsHide;
    Tween::Handle lightFader;

    void Show();
    void Hide();
    void SetLightsActive(bool v);
    void SetLightsFade(float v);

    // "showDuration", "showDelay", "hideDuration", "hideDelay".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void Fade(float from, float to, const TweenDef& def, bool offAtEnd);
};
