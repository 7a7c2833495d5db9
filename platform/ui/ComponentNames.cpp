/*
 * Ties toolkit component types to the strings that scene files use for them, with one Register
 * call per type on the engine's ComponentTypes. It keeps no state of its own and nothing here runs
 * by itself, so these names are known only after the function has been called.
 */
#include "platform/ui/ComponentNames.h"

#include "platform/engine/ComponentTypes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/LayoutGroups.h"
#include "platform/ui/RichText.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectables.h"

namespace UI
{
void RegisterComponentTypes()
{
    using Engine::ComponentTypes;
    // The string is written out apart from the class, so renaming a class leaves existing scene
    // files valid, while changing a string breaks the scenes that use it.
    ComponentTypes::Register<RectTransform>("RectTransform");
    ComponentTypes::Register<Canvas>("Canvas");
    ComponentTypes::Register<CanvasScaler>("CanvasScaler");
    ComponentTypes::Register<CanvasGroup>("CanvasGroup");
    ComponentTypes::Register<GraphicRaycaster>("GraphicRaycaster");
    ComponentTypes::Register<Image>("Image");
    ComponentTypes::Register<RawImage>("RawImage");
    ComponentTypes::Register<Mask>("Mask");
    ComponentTypes::Register<GradientEffect>("GradientEffect");
    ComponentTypes::Register<Text>("Text");
    ComponentTypes::Register<RichText>("RichText");
    ComponentTypes::Register<Button>("Button");
    ComponentTypes::Register<Toggle>("Toggle");
    ComponentTypes::Register<ToggleGroup>("ToggleGroup");
    ComponentTypes::Register<Slider>("Slider");
    ComponentTypes::Register<InputField>("InputField");
    ComponentTypes::Register<ScrollRect>("ScrollRect");
    ComponentTypes::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    ComponentTypes::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    ComponentTypes::Register<GridLayoutGroup>("GridLayoutGroup");
    ComponentTypes::Register<ContentSizeFitter>("ContentSizeFitter");
    ComponentTypes::Register<LayoutElement>("LayoutElement");
    ComponentTypes::Register<EventSystem>("EventSystem");
}
}  // namespace UI
