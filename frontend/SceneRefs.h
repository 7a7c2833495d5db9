#pragma once
// The menu components' references to other objects, as scene files give them: a child path
// below the component's object, or "." for the object itself, with "#N" at the end for the Nth
// (from 0) component of the kind on that object. The paths are kept until the component wakes
// and resolved then; a reference already set (by code) is left alone.

#include <cstdlib>
#include <string>
#include <vector>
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
    std::string where = path;
    std::size_t index = 0;
    if (const std::size_t hash = path.rfind('#'); hash != std::string::npos)
    {
        where = path.substr(0, hash);
        index = static_cast<std::size_t>(std::atoi(path.c_str() + hash + 1));
    }
    if (Engine::GameObject* object = ObjectAt(c, where))
    {
        if constexpr (std::is_same_v<T, Engine::GameObject>)
        {
            out = object;
        }
        else
        {
            std::vector<T*> found;
            object->GetComponents<T>(found);
            out = index < found.size() ? found[index] : nullptr;
        }
    }
}
}  // namespace FE
