#pragma once
// Component types by name, so scene files can name the components of their objects.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine/GameObject.h"

namespace Engine
{
class ComponentTypes
{
public:
    using Factory = Component* (*)(GameObject& object);

    template <class T>
    requires(std::is_base_of_v<Component, T>&&
                 std::is_default_constructible_v<T>) static void Register(std::string name)
    {
        Register(
            std::move(name),
            +[](GameObject& object) -> Component* { return object.AddComponent<T>(); });
    }
    static void Register(std::string name, Factory factory);
    static bool Has(std::string_view name);
    // A new component of the named type added to `object`; null (logged) for an unknown name.
    static Component* Add(GameObject& object, std::string_view name);

    // The registrations as they stand, and putting such a set back whole: for a caller that
    // must leave the process's names as it found them (each test case registers its own).
    using Registry = std::map<std::string, Factory, std::less<>>;
    static Registry Registered();
    static void Restore(Registry registry);
};

}  // namespace Engine
