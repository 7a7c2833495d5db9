/*
 * Runs two small scene components and registers the menu component types under text names. Both
 * components receive settings as key and value text and act on them in Awake, so a setting has to
 * arrive before then: a later one changes the stored field but neither looks up the sheen again
 * nor recomputes the drag threshold.
 */
#include "frontend/UIHelper.h"

#include <cmath>

#include "frontend/SceneRefs.h"
#include "platform/engine/PropertyText.h"
#include "platform/input/Input.h"

namespace Ostrel::UIComponent
{
void UIButtonExternalTrigger::Awake()
{
    // Resolved once here; the play and stop calls use the handle and never read the path.
    FE::ResolveRef(*this, sheenPath_, sheenAnim);
}

void UIButtonExternalTrigger::PlaySheen()
{
    // The handle is read at each call, and a null result makes the call do nothing, here and in
    // StopSheen.
    if (UIAnim::UIAnimSheen* sheen = sheenAnim.get())
    {
        sheen->PlayOnce();
    }
}

void UIButtonExternalTrigger::StopSheen()
{
    if (UIAnim::UIAnimSheen* sheen = sheenAnim.get())
    {
        // Stop comes first, so the reset acts on an animation already told to stop.
        sheen->Stop();
        sheen->Reset();
    }
}

bool UIButtonExternalTrigger::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "sheenAnim")
    {
        sheenPath_ = std::string(value);
        return true;
    }
    return false;
}
}  // namespace Ostrel::UIComponent

namespace FE
{
int DPIAdjustor::ThresholdFor(float dpi) const
{
    // Halves go to the even neighbour.
    const float pixels = dpi > 0 ? dpi * targetThreshold / referenceDPI : targetThreshold;
    // With the defaults of 7 pixels at 326 dpi, a 489 dpi screen gives 10.5 and so 10, a 163 dpi
    // screen gives 3.5 and so 4, and a reported 0 keeps 7.
    return static_cast<int>(std::nearbyint(pixels));
}

void DPIAdjustor::Awake()
{
    // An event system already set wins; otherwise the component's own object is searched. If that
    // finds none, no threshold is written.
    if (!eventSystem)
    {
        eventSystem = GetComponent<UI::EventSystem>();
    }
    if (UI::EventSystem* events = eventSystem.get())
    {
        events->pixelDragThreshold = ThresholdFor(Input::System::screen().dpi);
    }
}

bool DPIAdjustor::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "targetThreshold")
    {
        return Engine::PropertyText::ReadNonNegative(value, targetThreshold);
    }
    if (key == "referenceDPI")
    {
        return Engine::PropertyText::ReadNonNegative(value, referenceDPI);
    }
    return false;
}
}  // namespace FE

#include "frontend/UIController.h"
#include "frontend/UINavButton.h"
#include "frontend/UIOptionsScreen.h"
#include "frontend/ChapterScreens.h"
#include "frontend/SmallPopups.h"
#include "frontend/StoryScreen.h"
#include "frontend/UIPerksScreen.h"
#include "frontend/UIPlayScreen.h"
#include "frontend/UIStoreScreen.h"
#include "frontend/UIModal.h"
#include "platform/engine/ComponentTypes.h"

namespace Ostrel::UIComponent
{
void RegisterElementComponentTypes()
{
    using Engine::ComponentTypes;
    // The text is separate from the C++ name and omits the namespace, as with FE::EnergyIndicator
    // below; renaming a class does not change it.
    ComponentTypes::Register<UIAnim::UIAnimPanel>("UIAnimPanel");
    ComponentTypes::Register<UIAnim::UIAnimSkrim>("UIAnimSkrim");
    ComponentTypes::Register<UIAnim::UIAnimBounceWobble>("UIAnimBounceWobble");
    ComponentTypes::Register<UIAnim::UIAnimFlash>("UIAnimFlash");
    ComponentTypes::Register<UIAnim::UIAnimSheen>("UIAnimSheen");
    ComponentTypes::Register<UIScreen>("UIScreen");
    ComponentTypes::Register<UIPopup>("UIPopup");
    ComponentTypes::Register<UIShade>("UIShade");
    ComponentTypes::Register<UINav>("UINav");
    ComponentTypes::Register<UIModal>("UIModal");
    ComponentTypes::Register<UIController>("UIController");
    ComponentTypes::Register<UINavButton>("UINavButton");
    ComponentTypes::Register<UIPlayScreen>("UIPlayScreen");
    ComponentTypes::Register<UIOptionsScreen>("UIOptionsScreen");
    RegisterChapterComponentTypes();
    RegisterStoryComponentTypes();
    RegisterSmallPopupComponentTypes();
    ComponentTypes::Register<FE::EnergyIndicator>("EnergyIndicator");
    ComponentTypes::Register<UIPerksScreen>("UIPerksScreen");
    ComponentTypes::Register<PerkGrid>("PerkGrid");
    ComponentTypes::Register<PerkGridItem>("PerkGridItem");
    ComponentTypes::Register<PerkInfoPopup>("PerkInfoPopup");
    ComponentTypes::Register<PerkRewardPopup>("PerkRewardPopup");
    ComponentTypes::Register<ActivePerkItem>("ActivePerkItem");
    ComponentTypes::Register<UIStoreScreen>("UIStoreScreen");
    ComponentTypes::Register<ConfirmPurchasePopup>("ConfirmPurchasePopup");
    ComponentTypes::Register<SkuGrid>("SkuGrid");
    ComponentTypes::Register<SkuGridItem>("SkuGridItem");
    ComponentTypes::Register<UIButtonExternalTrigger>("UIButtonExternalTrigger");
    ComponentTypes::Register<FE::DPIAdjustor>("DPIAdjustor");
}
}  // namespace Ostrel::UIComponent
