// Deep copies of object trees.
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
namespace
{
// Copies without running any callback: the copies stay inactive in the hierarchy until the
// root is refreshed at the end.
GameObject* CopyTree(const GameObject& source, Transform* parent, int sceneHandle, CloneMap& map,
                     std::vector<Component*>& copies)
{
    GameObject* copy = WorldAccess::NewObject(source.name(), sceneHandle, parent);
    // Each copy is recorded beside its source so that references between parts of the tree can be
    // redirected once every copy exists.
    WorldAccess::AddMapping(map, &source, copy);
    copy->SetLayer(source.layer());
    WorldAccess::SetActiveSelfQuietly(*copy, source.activeSelf());
    Transform* t = copy->transform();
    const Transform* s = source.transform();
    t->SetLocalPosition(s->localPosition());
    t->SetLocalRotation(s->localRotation());
    t->SetLocalScale(s->localScale());
    for (std::size_t i = 0; i < source.componentCount(); ++i)
    {
        const Component* original = source.GetComponentAt(i);
        std::unique_ptr<Component> clone;
        WorldAccess::Guard(original, [&] { clone = original->Clone(); });
        // A component that yields no clone is left out: it gets no mapping and no entry in
        // `copies`, and the remaining components are still copied.
        if (!clone)
        {
            continue;
        }
        Component* added = copy->AddComponent(std::move(clone));
        WorldAccess::AddMapping(map, original, added);
        copies.push_back(added);
    }
    // Children come after the components and take the new transform as parent, so the recursion
    // keeps the order and shape of the source.
    for (std::size_t i = 0; i < s->childCount(); ++i)
    {
        CopyTree(*s->GetChild(i)->gameObject(), t, sceneHandle, map, copies);
    }
    return copy;
}

// Builds the whole tree unattached, redirects references, sets the root's pose and only then
// attaches and refreshes it, so callbacks find a finished copy. `position` and `rotation` must be
// given together, since only `position` is tested.
GameObject* InstantiateImpl(const GameObject* original, const glm::vec3* position,
                            const glm::quat* rotation, Transform* parent, bool worldPositionStays)
{
    if (original == nullptr)
    {
        return nullptr;
    }
    if (parent != nullptr &&
        (parent->gameObject()->isTemplate() || parent->gameObject()->isDestroying()))
    {
        Console::Write(LogLevel::Error,
                       "[ERROR]Cannot instantiate '" + original->name() +
                           "' under a template or an object being destroyed",
                       original);
        return nullptr;
    }
    CloneMap map;
    std::vector<Component*> copies;
    // The root starts without a parent even when one is given. So `parent` may lie inside
    // `original`: the copies are not yet in the tree being walked, and the recursion ends.
    GameObject* root =
        CopyTree(*original, nullptr, WorldAccess::TargetSceneForNewObjects(), map, copies);
    root->SetName(original->name() + "(Clone)");
    // Needs the full map: a component may refer to a child that was copied after it.
    for (Component* c : copies)
    {
        WorldAccess::Guard(c, [&] { WorldAccess::Remap(*c, map); });
    }

    Transform* t = root->transform();
    const Transform* o = original->transform();
    if (position != nullptr)
    {
        t->SetLocalPosition(*position);
        t->SetLocalRotation(*rotation);
        worldPositionStays = true;  // a given pose is a world pose
    }
    else if (parent == nullptr || worldPositionStays)
    {
        // The root has no parent yet, so its local pose is its world pose. With a parent and no
        // `worldPositionStays` this is skipped, and the local pose from CopyTree is taken relative
        // to the new parent.
        t->SetLocalPosition(o->position());
        t->SetLocalRotation(o->rotation());
    }
    if (parent != nullptr)
    {
        t->SetParent(parent, worldPositionStays);  // refreshes: Awake and OnEnable run here
    }
    WorldAccess::Refresh(*root);
    return root;
}
}  // namespace

GameObject* Instantiate(const GameObject* original)
{
    return InstantiateImpl(original, nullptr, nullptr, nullptr, false);
}

GameObject* Instantiate(const GameObject* original, glm::vec3 position, glm::quat rotation)
{
    return InstantiateImpl(original, &position, &rotation, nullptr, true);
}

GameObject* Instantiate(const GameObject* original, glm::vec3 position, glm::quat rotation,
                        Transform* parent)
{
    return InstantiateImpl(original, &position, &rotation, parent, true);
}

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays)
{
    return InstantiateImpl(original, nullptr, nullptr, parent, worldPositionStays);
}

Component* InstantiateComponent(const Component* original, const glm::vec3* position,
                                const glm::quat* rotation)
{
    if (original == nullptr)
    {
        return nullptr;
    }
    const GameObject* source = original->gameObject();
    // Searching by position rather than by type tells apart several components of one class on the
    // same object.
    std::size_t index = 0;
    while (index < source->componentCount() && source->GetComponentAt(index) != original)
    {
        ++index;
    }
    GameObject* copy = InstantiateImpl(source, position, rotation, nullptr, true);
    return copy != nullptr ? copy->GetComponentAt(index) : nullptr;
}

}  // namespace Engine
