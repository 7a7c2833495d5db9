#pragma once
// Pooling of scene objects: objects handed back are kept asleep (inactive, under one root)
// and handed out again for the same template, so a level reaches a steady state without
// creating objects. The pool's owner implements ObjectPool; ObjectPoolAux runs it.

#include <memory>
#include <memory_resource>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace Kv4
{
// A pending timed return.
struct ObjectReaper
{
    float timer = 0;
    Engine::Handle<Engine::Object> instance;
};

// The state of one pool. Its containers draw on a memory pool of their own, so that taking and
// returning objects in a steady state allocates nothing. A copy starts with an empty pool.
class ObjectPool
{
public:
    using InstanceHandle = Engine::Handle<Engine::Object>;
    using TemplateHandle = Engine::Handle<const Engine::Object>;

    ObjectPool();
    ObjectPool(const ObjectPool& other);
    ObjectPool& operator=(const ObjectPool& other);
    virtual ~ObjectPool();

private:
    // Declared first: the containers below are built on it and must go before it.
    std::unique_ptr<std::pmr::unsynchronized_pool_resource> memory_;

public:
    // Each live pooled object and the template it was made from.
    std::pmr::unordered_map<InstanceHandle, TemplateHandle> lively;
    // Per template, the sleeping objects, last in first out. The handles are weak: an object
    // destroyed elsewhere (a scene unload) reads as empty and is skipped.
    std::pmr::unordered_map<TemplateHandle, std::pmr::vector<InstanceHandle>> sleepers;
    std::vector<ObjectReaper> reapers;
    // Where pooled objects are kept, live and asleep; null keeps them at the scene's top level.
    // It must outlive the pool's objects or be reset.
    Engine::Transform* sleepersRoot = nullptr;
};

class ObjectPoolAux
{
public:
    // Empties the pool (its owner calls it once when created).
    static void StartPool(ObjectPool* pool);
    // Counts the timed returns down by the frame time; the owner calls it every frame.
    static void UpdatePool(ObjectPool* pool);
    // Returns every object with a pending timed return now, in list order (the owner calls it
    // when it is destroyed).
    static void ClearPool(ObjectPool* pool);

    // Pops a sleeper of `templ`: its object when that still exists and is a T, else null.
    template <class T>
    static T* GetPoolObject(ObjectPool* pool, const Engine::Object* templ)
    {
        Engine::Object* o = PopSleeper(pool, templ);
        if constexpr (std::is_same_v<T, Engine::GameObject>)
        {
            // GameObject is final: its exact type answers without a full dynamic cast.
            return o != nullptr && typeid(*o) == typeid(Engine::GameObject)
                       ? static_cast<Engine::GameObject*>(o)
                       : nullptr;
        }
        else
        {
            return dynamic_cast<T*>(o);
        }
    }

    // A live object of `templ`, reused when one sleeps, active, at the world pose given and
    // with unit local scale.
    static Engine::GameObject* InstantiatePooled(ObjectPool* pool, const Engine::GameObject* templ,
                                                 glm::vec3 position, glm::quat rotation);
    static Engine::GameObject* InstantiatePooled(ObjectPool* pool, const Engine::GameObject* templ,
                                                 glm::vec3 position, glm::quat rotation,
                                                 float lifeTime);
    // A live object of `templ` (a scene object or a component) without a new placement.
    template <class T>
    requires std::is_base_of_v<Engine::Object, T>
    static T* InstantiatePooled(ObjectPool* pool, const T* templ)
    {
        T* instance = GetPoolObject<T>(pool, templ);
        if (instance == nullptr && templ != nullptr)
        {
            if constexpr (std::is_same_v<T, Engine::GameObject>)
            {
                instance = Engine::Instantiate(templ);
            }
            else
            {
                instance = Engine::Instantiate<T>(templ);
            }
        }
        Wake(pool, instance);
        if (instance != nullptr)
        {
            RecordLive(pool, instance, templ);
        }
        return instance;
    }
    template <class T>
    requires std::is_base_of_v<Engine::Object, T>
    static T* InstantiatePooled(ObjectPool* pool, const T* templ, float lifeTime)
    {
        T* instance = InstantiatePooled<T>(pool, templ);
        DestroyPooled(pool, instance, lifeTime);
        return instance;
    }

    // Returns an object now: a live pooled one goes to sleep, anything else is destroyed.
    static void DestroyPooled(ObjectPool* pool, Engine::GameObject* o);
    static void DestroyPooled(ObjectPool* pool, Engine::Object* o);
    // Returns an object after `time` seconds.
    static void DestroyPooled(ObjectPool* pool, Engine::Object* o, float time);
    // Files a live object as a sleeper of `templ`.
    static void PutToSleep(ObjectPool* pool, const Engine::Object* templ, Engine::Object* o);
    static void Reap(ObjectPool* pool, Engine::Object* o);

    // Makes sure `templ` has at least `count` sleepers.
    template <class T>
    requires std::is_base_of_v<Engine::Object, T>
    static void WarmPool(ObjectPool* pool, const T* templ, int count)
    {
        if (count <= 0)
        {
            return;
        }
        std::vector<T*> taken;
        taken.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            taken.push_back(InstantiatePooled<T>(pool, templ));
        }
        for (T* instance : taken)
        {
            DestroyPooled(pool, instance);
        }
    }

private:
    static Engine::Object* PopSleeper(ObjectPool* pool, const Engine::Object* templ);
    // Activates the object's scene object and keeps it under the pool's root.
    static void Wake(ObjectPool* pool, Engine::Object* instance);
    static void RecordLive(ObjectPool* pool, Engine::Object* instance, const Engine::Object* templ);
};

}  // namespace Kv4
