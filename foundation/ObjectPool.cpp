/*
 * Hands out scene objects by template and takes them back for reuse. An object is recorded in
 * lively with its template while in use, and moves to that template's list in sleepers when
 * returned. InstantiatePooled pops a sleeper or creates an object, activates it and records it;
 * DestroyPooled reverses this, and destroys what the pool does not know as live. Timed returns
 * wait in reapers until UpdatePool, called each frame, finds them due. StartPool comes first
 * because it forgets all records, and ClearPool returns what is still pending.
 */
#include "foundation/ObjectPool.h"

#include <algorithm>
#include <typeinfo>

#include "foundation/Debug.h"
#include "platform/engine/Time.h"

namespace Kv4
{
namespace
{
// GameObject is final, so its exact type answers without a full dynamic cast.
Engine::GameObject* AsGameObject(Engine::Object* o)
{
    return o != nullptr && typeid(*o) == typeid(Engine::GameObject)
               ? static_cast<Engine::GameObject*>(o)
               : nullptr;
}

// Resolves either kind of pooled object to the scene object that can be activated and parented:
// itself, or a component's owner. Other kinds give null.
Engine::GameObject* SceneObjectOf(Engine::Object* o)
{
    if (Engine::GameObject* go = AsGameObject(o))
    {
        return go;
    }
    if (auto* c = dynamic_cast<Engine::Component*>(o))
    {
        return c->gameObject();
    }
    return nullptr;
}

bool IsGone(Engine::Object* o)
{
    if (o == nullptr)
    {
        return true;
    }
    // An object marked for destruction is gone at the end of the frame: never hand it out.
    if (Engine::GameObject* go = AsGameObject(o))
    {
        return go->isDestroying();
    }
    if (auto* c = dynamic_cast<Engine::Component*>(o))
    {
        // A component is no use without its owner, so it also counts as gone when the owner is
        // missing or being destroyed.
        return c->isDestroying() || c->gameObject() == nullptr || c->gameObject()->isDestroying();
    }
    return false;
}
}  // namespace

// memory_ is declared before the maps and so is built first; both maps then draw on it.
ObjectPool::ObjectPool()
    : memory_(std::make_unique<std::pmr::unsynchronized_pool_resource>()),
      lively(memory_.get()),
      sleepers(memory_.get())
{
}

ObjectPool::ObjectPool(const ObjectPool& other) : ObjectPool()
{
    // Only the root is copied. With the records copied as well, two pools could hand out the same
    // sleeping object.
    sleepersRoot = other.sleepersRoot;
}

ObjectPool& ObjectPool::operator=(const ObjectPool& other)
{
    if (this != &other)
    {
        // The containers are emptied but keep their own memory resource; objects they referred to
        // are not destroyed.
        lively.clear();
        sleepers.clear();
        reapers.clear();
        sleepersRoot = other.sleepersRoot;
    }
    return *this;
}

ObjectPool::~ObjectPool() = default;

void ObjectPoolAux::StartPool(ObjectPool* pool)
{
    if (pool == nullptr)
    {
        return;
    }
    // Only the records go: objects already handed out stay in the scene, and returning them later
    // destroys them instead of putting them to sleep.
    pool->lively.clear();
    pool->sleepers.clear();
    pool->reapers.clear();
}

void ObjectPoolAux::UpdatePool(ObjectPool* pool)
{
    if (pool == nullptr)
    {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    auto& reapers = pool->reapers;
    // From the last entry to the first; a reap may add entries, so the index is clamped.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(reapers.size()) - 1; i >= 0;
         i = std::min<std::ptrdiff_t>(i - 1, static_cast<std::ptrdiff_t>(reapers.size()) - 1))
    {
        const float left = reapers[static_cast<std::size_t>(i)].timer - dt;
        // A timer that reaches exactly zero is due: 0.5 left with a 0.5 frame returns the object
        // now.
        if (left > 0)
        {
            reapers[static_cast<std::size_t>(i)].timer = left;
            continue;
        }
        Engine::Object* instance = reapers[static_cast<std::size_t>(i)].instance.get();
        // The entry is removed before the reap, because deactivation callbacks may change the list
        // and make i point at another entry. The object is read first for the same reason; if it
        // no longer exists, the reap ignores the null.
        reapers.erase(reapers.begin() + i);
        Reap(pool, instance);
    }
}

void ObjectPoolAux::ClearPool(ObjectPool* pool)
{
    if (pool == nullptr)
    {
        return;
    }
    // Goes by index and rereads the size, since a reap may append entries and move the storage.
    // Entries added that way are returned in this same pass.
    for (std::size_t i = 0; i < pool->reapers.size(); ++i)
    {
        Reap(pool, pool->reapers[i].instance.get());
    }
    pool->reapers.clear();
}

Engine::Object* ObjectPoolAux::PopSleeper(ObjectPool* pool, const Engine::Object* templ)
{
    if (pool == nullptr || templ == nullptr)
    {
        return nullptr;
    }
    // find, unlike operator[], leaves no empty list behind for a template that was never pooled.
    const auto found = pool->sleepers.find(ObjectPool::TemplateHandle(templ));
    if (found == pool->sleepers.end() || found->second.empty())
    {
        return nullptr;
    }
    Engine::Object* instance = found->second.back().get();
    found->second.pop_back();
    // A popped sleeper that is gone is dropped and null returned, even if others wait below it.
    // The caller then creates a new object, and the next call tries the next sleeper.
    return IsGone(instance) ? nullptr : instance;
}

void ObjectPoolAux::Wake(ObjectPool* pool, Engine::Object* instance)
{
    Engine::GameObject* go = SceneObjectOf(instance);
    if (go == nullptr)
    {
        return;
    }
    go->SetActive(true);
    // Without a pool or a root the object goes to the scene's top level.
    go->transform()->SetParent(pool != nullptr ? pool->sleepersRoot : nullptr, false);
}

void ObjectPoolAux::RecordLive(ObjectPool* pool, Engine::Object* instance,
                               const Engine::Object* templ)
{
    if (pool == nullptr)
    {
        return;
    }
    // try_emplace keeps the first record, so an object recorded twice stays filed under its
    // original template and the second attempt is only logged.
    const auto [it, added] = pool->lively.try_emplace(ObjectPool::InstanceHandle(instance),
                                                      ObjectPool::TemplateHandle(templ));
    if (!added)
    {
        Debug::LogErrorf("ObjectPoolAux: '{0}' is already live in the pool", instance->name());
    }
}

Engine::GameObject* ObjectPoolAux::InstantiatePooled(ObjectPool* pool,
                                                     const Engine::GameObject* templ,
                                                     glm::vec3 position, glm::quat rotation)
{
    // A null template also yields null here, and the check below then ends the call.
    Engine::GameObject* instance = GetPoolObject<Engine::GameObject>(pool, templ);
    Engine::Transform* root = pool != nullptr ? pool->sleepersRoot : nullptr;
    if (instance == nullptr)
    {
        if (templ == nullptr)
        {
            return nullptr;
        }
        instance = Engine::Instantiate(templ, position, rotation);
        if (instance == nullptr)
        {
            return nullptr;
        }
        // Only a new object needs this; one returned through DestroyPooled was put under the root
        // when it went to sleep.
        instance->transform()->SetParent(root, false);
    }
    // Placed before it wakes: what it starts on waking (a navigation agent joining the mesh)
    // sees its new place, not where it went to sleep.
    Engine::Transform* t = instance->transform();
    // Applies to new objects too, after parenting, so that the requested world pose holds whatever
    // the root's own placement.
    t->SetPositionAndRotation(position, rotation);
    // Clears any scale left from the previous use.
    t->SetLocalScale(glm::vec3(1.0f));
    instance->SetActive(true);
    RecordLive(pool, instance, templ);
    return instance;
}

Engine::GameObject* ObjectPoolAux::InstantiatePooled(ObjectPool* pool,
                                                     const Engine::GameObject* templ,
                                                     glm::vec3 position, glm::quat rotation,
                                                     float lifeTime)
{
    Engine::GameObject* instance = InstantiatePooled(pool, templ, position, rotation);
    // A failed creation passes null, which is ignored; without a pool no return is scheduled.
    DestroyPooled(pool, instance, lifeTime);
    return instance;
}

void ObjectPoolAux::DestroyPooled(ObjectPool* pool, Engine::GameObject* o)
{
    // The cast selects the Object overload; without it this method would call itself forever.
    DestroyPooled(pool, static_cast<Engine::Object*>(o));
}

void ObjectPoolAux::DestroyPooled(ObjectPool* pool, Engine::Object* o)
{
    if (o == nullptr)
    {
        return;
    }
    Engine::GameObject* go = SceneObjectOf(o);
    const ObjectPool::InstanceHandle key(o);
    // The empty iterator only gives both branches one type. It is never compared, because the null
    // pool is tested first.
    const auto found = pool != nullptr ? pool->lively.find(key) : decltype(pool->lively.end()){};
    if (pool == nullptr || found == pool->lively.end())
    {
        // Never taken from this pool, or already returned. A component goes with its object:
        // destroying the component alone would leave a live husk behind.
        Engine::Destroy(go != nullptr ? static_cast<Engine::Object*>(go) : o);
        return;
    }
    // Copied out before deactivation, since a callback that changes lively could invalidate the
    // iterator.
    const ObjectPool::TemplateHandle templ = found->second;
    if (go != nullptr)
    {
        // Can run callbacks that reach this pool again, so the live record stays in place until
        // they have finished.
        go->SetActive(false);
        go->transform()->SetParent(pool->sleepersRoot, false);
    }
    // A deactivation callback may already have returned it; file it only once.
    const auto still = pool->lively.find(key);
    if (still != pool->lively.end())
    {
        pool->lively.erase(still);
        // Added at the back, where PopSleeper takes from, so the object returned last is reused
        // first. The list is created on the template's first return.
        pool->sleepers[templ].push_back(key);
    }
}

void ObjectPoolAux::DestroyPooled(ObjectPool* pool, Engine::Object* o, float time)
{
    if (pool == nullptr || o == nullptr)
    {
        return;
    }
    // A time of zero or less does not return the object at once; it goes back at the next
    // UpdatePool.
    pool->reapers.push_back(ObjectReaper{time, ObjectPool::InstanceHandle(o)});
}

void ObjectPoolAux::PutToSleep(ObjectPool* pool, const Engine::Object* templ, Engine::Object* o)
{
    if (pool == nullptr || o == nullptr)
    {
        return;
    }
    // Only the records change: the object is neither deactivated nor moved under the root, so the
    // caller must have done that. Erasing an object that is not live does nothing.
    pool->lively.erase(ObjectPool::InstanceHandle(o));
    pool->sleepers[ObjectPool::TemplateHandle(templ)].push_back(ObjectPool::InstanceHandle(o));
}

void ObjectPoolAux::Reap(ObjectPool* pool, Engine::Object* o)
{
    // Null is not a scene object, so it takes the second branch, where DestroyPooled ignores it.
    if (Engine::GameObject* go = AsGameObject(o))
    {
        DestroyPooled(pool, go);
    }
    else
    {
        DestroyPooled(pool, o);
    }
}

}  // namespace Kv4
