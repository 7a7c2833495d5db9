#pragma once
// What a launch, a spawn or a blast put into the world: every component of a kind on the
// active objects of the active scene.

#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace TestSupport
{
template <class T>
std::vector<T*> InActiveScene()
{
    std::vector<T*> all;
    std::vector<Engine::GameObject*> roots;
    Engine::SceneManager::GetActiveScene().GetRootGameObjects(roots);
    for (Engine::GameObject* root : roots)
    {
        std::vector<T*> found;
        root->GetComponentsInChildren<T>(found);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}
}  // namespace TestSupport
