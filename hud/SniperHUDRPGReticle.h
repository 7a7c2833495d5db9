#pragma once
// The lock-on mark the HUD puts over the enemy a ready rocket gadget would home in on: it fades
// in with its inner part turning, and fades out again while it stays in place.

#include <array>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tweens.h"

namespace Engine
{
class GameObject;
}
namespace UI
{
class CanvasGroup;
}

namespace FE
{
class SniperHUDRPGReticle final : public Engine::Component
{
public:
    static constexpr float kFadeSeconds = 0.3f;
    static constexpr float kTurnSeconds = 1.0f;
    static constexpr float kTurnDegrees = 90.0f;

    SniperHUDRPGReticle() = default;
    SniperHUDRPGReticle(const SniperHUDRPGReticle& other);

    // Child paths "rootTransform" (the object itself when unset), "rootFader", "innerReticle".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<Engine::GameObject> rootTransform;
    Engine::Handle<UI::CanvasGroup> rootFader;
    Engine::Handle<Engine::GameObject> innerReticle;

    void Show();
    // The object stays on at alpha 0.
    void Hide();
    void SetPosition(glm::vec3 point);
    bool showing() const { return _showing; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Tween::Handle _innerRotationSequence;
    bool _showing = false;
    std::array<std::string, 3> paths_;
};

}  // namespace FE
