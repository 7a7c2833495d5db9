/*
 * Keeps a process-wide map from type names to factory functions, which Add uses to put a component
 * on an object.
 */
#include "platform/engine/ComponentTypes.h"

#include <map>
#include <utility>

#include "platform/engine/Console.h"

namespace Engine
{
namespace
{
ComponentTypes::Registry& Factories()
{
    // Built on first use, so registrations made during static initialisation find it ready.
    static ComponentTypes::Registry factories;
    return factories;
}
}  // namespace

void ComponentTypes::Register(std::string name, Factory factory)
{
    // Registering a name again replaces its factory.
    Factories()[std::move(name)] = factory;
}

bool ComponentTypes::Has(std::string_view name)
{
    return Factories().count(name) != 0;
}

ComponentTypes::Registry ComponentTypes::Registered()
{
    return Factories();
}

void ComponentTypes::Restore(Registry registry)
{
    // Names registered since the set was taken are dropped.
    Factories() = std::move(registry);
}

Component* ComponentTypes::Add(GameObject& object, std::string_view name)
{
    auto it = Factories().find(name);
    if (it == Factories().end())
    {
        Console::Write(
            LogLevel::Error,
            "[ERROR]Unknown component type '" + std::string(name) + "' on '" + object.name() + "'",
            &object);
        return nullptr;
    }
    return it->second(object);
}

}  // namespace Engine
