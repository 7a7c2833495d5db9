#pragma once
// The rifle reticle of the HUD: it switches between its normal, reloading and rage looks as the
// sniper's reload and rage begin and end, sliding the small rifle graphic out of the way while
// the rifle reloads. It follows the sniper on the frame loop, also outside play.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TweenDef.h"
#include "frontend/UIMesh.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"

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
class HUDReticle final : public Engine::Component
{
public:
    HUDReticle() = default;
    HUDReticle(const HUDReticle& other);

    // Child paths "reloadGroup", "framesGroup", "rageRing", "rifle", "rifleIdle",
    // "rifleReloading"; colours "rageDefaultColor", "rageColor" (r,g,b,a); tween lengths
    // "reloadSeconds", "framesSeconds", "rageSeconds", "rifleSeconds".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::CanvasGroup> reloadGroup;
    Engine::Handle<UI::CanvasGroup> framesGroup;
    // The rage ring's shape is mesh data; its colour tints it.
    Engine::Handle<Ostrel::UIComponent::UIMeshObject> rageRing;
    UI::Color rageDefaultColor{1.0f};
    UI::Color rageColor{1.0f, 0.3f, 0.1f, 1.0f};
    Engine::Handle<Engine::GameObject> rifle;
    Engine::Handle<Engine::GameObject> rifleIdle;
    Engine::Handle<Engine::GameObject> rifleReloading;
    TweenDef reloadTween{0.2f};
    TweenDef framesTween{0.2f};
    TweenDef rageTween{0.5f};
    TweenDef rifleTween{0.2f};

    bool wasReloading = false;
    bool wasRage = false;

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowReload(bool reloading);
    void ShowRage(bool rage);

    Tween::Handle reloadAnim, framesAnim, rageAnim, rifleAnim;
    HudParts::PartPaths paths_;
};

}  // namespace FE
