#pragma once
// The tracked button of the menus and in-run screens: every click and submit is reported to
// analytics as a "uiAction" before the button acts. Its animated variant shows the
// toolkit's selection states through four looks of its own instead of colour tints.

#include <string>

#include "platform/ui/Selectables.h"

namespace Engine
{
class Transform;
}

namespace FE
{
class WNXButton : public UI::Button
{
public:
    WNXButton() = default;
    WNXButton(const WNXButton&) = default;

    std::string buttonAction = "Click";
    // Reported as the button's name; its hierarchy path when empty.
    std::string buttonName;
    std::string buttonExtra;

    void OnPointerClick(const UI::PointerEventData& e) override;
    void OnSubmit() override;

    // "Root/Parent/Name": the names from the root object down to the transform's.
    static std::string GetPath(const Engine::Transform& transform);

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

private:
    void Report() const;
};

class UIAnimButton : public WNXButton
{
public:
    SelectionState navButtonState = SelectionState::Normal;
    SelectionState _previousState = SelectionState::Normal;

protected:
    UIAnimButton() = default;
    UIAnimButton(const UIAnimButton&) = default;

    void DoStateTransition(SelectionState state, bool instant) override;

    virtual void SetNormal(bool instant) = 0;
    virtual void SetHighlighted(bool instant) = 0;
    virtual void SetPressed(bool instant) = 0;
    virtual void SetDisabled(bool instant) = 0;
};
}  // namespace FE
