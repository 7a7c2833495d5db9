/*
 * Copies a chosen style's gradients and tints from a shared sheet onto the parts of a panel. Each
 * ApplyStyle picks its entry by styleID from the list of its own kind, hands the two common
 * gradients to the base class and then sets whatever else that kind has. Nothing here reapplies a
 * style by itself, so a changed styleID or tint shows only after another ApplyStyle.
 */
#include "frontend/UIStyles.h"

#include "platform/engine/GameObject.h"

namespace Ostrel::UIStyles
{
namespace
{
// Keeps the list's order, so a name's position is the styleID that selects it: with "Dark" and
// "Light", "Light" is at 1. A list that is present but empty gives an empty result.
template <class Style>
std::vector<std::string> Names(const std::optional<std::vector<Style>>& list)
{
    if (!list)
    {
        return {"NO STYLES"};
    }
    std::vector<std::string> names;
    names.reserve(list->size());
    for (const Style& s : *list)
    {
        names.push_back(s.styleName);
    }
    return names;
}

void SetGradient(UI::GradientEffect* effect, const UI::Gradient& gradient)
{
    if (effect != nullptr)
    {
        effect->SetGradient(gradient);
    }
}

void SetColor(UI::Image* image, UI::Color color)
{
    if (image != nullptr)
    {
        image->SetColor(color);
    }
}

// The style the component names; the index is the scene's promise, as is the list.
template <class Style>
const Style& Pick(const std::optional<std::vector<Style>>& list, std::int32_t id)
{
    // The reference points into the sheet's own list, so it must not be kept across a change to
    // that list.
    return (*list)[static_cast<std::size_t>(id)];
}
}  // namespace

std::vector<std::string> UIStylesSheet::GetPanelStyles() const
{
    return Names(stylePanels);
}

std::vector<std::string> UIStylesSheet::GetPanelWellStyles() const
{
    return Names(stylePanelWells);
}

std::vector<std::string> UIStylesSheet::GetFloatPaneStyles() const
{
    return Names(styleFloatPanes);
}

void UIStyleBase::ApplyGradients(const UI::Gradient& background, const UI::Gradient& frame) const
{
    SetGradient(backgroundGradient.get(), background);
    SetGradient(frameGradient.get(), frame);
}

// stylesSheet is left out on purpose of the mapping: a cloned panel keeps using the same sheet,
// while its effects must be its own.
void UIStyleBase::RemapReferences(const Engine::CloneMap& map)
{
    backgroundGradient = map.Remap(backgroundGradient);
    frameGradient = map.Remap(frameGradient);
}

void UIStylePanel::ApplyStyle()
{
    const StylePanel& s = Pick(stylesSheet->stylePanels, styleID);
    ApplyGradients(s.backgroundGradient, s.frameGradient);
    // The cast gives null both for an unset handle and for a component that does not implement
    // StyledSheen; either way the sheen is skipped.
    if (auto* sheen = dynamic_cast<StyledSheen*>(baseSheen.get()))
    {
        sheen->SetColorGradient(s.sheenGradient);
    }
    SetColor(textureElementA.get(), s.textureElementA);
    SetColor(textureElementB.get(), s.textureElementB);
}

void UIStylePanel::RemapReferences(const Engine::CloneMap& map)
{
    UIStyleBase::RemapReferences(map);
    baseSheen = map.Remap(baseSheen);
    textureElementA = map.Remap(textureElementA);
    textureElementB = map.Remap(textureElementB);
}

void UIStylePanelWell::ApplyStyle()
{
    const StylePanelWell& s = Pick(stylesSheet->stylePanelWells, styleID);
    ApplyGradients(s.backgroundGradient, s.frameGradient);
    SetColor(textureElementA.get(), s.textureElementA);
    SetColor(textureElementB.get(), s.textureElementB);
}

void UIStylePanelWell::RemapReferences(const Engine::CloneMap& map)
{
    UIStyleBase::RemapReferences(map);
    textureElementA = map.Remap(textureElementA);
    textureElementB = map.Remap(textureElementB);
}

void UIStyleFloatPane::ApplyStyle()
{
    const StyleFloatPane& s = Pick(stylesSheet->styleFloatPanes, styleID);
    ApplyGradients(s.backgroundGradient, s.frameGradient);
}

}  // namespace Ostrel::UIStyles
