#pragma once
// The base of managers that belong to no scene: the first read of `instance()` creates a
// persistent scene object named "@@ " + the class name carrying the one T. After that object
// is destroyed, the next read creates a fresh one.
//
//   class GameDataManager : public Singleton<GameDataManager> { ... };
//   GameDataManager::instance()->...

#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/TypeName.h"

template <class T>
class Singleton : public Engine::Component
{
public:
    static T* instance()
    {
        if (T* existing = _instance.get())
        {
            return existing;
        }
        // Built inactive so that T's Awake already finds itself as the instance.
        Engine::GameObject* object = Engine::GameObject::Create("@@ " + Engine::TypeName<T>());
        object->SetActive(false);
        T* created = object->AddComponent<T>();
        _instance = created;
        Engine::DontDestroyOnLoad(object);
        object->SetActive(true);
        return created;
    }

    // Whether a live instance exists; never creates one.
    static bool HasInstance() { return static_cast<bool>(_instance); }

protected:
    Singleton() = default;
    Singleton(const Singleton& other) = default;

private:
    static inline Engine::Handle<T> _instance;
};
