/*
 * Turns pointer, selection and keyboard events into control states and values. The event handlers
 * of Selectable set flags, then derive one state from them and pass it to DoStateTransition when
 * it changes. Toggle, Slider and InputField each funnel their setters through a private Set, which
 * stores the value, updates the visuals and then notifies if asked. Input handlers check
 * IsInteractable first, but values set by code do not. A ToggleGroup and its toggles call each
 * other, so a toggle must hold its new value before the group hears of it.
 */
#include "platform/ui/Selectables.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"

namespace UI
{
bool Selectable::IsInteractable() const
{
    return interactable && isActiveAndEnabled() && LayoutPass::Interactable(*gameObject());
}

// The order of the checks is the priority: disabled hides a press, and a press hides selection.
Selectable::SelectionState Selectable::currentSelectionState() const
{
    if (!IsInteractable())
    {
        return SelectionState::Disabled;
    }
    if (pressed_)
    {
        return SelectionState::Pressed;
    }
    return selected_ ? SelectionState::Highlighted : SelectionState::Normal;
}

void Selectable::EvaluateAndTransitionToSelectionState(bool instant)
{
    const SelectionState state = currentSelectionState();
    // shown_ starts as Normal, so without shownOnce_ a control that begins in that state would
    // never get its first transition.
    if (shownOnce_ && state == shown_)
    {
        return;
    }
    shownOnce_ = true;
    shown_ = state;
    DoStateTransition(state, instant);
}

// Assigning `interactable` directly changes what input is accepted but triggers no transition.
void Selectable::SetInteractable(bool on)
{
    interactable = on;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerDown(const PointerEventData& e)
{
    (void)e;
    pressed_ = IsInteractable();
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(const PointerEventData& e)
{
    (void)e;
    // Cleared even when the control is no longer interactable, so a press cannot outlast its
    // release.
    pressed_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect()
{
    selected_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect()
{
    selected_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Button::OnPointerClick(const PointerEventData& e)
{
    (void)e;
    if (IsInteractable())
    {
        onClick.Invoke();
    }
}

void Button::OnSubmit()
{
    if (IsInteractable())
    {
        onClick.Invoke();
    }
}

void ToggleGroup::RegisterToggle(Toggle& toggle)
{
    // Handles whose toggle is gone are dropped here, and a toggle that registers twice is kept
    // once.
    std::erase_if(toggles_, [](const Engine::Handle<Toggle>& t) { return !t; });
    if (std::find(toggles_.begin(), toggles_.end(), Engine::Handle<Toggle>(&toggle)) ==
        toggles_.end())
    {
        toggles_.emplace_back(&toggle);
    }
}

void ToggleGroup::UnregisterToggle(Toggle& toggle)
{
    std::erase_if(toggles_,
                  [&toggle](const Engine::Handle<Toggle>& t) { return !t || t.get() == &toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify)
{
    for (const auto& t : toggles_)
    {
        // When Set calls this, the new toggle is already on, so the old one is not the last and
        // may go off even if the group must keep one.
        if (t && t.get() != &toggle)
        {
            notify ? t->SetIsOn(false) : t->SetIsOnWithoutNotify(false);
        }
    }
}

bool ToggleGroup::AnyTogglesOn() const
{
    return std::any_of(toggles_.begin(), toggles_.end(),
                       [](const Engine::Handle<Toggle>& t) { return t && t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const
{
    std::vector<Toggle*> on;
    for (const auto& t : toggles_)
    {
        if (t && t->isOn())
        {
            on.push_back(t.get());
        }
    }
    return on;
}

void ToggleGroup::SetAllTogglesOff(bool notify)
{
    const bool allow = allowSwitchOff;
    // Lifted for the loop, since Toggle::Set would otherwise refuse to switch off the last toggle,
    // and restored afterwards.
    allowSwitchOff = true;
    for (const auto& t : toggles_)
    {
        if (t)
        {
            notify ? t->SetIsOn(false) : t->SetIsOnWithoutNotify(false);
        }
    }
    allowSwitchOff = allow;
}

void Toggle::SetGroup(ToggleGroup* group)
{
    if (ToggleGroup* old = group_.get())
    {
        old->UnregisterToggle(*this);
    }
    group_ = group;
    if (group != nullptr)
    {
        group->RegisterToggle(*this);
        // A toggle that joins while on takes over: the others go off without their events.
        if (isOn_)
        {
            group->NotifyToggleOn(*this, false);
        }
    }
}

void Toggle::SetIsOn(bool on)
{
    Set(on, true);
}

void Toggle::SetIsOnWithoutNotify(bool on)
{
    Set(on, false);
}

void Toggle::Set(bool on, bool notify)
{
    ToggleGroup* g = group_.get();
    // The last toggle on in a group that must keep one on stays on.
    if (!on && isOn_ && g != nullptr && !g->allowSwitchOff && g->ActiveToggles().size() <= 1)
    {
        return;
    }
    if (on == isOn_)
    {
        return;
    }
    // Must come before NotifyToggleOn, because switching the others off counts the toggles that
    // are on.
    isOn_ = on;
    if (Graphic* shown = graphic.get())
    {
        shown->SetEnabled(on);
    }
    if (on && g != nullptr)
    {
        // The others change first, so their events arrive before this toggle's own.
        g->NotifyToggleOn(*this, notify);
    }
    if (notify)
    {
        onValueChanged.Invoke(on);
    }
}

void Toggle::OnPointerClick(const PointerEventData& e)
{
    (void)e;
    if (IsInteractable())
    {
        SetIsOn(!isOn_);
    }
}

void Slider::SetValue(float value)
{
    Set(value, true);
}

void Slider::SetValueWithoutNotify(float value)
{
    Set(value, false);
}

float Slider::normalizedValue() const
{
    // Also holds for a reversed range: from 10 to 0, a value of 7.5 gives 0.25. Equal ends give 0
    // instead of a division by zero.
    return maxValue != minValue ? (value_ - minValue) / (maxValue - minValue) : 0.0f;
}

void Slider::SetNormalizedValue(float t)
{
    SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::Set(float value, bool notify)
{
    // std::clamp needs its bounds in order, and minValue may be the larger one.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    float v = std::clamp(value, lo, hi);
    if (wholeNumbers)
    {
        v = std::round(v);
    }
    // Compared after clamping and rounding, so asking for 12 on a slider already at its maximum of
    // 10 raises no event.
    const bool changed = v != value_;
    value_ = v;
    // Runs even for an unchanged value, as the range, direction or rectangles may have been
    // changed since.
    UpdateVisuals();
    if (changed && notify)
    {
        onValueChanged.Invoke(v);
    }
}

void Slider::UpdateVisuals()
{
    const float t = normalizedValue();
    const bool vertical =
        direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reversed =
        direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    if (RectTransform* fill = fillRect.get())
    {
        // At t = 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed. Anchors on the other
        // axis are left alone.
        fill->anchorMin[axis] = reversed ? 1 - t : 0;
        fill->anchorMax[axis] = reversed ? 1 : t;
    }
    if (RectTransform* handle = handleRect.get())
    {
        handle->anchorMin[axis] = handle->anchorMax[axis] = reversed ? 1 - t : t;
    }
}

void Slider::FollowPointer(glm::vec2 screen)
{
    const Rect r = RectOf(*gameObject()).screenRect();
    const bool vertical =
        direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reversed =
        direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    if (r.size[axis] <= 0)
    {
        return;
    }
    // On a slider 200 wide starting at 100, a pointer at 150 gives 0.25, or 0.75 when reversed.
    // Pointers outside the slider hold it at an end.
    float t = std::clamp((screen[axis] - r.min[axis]) / r.size[axis], 0.0f, 1.0f);
    SetNormalizedValue(reversed ? 1 - t : t);
}

void Slider::OnPointerDown(const PointerEventData& e)
{
    Selectable::OnPointerDown(e);
    if (IsInteractable())
    {
        // The value jumps to the pointer on the press itself, before any drag.
        FollowPointer(e.position);
    }
}

void Slider::OnDrag(const PointerEventData& e)
{
    // Asked on every move, so a slider disabled in mid-drag stops following.
    if (IsInteractable())
    {
        FollowPointer(e.position);
    }
}

void InputField::SetText(std::string text)
{
    Set(std::move(text), true);
}

void InputField::SetTextWithoutNotify(std::string text)
{
    Set(std::move(text), false);
}

void InputField::Set(std::string text, bool notify)
{
    if (characterLimit > 0)
    {
        // Cut before the comparison below, so typing into a full field changes nothing and raises
        // no event.
        text = Utf8Prefix(text, static_cast<std::size_t>(characterLimit));
    }
    if (text == text_)
    {
        // Shown again although equal, so a label or placeholder assigned after the text was set
        // catches up.
        Show();
        return;
    }
    text_ = std::move(text);
    Show();
    if (notify)
    {
        onValueChanged.Invoke(text_);
    }
}

void InputField::Show()
{
    // Only a Text can take the string; another kind of graphic is left as it is.
    if (auto* label = dynamic_cast<Text*>(textComponent.get()))
    {
        label->SetText(text_);
    }
    if (Graphic* p = placeholder.get())
    {
        p->SetEnabled(text_.empty());
    }
}

void InputField::ActivateInputField()
{
    if (IsInteractable())
    {
        focused_ = true;
    }
}

void InputField::DeactivateInputField()
{
    if (focused_)
    {
        // Cleared before the event, so a listener that deactivates the field again does not end
        // the edit twice.
        focused_ = false;
        onEndEdit.Invoke(text_);
    }
}

void InputField::TypeText(std::string_view typed)
{
    if (focused_)
    {
        SetText(text_ + std::string(typed));
    }
}

void InputField::Backspace()
{
    if (!focused_ || text_.empty())
    {
        return;
    }
    std::size_t end = text_.size() - 1;
    // Steps back over UTF-8 continuation bytes to remove a whole code point. For "aé", bytes 61 C3
    // A9, end moves from 2 to 1 and "a" remains.
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
    {
        --end;
    }
    SetText(text_.substr(0, end));
}

void InputField::OnPointerClick(const PointerEventData& e)
{
    (void)e;
    ActivateInputField();
}

void InputField::OnDeselect()
{
    // The deselected state is shown before onEndEdit listeners run.
    Selectable::OnDeselect();
    DeactivateInputField();
}

}  // namespace UI
