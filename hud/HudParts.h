#pragma once
// The HUD's widgets name their parts by child path in the scene file; these find the parts once
// the widget wakes and switch them on and off only on change.

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/SceneChildren.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/PropertyText.h"
#include "platform/ui/Gradient.h"

namespace FE::HudParts
{
// The object at `path` below `owner`, or its component of type T; unchanged when none is there.
template <class T>
void FindPart(const Engine::Component& owner, std::string_view path, Engine::Handle<T>& out)
{
    if (Engine::GameObject* o = GameFlow::ChildNamed(owner, std::string(path)))
    {
        if constexpr (std::is_same_v<T, Engine::GameObject>)
        {
            out = o;
        }
        else
        {
            out = o->GetComponent<T>();
        }
    }
}

// One entry per path of the ';' list; a missing part keeps its place, so indices still match
// the scene's list.
template <class T>
void FindParts(const Engine::Component& owner, std::string_view paths,
               std::vector<Engine::Handle<T>>& out)
{
    out.clear();
    for (std::string_view path : GameFlow::SplitList(paths))
    {
        Engine::Handle<T> part;
        FindPart(owner, path, part);
        out.push_back(part);
    }
}

// The child paths a scene file gives a widget, by key, kept until the widget wakes; a key given
// twice takes its last path.
class PartPaths
{
public:
    // Keeps `path` when `key` is one of `keys`; false (nothing kept) otherwise.
    bool Keep(std::span<const std::string_view> keys, std::string_view key, std::string_view path)
    {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
        {
            return false;
        }
        paths_.emplace_back(std::string(key), std::string(path));
        return true;
    }

    // The part at the key's path; unchanged without a path or a part there.
    template <class T>
    void Find(const Engine::Component& owner, std::string_view key, Engine::Handle<T>& out) const
    {
        if (const std::string* path = PathOf(key))
        {
            FindPart(owner, *path, out);
        }
    }
    template <class T>
    void FindList(const Engine::Component& owner, std::string_view key,
                  std::vector<Engine::Handle<T>>& out) const
    {
        if (const std::string* path = PathOf(key))
        {
            FindParts(owner, *path, out);
        }
    }

private:
    const std::string* PathOf(std::string_view key) const
    {
        for (auto it = paths_.rbegin(); it != paths_.rend(); ++it)
        {
            if (it->first == key)
            {
                return &it->second;
            }
        }
        return nullptr;
    }

    std::vector<std::pair<std::string, std::string>> paths_;
};

// A gradient from a scene text: one colour "r,g,b,a" (flat) or two, "from/to".
inline bool ReadGradient(std::string_view text, UI::Gradient& out)
{
    const std::size_t slash = text.find('/');
    glm::vec4 from{1.0f};
    glm::vec4 to{1.0f};
    if (!Engine::PropertyText::ReadVector4(text.substr(0, slash), from))
    {
        return false;
    }
    to = from;
    if (slash != std::string_view::npos &&
        !Engine::PropertyText::ReadVector4(text.substr(slash + 1), to))
    {
        return false;
    }
    out = UI::Gradient(from, to);
    return true;
}

// The signed angle in degrees from `from` to `to`, counter-clockwise positive; 0 when either
// is zero.
inline float SignedAngle(glm::vec2 from, glm::vec2 to)
{
    const float lengths = glm::length(from) * glm::length(to);
    if (!(lengths > 0))
    {
        return 0;
    }
    const float cosine = glm::clamp(glm::dot(from, to) / lengths, -1.0f, 1.0f);
    const float angle = glm::degrees(std::acos(cosine));
    return from.x * to.y - from.y * to.x < 0 ? -angle : angle;
}

inline void SetActive(Engine::GameObject* o, bool active)
{
    if (o != nullptr && o->activeSelf() != active)
    {
        o->SetActive(active);
    }
}

template <class T>
void EnablePart(const Engine::Handle<T>& c, bool enabled)
{
    if (T* t = c.get(); t != nullptr && t->enabled() != enabled)
    {
        t->SetEnabled(enabled);
    }
}
}  // namespace FE::HudParts
