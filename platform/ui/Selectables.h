#pragma once
// Controls that take input: buttons, toggles with their groups, sliders and text input fields.
// A control takes input when it is interactable, enabled, and no canvas group above it says
// otherwise.

#include <string>
#include <vector>

#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UIEvent.h"

namespace UI
{
class RichText;

class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler
{
public:
    // What the control shows: not interactable, held down, selected, or none of these.
    enum class SelectionState : std::uint8_t
    {
        Normal = 0,
        Highlighted = 1,
        Pressed = 2,
        Disabled = 3,
    };

    bool interactable = true;
    // The graphic the control draws with (its hit area in the scene).
    Engine::Handle<Graphic> targetGraphic;

    bool IsInteractable() const;
    bool isPressed() const { return pressed_; }
    bool isSelected() const { return selected_; }
    SelectionState currentSelectionState() const;
    // Changes `interactable` and shows the state that follows.
    void SetInteractable(bool on);

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

protected:
    // Shows a state the control entered (on enable, instantly). Headless there is nothing to
    // tint, so the toolkit's own transition does nothing; controls with looks of their own
    // override it.
    virtual void DoStateTransition(SelectionState state, bool instant)
    {
        (void)state;
        (void)instant;
    }
    // Calls DoStateTransition when the state differs from the one shown last.
    void EvaluateAndTransitionToSelectionState(bool instant = false);
    void OnEnable() override { EvaluateAndTransitionToSelectionState(true); }

    Selectable() : UIBehaviour(Part::Other) {}
    Selectable(const Selectable& other)
        : UIBehaviour(other), interactable(other.interactable), targetGraphic(other.targetGraphic)
    {
    }
    void OnDisable() override { pressed_ = false; }
    void RemapReferences(const Engine::CloneMap& map) override
    {
        targetGraphic = map.Remap(targetGraphic);
    }

private:
    bool pressed_ = false;
    bool selected_ = false;
    bool shownOnce_ = false;
    SelectionState shown_ = SelectionState::Normal;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler
{
public:
    Button() = default;
    Button(const Button& other) : Selectable(other) {}

    Event<> onClick;
    void OnPointerClick(const PointerEventData& e) override;
    // A confirm while selected presses the button like a tap.
    void OnSubmit() override;
};

class Toggle;

// At most one of its toggles is on; with `allowSwitchOff` none may be.
class ToggleGroup final : public UIBehaviour
{
public:
    ToggleGroup() : UIBehaviour(Part::Other) {}
    ToggleGroup(const ToggleGroup&) : UIBehaviour(Part::Other) {}

    bool allowSwitchOff = false;

    void RegisterToggle(Toggle& toggle);
    void UnregisterToggle(Toggle& toggle);
    // Switches every other toggle off.
    void NotifyToggleOn(Toggle& toggle, bool notify = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    void SetAllTogglesOff(bool notify = true);

private:
    std::vector<Engine::Handle<Toggle>> toggles_;
};

class Toggle final : public Selectable, public IPointerClickHandler
{
public:
    Toggle() = default;
    Toggle(const Toggle& other)
        : Selectable(other), graphic(other.graphic), isOn_(other.isOn_), group_(other.group_)
    {
    }

    // Shown while on.
    Engine::Handle<Graphic> graphic;
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* group() const { return group_.get(); }
    void SetGroup(ToggleGroup* group);

    void OnPointerClick(const PointerEventData& e) override;

protected:
    void OnDestroy() override { SetGroup(nullptr); }
    void RemapReferences(const Engine::CloneMap& map) override
    {
        Selectable::RemapReferences(map);
        graphic = map.Remap(graphic);
        ToggleGroup* g = map.Remap(group_.get());
        group_ = nullptr;
        SetGroup(g);
    }

private:
    void Set(bool on, bool notify);
    bool isOn_ = false;
    Engine::Handle<ToggleGroup> group_;
};

class Slider final : public Selectable, public IDragHandler, public IInitializePotentialDragHandler
{
public:
    enum class Direction : std::uint8_t
    {
        LeftToRight,
        RightToLeft,
        BottomToTop,
        TopToBottom,
    };
    Slider() = default;
    Slider(const Slider& other) = default;

    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    // The fill's maximum anchor and the handle's anchors follow the value.
    Engine::Handle<RectTransform> fillRect;
    Engine::Handle<RectTransform> handleRect;
    Event<float> onValueChanged;

    float value() const { return value_; }
    // Clamped to the range, rounded with whole numbers.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    // Slider drags start at once (no drag threshold wait for the first move).
    void OnInitializePotentialDrag(const PointerEventData& e) override { (void)e; }

protected:
    void RemapReferences(const Engine::CloneMap& map) override
    {
        Selectable::RemapReferences(map);
        fillRect = map.Remap(fillRect);
        handleRect = map.Remap(handleRect);
    }

private:
    void Set(float value, bool notify);
    void FollowPointer(glm::vec2 screen);
    void UpdateVisuals();
    float value_ = 0;
};

// A one-line text box: a tap focuses it, text typed while focused edits it.
class InputField final : public Selectable, public IPointerClickHandler
{
public:
    InputField() = default;
    InputField(const InputField& other) = default;

    // 0 for no limit (in characters).
    int characterLimit = 0;
    // The label that shows the text, and the one shown while the text is empty.
    Engine::Handle<Graphic> textComponent;
    Engine::Handle<Graphic> placeholder;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    // Ends the edit (onEndEdit) when focused.
    void DeactivateInputField();
    // Text from the device keyboard while focused: appended, cut to the limit.
    void TypeText(std::string_view typed);
    // The keyboard's backspace.
    void Backspace();

    void OnPointerClick(const PointerEventData& e) override;
    void OnDeselect() override;

protected:
    void RemapReferences(const Engine::CloneMap& map) override
    {
        Selectable::RemapReferences(map);
        textComponent = map.Remap(textComponent);
        placeholder = map.Remap(placeholder);
    }

private:
    void Set(std::string text, bool notify);
    void Show();
    std::string text_;
    bool focused_ = false;
};

}  // namespace UI
