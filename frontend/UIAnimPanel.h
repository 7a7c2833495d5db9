#pragma once
// The show and hide animation of every menu panel (screens, popups, modal dialogs): two stacks
// of fade, scale and move tweens with a dimmer behind the panel faded along, and a callback
// when the show or hide is complete. Also the click-catching dimmer that scenes place alone.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "frontend/UIAnimBase.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIEvent.h"

namespace Ostrel::UIAnim
{
class UIAnimPanel final : public UIAnimBase
{
public:
    enum class PanelState : std::int32_t
    {
        On = 0,
        Off = 1,
        Showing = 2,
        Hiding = 3,
    };
    using Callback = std::function<void()>;

    StackSettings showStack;
    UIAnimEvents showEvents;
    StackSettings hideStack;
    UIAnimEvents hideEvents;
    Engine::Handle<UI::RectTransform> animRoot;
    Engine::Handle<UI::CanvasGroup> faderRoot;
    Engine::Handle<UI::RectTransform> locatorEnd;
    Engine::Handle<UI::RectTransform> locatorStart;
    Engine::Handle<UI::CanvasGroup> skrim;
    float skrimHideTime = 0.5f;
    float skrimShowTime = 0.5f;
    PanelState panelState = PanelState::Off;

    UIAnimPanel();
    UIAnimPanel(const UIAnimPanel& other);

    void Show(bool instant, Callback onShown);
    void Hide(bool instant, Callback onHidden);
    void SetContentsActive(bool active);
    void setShowState(PanelState state);
    void setHideState(PanelState state);
    void ApplyEase(Tween::Tween& tween) override;

    // The move of the last build.
    glm::vec2 fromPosition() const { return _fromPosition; }
    glm::vec2 toPosition() const { return _toPosition; }

    // Scene keys: animRoot, faderRoot, locatorEnd, locatorStart, skrim (child paths, "." for
    // the own object), skrimShowTime, skrimHideTime, and show.<field> / hide.<field> for the
    // two stacks.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void ShowInstant();
    void HideInstant();
    void BuildSequence();
    void SetDisplay();
    void SeqComplete();
    void UpdateScale(float p);
    void UpdateFader(float value);
    void UpdateFaderByCurve(float value);
    void ApplyMoveEase(Tween::Tween& tween);
    void InsertSkrimFade(float alpha, float seconds, float at);
    void OnShowComplete();
    void OnHideComplete();
    glm::vec2 MovePoint(MoveType type, float x, float y) const;

    const StackSettings* _activeStack = &hideStack;
    const UIAnimEvents* _activeEvents = &hideEvents;
    bool _showSetActive = false;
    glm::vec2 _fromPosition{0.0f};
    glm::vec2 _toPosition{0.0f};
    Callback _onShownAction;
    Callback _onHiddenAction;
    int showListener_ = 0;
    int hideListener_ = 0;
    std::string paths_[5];
};

// A dimmer that fades in and out and reports clicks on it.
class UIAnimSkrim final : public UIAnimBase, public UI::IPointerClickHandler
{
public:
    enum class SkrimState : std::int32_t
    {
        On = 0,
        Off = 1,
        Showing = 2,
        Hiding = 3,
    };

    SkrimSettings showSkrim;
    SkrimSettings hideSkrim;
    Engine::Handle<Engine::GameObject> skrimRoot;
    Engine::Handle<UI::CanvasGroup> faderRoot;
    SkrimState skrimState = SkrimState::Off;
    UI::Event<> SkrimClicked;

    UIAnimSkrim() = default;
    UIAnimSkrim(const UIAnimSkrim& other);

    void Show();
    void Hide();
    void ShowInstant();
    void HideInstant();
    void skrimClicked();
    void ApplyEase(Tween::Tween& tween) override;
    void OnPointerClick(const UI::PointerEventData& e) override;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void Fade(SkrimState state, const SkrimSettings& settings, const char* line);
    void Jump(SkrimState state, const SkrimSettings& settings, const char* line);
    float EndAlpha() const;

    const SkrimSettings* _activeSkrim = &showSkrim;
    std::string faderPath_;
};

}  // namespace Ostrel::UIAnim
