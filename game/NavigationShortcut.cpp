/*
 * Carries a zombie through a passage in two steps, switching scene objects at each. Scene
 * properties are kept as names until Start resolves them into handles, so the lists are empty
 * before that. ThiefArrived remembers the zombie and passes it the holder object; EndShortcut uses
 * that memory to pass it the end cover.
 */
#include "game/NavigationShortcut.h"

#include <array>

#include "foundation/Debug.h"
#include "game/EnemyServices.h"
#include "game/LevelMarkers.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Transform.h"

namespace GameFlow
{
namespace
{
// The order matters: Start takes indexes 0 to 3 as the object lists, 4 as the holder and 5 as the
// end cover, and names_ is indexed the same way.
constexpr std::array<std::string_view, 6> kKeys = {"activateStart", "deactivateStart",
                                                   "activateEnd",   "deactivateEnd",
                                                   "thiefHolder",   "thiefEndCover"};

void SetActive(const std::vector<Engine::Handle<Engine::GameObject>>& objects, bool active)
{
    for (const auto& o : objects)
    {
        // Objects destroyed since Start are skipped.
        if (Engine::GameObject* go = o.get())
        {
            go->SetActive(active);
        }
    }
}
}  // namespace

bool NavigationShortcut::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "animationCue")
    {
        animationCue = std::string(value);
        return true;
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i)
    {
        if (key == kKeys[i])
        {
            names_[i] = std::string(value);
            return true;
        }
    }
    return false;
}

void NavigationShortcut::Start()
{
    // Every object of the level exists by now, whatever order the scene listed them in.
    std::vector<Engine::Handle<Engine::GameObject>>* lists[] = {&activateStart, &deactivateStart,
                                                                &activateEnd, &deactivateEnd};
    for (std::size_t i = 0; i < kKeys.size(); ++i)
    {
        for (std::string_view name : Engine::Invariant::Split(names_[i], ';'))
        {
            if (name.empty())
            {
                continue;
            }
            // Objects below the passage may start inactive; others are found while active.
            Engine::Transform* below = transform()->Find(name);
            Engine::GameObject* go =
                below != nullptr ? below->gameObject() : Engine::GameObject::Find(name);
            if (go == nullptr)
            {
                Kv4::Debug::LogErrorf("Shortcut {0}: no object {1}", this->name(), name);
                continue;
            }
            if (i < 4)
            {
                lists[i]->emplace_back(go);
            }
            else if (i == 4)
            {
                // The holder and the end cover are single handles, so if several names are given
                // the last one that resolves wins.
                thiefHolder = go;
            }
            else if (CoverPoint* cover = go->GetComponent<CoverPoint>())
            {
                thiefEndCover = cover;
            }
            else
            {
                Kv4::Debug::LogErrorf("Shortcut {0}: {1} is no cover point", this->name(), name);
            }
        }
        names_[i].clear();
    }
}

void NavigationShortcut::ThiefArrived(Engine::GameObject* thiefObject)
{
    // Only one zombie is remembered; a later arrival replaces it, and EndShortcut then acts on the
    // newer one.
    _thief = thiefObject;
    SetActive(activateStart, true);
    SetActive(deactivateStart, false);
    if (auto* animator = GetComponent<Anim::Animator>();
        animator != nullptr && !animationCue.empty())
    {
        animator->SetTrigger(animationCue);
    }
    // An object without a ShortcutPassenger still triggers the switches and the animation above,
    // but gets no holder. The holder passed on is null if its name was not resolved.
    if (auto* passenger =
            thiefObject != nullptr ? thiefObject->GetComponent<ShortcutPassenger>() : nullptr)
    {
        passenger->StartShortcut(thiefHolder.get());
    }
}

void NavigationShortcut::EndShortcut()
{
    SetActive(activateEnd, true);
    SetActive(deactivateEnd, false);
    Engine::GameObject* zombie = _thief.get();
    // The zombie may have been destroyed on the way. The passage's own objects are switched before
    // this check, so the passage still reaches its end state.
    if (zombie == nullptr)
    {
        return;
    }
    if (auto* passenger = zombie->GetComponent<ShortcutPassenger>())
    {
        passenger->EndShortcut(thiefEndCover.get());
    }
}

}  // namespace GameFlow
