#pragma once
// The level's spawner: owns the scene-object pool and hands spawn values to new objects. A
// caller stores the new object's values one by one (each key once), then spawns; the spawner
// moves the pending values to the new object's spawn-aware components, so each value is read
// by exactly one spawn. Reached through static operations acting on the current instance.

#include <any>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "foundation/ObjectPool.h"
#include "game/InstantiationData.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

class PrefabSpawner final : public Engine::Component, public Kv4::ObjectPool
{
public:
    PrefabSpawner() = default;
    PrefabSpawner(const PrefabSpawner& other) = default;
    ~PrefabSpawner() override;

    static PrefabSpawner* instance() { return instance_; }
    static bool Ready() { return instance_ != nullptr; }

    // Adds one value to the pending store. A key stored twice before a spawn is a programming
    // error: it is logged and the first value stays.
    static void StoreInstantiationData(InstantiationDataType type, std::any value);
    // The pending store (values not yet consumed by a spawn).
    static const InstantiationData& pendingData() { return instantiationData_; }

    // Pooled spawns that consume the pending store (also when they fail). Null without a
    // spawner or template.
    static Engine::GameObject* Spawn(const Engine::GameObject* templ, glm::vec3 position,
                                     glm::quat rotation);
    static Engine::GameObject* Spawn(const Engine::GameObject* templ, glm::vec3 position,
                                     glm::quat rotation, float t);
    // The built-in template of that name; null (logged) when there is none.
    static Engine::GameObject* Spawn(std::string_view name, glm::vec3 position, glm::quat rotation);
    template <class T>
    requires std::is_base_of_v<Engine::Component, T>
    static T* Spawn(const T* templ)
    {
        if (!CheckReadyToSpawn())
        {
            return nullptr;
        }
        T* spawned = Kv4::ObjectPoolAux::InstantiatePooled<T>(instance_, templ);
        ConfigureSpawned(spawned != nullptr ? spawned->gameObject() : nullptr);
        return spawned;
    }
    // A new object outside the pool; returning it destroys it. Configured with the store
    // itself, which is then emptied.
    static Engine::GameObject* SpawnNoPool(const Engine::GameObject* templ, glm::vec3 position,
                                           glm::quat rotation);

    // Pooled instances without spawn values: the pending store is left as it is.
    static Engine::GameObject* InstantiatePooled(const Engine::GameObject* templ,
                                                 glm::vec3 position, glm::quat rotation);
    static Engine::GameObject* InstantiatePooled(const Engine::GameObject* templ,
                                                 glm::vec3 position, glm::quat rotation,
                                                 float duration);
    template <class T>
    requires std::is_base_of_v<Engine::Object, T>
    static T* InstantiatePooled(const T* templ)
    {
        return CheckReady() ? Kv4::ObjectPoolAux::InstantiatePooled<T>(instance_, templ) : nullptr;
    }
    // A timed pooled instance, or null when `limit` capped spawns of the template's name
    // happened this frame already.
    static Engine::GameObject* InstantiatePooledLimited(const Engine::GameObject* templ,
                                                        glm::vec3 position, glm::quat rotation,
                                                        float duration, int limit);
    // Counts one capped spawn of `name` this frame; false once `limit` were counted.
    static bool ShouldSpawn(const std::string& name, int limit);

    // Returns to the pool now; an object that did not come from the pool is destroyed.
    static void Despawn(Engine::Object* o);
    static void DestroyPooled(Engine::Object* o) { Despawn(o); }
    static void DestroyPooled(Engine::Object* o, float time);

    template <class T>
    requires std::is_base_of_v<Engine::Object, T>
    static void WarmPool(const T* templ, int numObjects)
    {
        if (CheckReady())
        {
            Kv4::ObjectPoolAux::WarmPool<T>(instance_, templ, numObjects);
        }
    }

    // Where pooled objects live: `spawnRoot` when set, else the top of the spawner's object.
    Engine::Transform* sleepersRoot() const;
    void SetSleepersRoot(Engine::Transform* root);
    Engine::Transform* spawnRoot = nullptr;

    std::unordered_map<std::string, int> spawnedThisFrame;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    static bool CheckReady();
    // As CheckReady; a spawn that cannot happen still consumes the pending values, so they
    // never reach an unrelated later spawn.
    static bool CheckReadyToSpawn();
    // Moves the pending store into a fresh record and configures the object with it.
    static void ConfigureSpawned(Engine::GameObject* spawned);
    static void ConfigureTree(Engine::GameObject* spawned, const InstantiationData& data);

    static inline PrefabSpawner* instance_ = nullptr;
    static inline InstantiationData instantiationData_;
};
