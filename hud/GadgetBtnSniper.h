#pragma once
// One HUD button per slot of the sniper's gadget wheel: the gadget's icon on a background of its
// level's colour, a radial overlay with a countdown while the gadget cools down or runs, and an
// "active" marker while a gadget with a running time waits to finish. A touch on a ready button
// loads the gadget into the rifle and has the HUD fire it; a touch on a busy one is refused.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/TweenDef.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"

class GadgetSlot;
namespace Engine
{
class GameObject;
}
namespace UI
{
class Button;
class CanvasGroup;
class Image;
class Text;
}  // namespace UI

namespace FE
{
class GadgetBtnSniper final : public Engine::Component
{
public:
    GadgetBtnSniper() = default;
    GadgetBtnSniper(const GadgetBtnSniper& other);

    // Child paths below the button's object; "selectScale" (x,y,z), "disableFade", the tween
    // lengths "selectSeconds", "unselectSeconds", "enableSeconds", "disableSeconds", the level
    // colours ("r,g,b,a;r,g,b,a;...") and the cue clip names "onPositiveCue", "onNegativeCue".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    // ---- scene parts ----
    Engine::Handle<UI::Button> actionButton;
    Engine::Handle<Engine::GameObject> rootTransform;
    glm::vec3 selectScale{1.2f};
    TweenDef selectSequenceDef{0.15f};
    TweenDef unselectSequenceDef{0.15f};
    Engine::Handle<UI::CanvasGroup> fader;
    TweenDef enableTweenDef{0.2f};
    TweenDef disableTweenDef{0.2f};
    float disableFade = 0.4f;
    Engine::Handle<UI::Image> image;
    Engine::Handle<UI::Image> levelBackground;
    std::vector<UI::Color> levelColours;
    Engine::Handle<Engine::GameObject> active;
    Engine::Handle<UI::Image> cooldown;
    Engine::Handle<Engine::GameObject> cooldownTimerObj;
    Engine::Handle<UI::Text> cooldownTimer;
    Engine::Handle<Engine::GameObject> durationTimerObj;
    Engine::Handle<UI::Text> durationTimer;
    std::string onPositiveCue, onNegativeCue;
    // The bound gadget's product id, for the analytics of the touch.
    std::string buttonExtra;

    // ---- binding and play ----
    void SetupButton(std::shared_ptr<GadgetSlot> gadgetSlot, int gadgetIndex,
                     std::function<void()> onGadgetDone);
    void OnClicked();
    void OnFired();
    void PlayUpdate(float deltaTime);
    void CancelSelection();
    void UsedGadget();

    // What the overlay and the countdown show: seconds, and the fraction of the overlay.
    float CoolDownTime() const;
    float CoolDownPCT() const;

    const std::shared_ptr<GadgetSlot>& gadgetSlot() const { return _gadgetSlot; }
    int gadgetIndex() const { return _gadgetIndex; }
    bool selected() const { return _selected; }
    bool buttonEnabled() const { return _enabled; }
    bool waitingForCompletion() const { return _waitingForCompletion; }
    bool disabled() const;
    bool timersActive() const;
    // The countdown text of a number of seconds: the nearest whole to seconds + 0.5, halves to
    // the even neighbour, with group separators.
    static std::string CountdownText(float seconds);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void EnableButton();
    void DisableButton();
    void SetSelected(bool select);
    void ResetButton();
    void PlayCue(const std::string& clipName) const;
    void FadeTo(float alpha, const TweenDef& def);

    std::shared_ptr<GadgetSlot> _gadgetSlot;
    int _gadgetIndex = -1;
    std::function<void()> _onGadgetDoneCallback;
    bool _selected = false;
    bool _enabled = true;
    bool _waitingForCompletion = false;
    Tween::Handle _selectedSequence;
    Tween::Handle _enableSequence;
    HudParts::PartPaths paths_;
};

}  // namespace FE
