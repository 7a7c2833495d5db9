/*
 * Reports clicks and submits to analytics before the toolkit's button handles them, and turns the
 * animated variant's selection changes into calls to its four looks.
 */
#include "frontend/WNXButton.h"

#include "meta/MetaAnalytics.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace FE
{
void WNXButton::Report() const
{
    MetaAnalytics::ReportUIAction(buttonName.empty() ? GetPath(*transform()) : buttonName,
                                  buttonAction, buttonExtra);
}

void WNXButton::OnPointerClick(const UI::PointerEventData& e)
{
    // Reported unconditionally, so a click that the base class then ignored would still be
    // counted.
    Report();
    UI::Button::OnPointerClick(e);
}

void WNXButton::OnSubmit()
{
    Report();
    UI::Button::OnSubmit();
}

std::string WNXButton::GetPath(const Engine::Transform& transform)
{
    std::string path = transform.gameObject()->name();
    // Walks up to the root, putting each parent in front: "Play" becomes "Panel/Play", then
    // "Menu/Panel/Play".
    for (const Engine::Transform* t = transform.parent(); t != nullptr; t = t->parent())
    {
        path = t->gameObject()->name() + "/" + path;
    }
    return path;
}

bool WNXButton::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "buttonAction")
    {
        buttonAction = value;
    }
    else if (key == "buttonName")
    {
        buttonName = value;
    }
    else if (key == "buttonExtra")
    {
        buttonExtra = value;
    }
    else
    {
        return UI::Button::SetSceneProperty(key, value);
    }
    return true;
}

void UIAnimButton::DoStateTransition(SelectionState state, bool instant)
{
    // Both fields are updated before the comparison, so a repeated state leaves them equal and
    // calls no look. As navButtonState starts at Normal, a first transition to Normal does not
    // call SetNormal.
    _previousState = navButtonState;
    navButtonState = state;
    if (_previousState == state)
    {
        return;
    }
    switch (state)
    {
    case SelectionState::Normal:
        SetNormal(instant);
        break;
    case SelectionState::Highlighted:
        SetHighlighted(instant);
        break;
    case SelectionState::Pressed:
        SetPressed(instant);
        break;
    case SelectionState::Disabled:
        SetDisabled(instant);
        break;
    }
}
}  // namespace FE
