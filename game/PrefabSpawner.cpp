/*
 * Creates and returns scene objects through one shared pool, and passes each new object the values
 * its caller stored beforehand. Spawn checks that a spawner exists, takes an object from the pool,
 * empties the pending store and runs Configure on the object's components before returning it. The
 * InstantiatePooled calls share the pool but leave the store alone. The current instance and the
 * pending store are static, so an unfinished store-and-spawn sequence affects whoever spawns next.
 */
#include "game/PrefabSpawner.h"

#include <vector>

#include "foundation/Debug.h"
#include "platform/engine/Resources.h"

PrefabSpawner::~PrefabSpawner()
{
    // Another spawner may have become current in the meantime; only the current one clears the
    // pointer.
    if (instance_ == this)
    {
        instance_ = nullptr;
    }
}

void PrefabSpawner::Awake()
{
    // The spawner that woke last becomes the current one.
    instance_ = this;
    Kv4::ObjectPoolAux::StartPool(this);
    // The qualifier is needed because the method of the same name hides the pool's field.
    ObjectPool::sleepersRoot = sleepersRoot();
}

void PrefabSpawner::Update()
{
    Kv4::ObjectPoolAux::UpdatePool(this);
    // A frame for the spawn limits thus runs from one Update to the next; spawns made earlier in
    // the same engine frame count towards the previous span.
    spawnedThisFrame.clear();
}

void PrefabSpawner::OnDestroy()
{
    // The pool is cleared whether or not this spawner is still current, since it owns its own
    // pool.
    Kv4::ObjectPoolAux::ClearPool(this);
    ObjectPool::sleepersRoot = nullptr;
    if (instance_ == this)
    {
        instance_ = nullptr;
    }
}

Engine::Transform* PrefabSpawner::sleepersRoot() const
{
    if (spawnRoot != nullptr)
    {
        return spawnRoot;
    }
    return gameObject() != nullptr ? gameObject()->transform()->root() : nullptr;
}

// The pool keeps its own copy of the root, so a change after Awake must go through here; assigning
// spawnRoot alone does not reach it. Null falls back to the top of the spawner's own object.
void PrefabSpawner::SetSleepersRoot(Engine::Transform* root)
{
    spawnRoot = root;
    ObjectPool::sleepersRoot = sleepersRoot();
}

bool PrefabSpawner::CheckReady()
{
    if (instance_ == nullptr)
    {
        Kv4::Debug::LogError("PrefabSpawner: no spawner in the level");
        return false;
    }
    return true;
}

bool PrefabSpawner::CheckReadyToSpawn()
{
    if (CheckReady())
    {
        return true;
    }
    instantiationData_.Clear();
    return false;
}

void PrefabSpawner::StoreInstantiationData(InstantiationDataType type, std::any value)
{
    // Needs no spawner, so values can be stored before one exists.
    if (!instantiationData_.Add(type, std::move(value)))
    {
        Kv4::Debug::LogErrorf("Instantiation data of type {0} stored twice before a spawn",
                              InstantiationDataTypeName(type));
    }
}

void PrefabSpawner::ConfigureTree(Engine::GameObject* spawned, const InstantiationData& data)
{
    std::vector<Engine::Component*> components;
    // Components are gathered into a separate list first, so a Configure that adds children does
    // not disturb the loop and the additions are not visited.
    spawned->GetComponentsInChildren<Engine::Component>(components);
    for (Engine::Component* c : components)
    {
        auto* spawnable = dynamic_cast<ISpawnable*>(c);
        // Checked at each component's turn, so one that an earlier Configure switched off is
        // skipped.
        if (spawnable != nullptr && c->isActiveAndEnabled())
        {
            spawnable->Configure(data);
        }
    }
}

void PrefabSpawner::ConfigureSpawned(Engine::GameObject* spawned)
{
    // Emptied before any Configure runs, so a component may store values and spawn further
    // objects from inside its own Configure.
    InstantiationData data = std::move(instantiationData_);
    // A moved-from record is not guaranteed to be empty, so it is cleared explicitly. This also
    // drops the values when the spawn failed and there is nothing to configure.
    instantiationData_.Clear();
    if (spawned != nullptr)
    {
        ConfigureTree(spawned, data);
    }
}

