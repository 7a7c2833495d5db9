#pragma once
// The menu components' references to other objects, as scene files give them: a child path
// below the component's object, or "." for the object itself. The paths are kept until the
// component wakes and resolved then; a reference already set (by code) is left alone.

#include <string>
#include <type_traits>

#include "game/SceneChildren.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace FE
{
inline Engine::GameObject* ObjectAt(const Engine::Component& c, const std::string& path)
{
    return path == "." ? c.gameObject() : GameFlow::ChildNamed(c, path);
}

template <class T>
void ResolveRef(const Engine::Component& c, const std::string& path, Engine::Handle<T>& out)
{
    if (out || path.empty())
    {
        return;
    }
    if (Engine::GameObject* object = ObjectAt(c, path))
    {
        if constexpr (std::is_same_v<T, Engine::GameObject>)
        {
            out = object;
        }
        else
        {
            out = object->GetComponent<T>();
        }
    }
}
}  // namespace FE
