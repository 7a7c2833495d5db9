#pragma once
// The spinning core of the level's arc beam: each configuration turns it from a random angle
// about its forward axis, in a random direction, for as long as the beam lasts.

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tween.h"
#include "platform/tween/Tweens.h"

namespace Engine
{
class Transform;
}

namespace FE
{
class BeamCore final : public Engine::Component
{
public:
    Engine::Handle<Engine::GameObject> core;
    // Degrees per second of the tween's target rotation; its sign flips at random.
    float core_speed = 300;
    Tween::Ease coreEase = Tween::Ease::Linear;

    void Configure(float duration);

protected:
    // A disabled beam stops turning where it is.
    void OnDisable() override { _tween.Kill(); }
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    Tween::Handle _tween;
};
}  // namespace FE