Engine::GameObject* PrefabSpawner::Spawn(const Engine::GameObject* templ, glm::vec3 position,
                                         glm::quat rotation)
{
    if (!CheckReadyToSpawn())
    {
        return nullptr;
    }
    Engine::GameObject* spawned =
        Kv4::ObjectPoolAux::InstantiatePooled(instance_, templ, position, rotation);
    // Runs before the caller receives the object, so Configure cannot rely on anything the caller
    // sets afterwards.
    ConfigureSpawned(spawned);
    return spawned;
}

Engine::GameObject* PrefabSpawner::Spawn(const Engine::GameObject* templ, glm::vec3 position,
                                         glm::quat rotation, float t)
{
    if (!CheckReadyToSpawn())
    {
        return nullptr;
    }
    Engine::GameObject* spawned =
        Kv4::ObjectPoolAux::InstantiatePooled(instance_, templ, position, rotation, t);
    ConfigureSpawned(spawned);
    return spawned;
}

Engine::GameObject* PrefabSpawner::Spawn(std::string_view name, glm::vec3 position,
                                         glm::quat rotation)
{
    const Engine::GameObject* templ = Engine::Resources::Load(name);
    if (templ == nullptr)
    {
        Kv4::Debug::LogErrorf("PrefabSpawner: no template named {0}", name);
        // This path never reaches the Spawn below, so it has to discard the pending values itself.
        instantiationData_.Clear();
        return nullptr;
    }
    return Spawn(templ, position, rotation);
}

// Works without a spawner in the level, because neither the instance nor its pool is involved.
Engine::GameObject* PrefabSpawner::SpawnNoPool(const Engine::GameObject* templ, glm::vec3 position,
                                               glm::quat rotation)
{
    Engine::GameObject* spawned =
        templ != nullptr ? Engine::Instantiate(templ, position, rotation) : nullptr;
    if (spawned != nullptr)
    {
        ConfigureTree(spawned, instantiationData_);
    }
    // The components read the store directly, so it can be emptied only after they are done. A
    // null template ends here too and leaves no values behind.
    instantiationData_.Clear();
    return spawned;
}

Engine::GameObject* PrefabSpawner::InstantiatePooled(const Engine::GameObject* templ,
                                                     glm::vec3 position, glm::quat rotation)
{
    // Uses CheckReady and not CheckReadyToSpawn, which would wipe values meant for a later Spawn.
    return CheckReady()
               ? Kv4::ObjectPoolAux::InstantiatePooled(instance_, templ, position, rotation)
               : nullptr;
}

Engine::GameObject* PrefabSpawner::InstantiatePooled(const Engine::GameObject* templ,
                                                     glm::vec3 position, glm::quat rotation,
                                                     float duration)
{
    return CheckReady() ? Kv4::ObjectPoolAux::InstantiatePooled(instance_, templ, position,
                                                                rotation, duration)
                        : nullptr;
}

Engine::GameObject* PrefabSpawner::InstantiatePooledLimited(const Engine::GameObject* templ,
                                                            glm::vec3 position, glm::quat rotation,
                                                            float duration, int limit)
{
    // The null test has to come first because the name is read from the template. Templates with
    // the same name share one count.
    if (templ == nullptr || !ShouldSpawn(templ->name(), limit))
    {
        return nullptr;
    }
    return InstantiatePooled(templ, position, rotation, duration);
}

bool PrefabSpawner::ShouldSpawn(const std::string& name, int limit)
{
    if (!CheckReady())
    {
        return false;
    }
    auto [it, added] = instance_->spawnedThisFrame.try_emplace(name, 0);
    // With a limit of 2, the first two calls in a frame return true and the third returns false.
    // The first call for a name passes whatever the limit, because the limit is compared only when
    // an entry already exists.
    if (!added && it->second >= limit)
    {
        return false;
    }
    ++it->second;
    return true;
}

void PrefabSpawner::Despawn(Engine::Object* o)
{
    // Without a spawner there is no pool to return to, so the object is destroyed directly.
    if (instance_ == nullptr)
    {
        Engine::Destroy(o);
        return;
    }
    // The static type is the general Object, so the cast is what selects the pool's overload for
    // whole game objects.
    if (auto* go = dynamic_cast<Engine::GameObject*>(o))
    {
        Kv4::ObjectPoolAux::DestroyPooled(instance_, go);
        return;
    }
    Kv4::ObjectPoolAux::DestroyPooled(instance_, o);
}

void PrefabSpawner::DestroyPooled(Engine::Object* o, float time)
{
    if (instance_ == nullptr)
    {
        // The delay is not applied on this path.
        Engine::Destroy(o);
        return;
    }
    Kv4::ObjectPoolAux::DestroyPooled(instance_, o, time);
}
