/*
 * Registers four component classes, each under a fixed text name; the text is written apart from
 * the class, so renaming a class does not change the name scenes use.
 */
#include "commerce/CommerceComponents.h"

#include "commerce/GDPRHelper.h"
#include "commerce/GooglePlayServicesHelper.h"
#include "meta/MetaAnalytics.h"
#include "platform/engine/ComponentTypes.h"

namespace Commerce
{
void RegisterComponentTypes()
{
    Engine::ComponentTypes::Register<MetaAnalytics>("MetaAnalytics");
    Engine::ComponentTypes::Register<Kv4::GDPRHelper>("GDPRHelper");
    Engine::ComponentTypes::Register<Kv4::GooglePlayServicesHelper>("GooglePlayServicesHelper");
    Engine::ComponentTypes::Register<Kv4::FacebookHelper>("FacebookHelper");
}
}  // namespace Commerce
