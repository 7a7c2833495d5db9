#pragma once
// Shared panel styles: a sheet of named gradients and tints that panel objects take their
// colours from instead of per-object settings. A style component on a panel names its style
// by index and copies it onto the panel's parts when asked; the gradients are shared, so an
// edit of a style's gradient later shows on every panel it was applied to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/ui/Gradient.h"

namespace Ostrel::UIStyles
{
struct StylePanel
{
    std::string styleName;
    UI::Gradient backgroundGradient;
    UI::Gradient frameGradient;
    UI::Gradient sheenGradient;
    UI::Color textureElementA{1.0f};
    UI::Color textureElementB{1.0f};
};

struct StylePanelWell
{
    std::string styleName;
    UI::Gradient backgroundGradient;
    UI::Gradient frameGradient;
    UI::Color textureElementA{1.0f};
    UI::Color textureElementB{1.0f};
};

struct StyleFloatPane
{
    std::string styleName;
    UI::Gradient backgroundGradient;
    UI::Gradient frameGradient;
};

// A data asset; a list that was never set is absent, not empty.
class UIStylesSheet final : public Engine::Object
{
public:
    explicit UIStylesSheet(std::string name = "UIStylesSheet") : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }

    std::optional<std::vector<StylePanel>> stylePanels;
    std::optional<std::vector<StylePanelWell>> stylePanelWells;
    std::optional<std::vector<StyleFloatPane>> styleFloatPanes;

    // The style names of a list in order, for choosing a style; "NO STYLES" alone when the
    // list is absent.
    std::vector<std::string> GetPanelStyles() const;
    std::vector<std::string> GetPanelWellStyles() const;
    std::vector<std::string> GetFloatPaneStyles() const;

private:
    std::string name_;
};

// The sheen animation of a panel as a style sees it: the gradient its colour follows.
class StyledSheen
{
public:
    virtual ~StyledSheen() = default;
    virtual void SetColorGradient(const UI::Gradient& gradient) = 0;
};

// What every style component has: the sheet, the panel's two gradient effects and the style's
// index. `styleID` must index an existing style of the component's list: it is not checked.
class UIStyleBase : public Engine::Component
{
public:
    Engine::Handle<UIStylesSheet> stylesSheet;
    Engine::Handle<UI::GradientEffect> backgroundGradient;
    Engine::Handle<UI::GradientEffect> frameGradient;
    std::int32_t styleID = 0;

protected:
    UIStyleBase() = default;
    UIStyleBase(const UIStyleBase&) = default;
    // Each effect that is set takes its gradient (shared, not copied).
    void ApplyGradients(const UI::Gradient& background, const UI::Gradient& frame) const;
    void RemapReferences(const Engine::CloneMap& map) override;
};

// Parts that are not set are skipped.
class UIStylePanel final : public UIStyleBase
{
public:
    // A component implementing StyledSheen (the panel's sheen animation), or none.
    Engine::Handle<Engine::Component> baseSheen;
    Engine::Handle<UI::Image> textureElementA;
    Engine::Handle<UI::Image> textureElementB;

    void ApplyStyle();

protected:
    void RemapReferences(const Engine::CloneMap& map) override;
};

class UIStylePanelWell final : public UIStyleBase
{
public:
    Engine::Handle<UI::Image> textureElementA;
    Engine::Handle<UI::Image> textureElementB;

    void ApplyStyle();

protected:
    void RemapReferences(const Engine::CloneMap& map) override;
};

class UIStyleFloatPane final : public UIStyleBase
{
public:
    void ApplyStyle();
};

}  // namespace Ostrel::UIStyles
