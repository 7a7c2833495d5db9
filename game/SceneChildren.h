#pragma once
// Scene files name a component's parts by child object name ("title=Hint/Title"); these keep
// the names until Awake and find the children then.

#include <span>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace GameFlow
{
// Stores `value` in the slot of `key` among `keys`; false when `key` is none of them.
inline bool SetChildName(std::span<const std::string_view> keys, std::span<std::string> names,
                         std::string_view key, std::string_view value)
{
    for (std::size_t i = 0; i < keys.size() && i < names.size(); ++i)
    {
        if (key == keys[i])
        {
            names[i] = std::string(value);
            return true;
        }
    }
    return false;
}

// The child at `path` below the component's object; null for an empty path or none there.
inline Engine::GameObject* ChildNamed(const Engine::Component& c, const std::string& path)
{
    Engine::Transform* t = path.empty() ? nullptr : c.transform()->Find(path);
    return t != nullptr ? t->gameObject() : nullptr;
}

// The child's component of type T, when `target` is not set yet.
template <class T>
void FindChildComponent(const Engine::Component& c, const std::string& path,
                        Engine::Handle<T>& target)
{
    if (!target)
    {
        if (Engine::GameObject* child = ChildNamed(c, path))
        {
            target = child->GetComponent<T>();
        }
    }
}
}  // namespace GameFlow
