/*
 * Turns two lists of child paths into object handles and switches those objects on or off on
 * request. SetSceneProperty only stores the text, and Awake resolves it once, so the properties
 * must be set before the component wakes. Start then logs both lists as they were resolved. TurnOn
 * touches only the first list and TurnOff only the second, so neither call undoes the other.
 */
#include "game/SniperOnOff.h"

#include "foundation/Debug.h"
#include "platform/engine/Console.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Transform.h"

namespace GameFlow
{
namespace
{
void AddPaths(const Engine::Component& owner, const std::string& paths,
              std::vector<Engine::Handle<Engine::GameObject>>& list)
{
    for (std::string_view path : Engine::Invariant::Split(paths, ';'))
    {
        // Empty pieces are skipped, so "Crate;;Lamp" adds two objects and logs no error.
        if (path.empty())
        {
            continue;
        }
        if (Engine::Transform* t = owner.transform()->Find(path))
        {
            list.emplace_back(t->gameObject());
        }
        else
        {
            Kv4::Debug::LogErrorf("{0}: no object {1} to switch", owner.name(), path);
        }
    }
}

std::string ListText(const std::vector<Engine::Handle<Engine::GameObject>>& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        // An object that is gone still gets its line, as "nr:1 null", so the numbers match the
        // list positions.
        const Engine::GameObject* go = list[i].get();
        text += "nr:" + std::to_string(i) + " " +
                (go != nullptr ? go->name() + " (GameObject)" : std::string("null")) + "\n";
    }
    return text;
}
}  // namespace

bool OnOffLists::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "on")
    {
        onPaths_ = std::string(value);
        return true;
    }
    if (key == "off")
    {
        offPaths_ = std::string(value);
        return true;
    }
    return false;
}

void OnOffLists::Awake()
{
    AddPaths(*this, onPaths_, ToTurnOn);
    AddPaths(*this, offPaths_, ToTurnOff);
}

void OnOffLists::Start()
{
    Engine::Console::Write(Engine::LogLevel::Log, "###### On List #######\n" + ListText(ToTurnOn) +
                                                      "###### Off List #######\n" +
                                                      ListText(ToTurnOff));
}

void OnOffLists::TurnOn()
{
    for (const auto& go : ToTurnOn)
    {
        // The handles were taken in Awake, and an object may have been removed since then.
        if (go)
        {
            go->SetActive(true);
        }
    }
}

void OnOffLists::TurnOff()
{
    for (const auto& go : ToTurnOff)
    {
        if (go)
        {
            go->SetActive(false);
        }
    }
}

}  // namespace GameFlow
