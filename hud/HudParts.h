#pragma once
// The HUD's widgets name their parts by child path in the scene file; these find the parts once
// the widget wakes and switch them on and off only on change.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "game/SceneChildren.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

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
