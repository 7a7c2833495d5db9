#pragma once
// Scene files name a component's parts by child object name ("title=Hint/Title"); these keep
// the names until Awake and find the children then.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace GameFlow
{
// The items of a ';'-separated list, empty items skipped.
inline std::vector<std::string_view> SplitList(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty())
    {
        const std::size_t cut = text.find(';');
        if (cut != 0)
        {
            out.push_back(text.substr(0, cut));
        }
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    }
    return out;
}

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

// The member of the first (name, member) entry of `table` named `key`; null when none is.
template <class Table>
auto FindField(const Table& table, std::string_view key) -> decltype(table[0].second)
{
    for (const auto& [name, member] : table)
    {
        if (name == key)
        {
            return member;
        }
    }
    return nullptr;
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
