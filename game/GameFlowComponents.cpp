#include "game/GameFlowComponents.h"

#include "game/AndroidBoot.h"
#include "game/LoadSplash.h"
#include "game/SplashScreen.h"
#include "game/VirtualJoystick.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "services/DownloadHelper.h"

namespace GameFlow
{
void RegisterComponentTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<FE::AndroidBoot>("AndroidBoot");
    ComponentTypes::Register<Kv4::DownloadHelper>("DownloadHelper");
    ComponentTypes::Register<FE::LoadSplash>("LoadSplash");
    ComponentTypes::Register<SplashScreen>("SplashScreen");
    ComponentTypes::Register<VirtualJoystick>("VirtualJoystick");
    // The interface pieces these scenes are made of.
    ComponentTypes::Register<UI::RectTransform>("RectTransform");
    ComponentTypes::Register<UI::Canvas>("Canvas");
    ComponentTypes::Register<UI::CanvasGroup>("CanvasGroup");
    ComponentTypes::Register<UI::Image>("Image");
    ComponentTypes::Register<UI::Text>("Text");
}
}  // namespace GameFlow
