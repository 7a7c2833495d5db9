#pragma once
// An arrow at the edge of the scope that points at something the sniper cannot see: it turns
// toward its target, hides while the target is in the scope, and pulses and flashes while its
// threat is nearer than a threshold. The HUD points it each play frame.

#include <string>
#include <string_view>

#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Graphic.h"

namespace Particles
{
class ParticleSystem;
}
namespace UI
{
class Image;
}

namespace FE
{
class ProximityIndicator final : public Engine::Component
{
public:
    ProximityIndicator() = default;
    ProximityIndicator(const ProximityIndicator& other);

    // Child paths "arrowImage", "flashBack", "flashMid", "flashFront"; "alertCue" (a clip
    // name); colours "arrowBaseColor", "arrowBrightColor"; "proximityThreshold".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Image> arrowImage;
    UI::Color arrowBaseColor{1.0f, 0.92f, 0.016f, 1.0f};
    UI::Color arrowBrightColor{1.0f};
    std::string alertCue;
    Engine::Handle<Particles::ParticleSystem> flashBack, flashMid, flashFront;
    Tween::Curve ease = Tween::Curve::Linear(0, 0, 1, 1);
    // The colour's step per frame when the threat is at the threshold and when it is here.
    float slowSpeed = 2;
    float fastSpeed = 0.5f;
    // The threat's distance, set each time the HUD points the indicator.
    float distance = 0;
    float proximityThreshold = 5;

    float _proximity = 0;
    bool _dirUp = true;
    float _colorLoc = 0;
    float _colorOffLoc = 0;
    float _offSpeed = 0.2f;
    float _offCounter = 0.2f;
    bool _inRange = false;

    void DoFlash();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void SetArrow(float t);

    HudParts::PartPaths paths_;
};

}  // namespace FE
