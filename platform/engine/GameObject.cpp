/*
 * Creates and finds game objects, attaches components and marks objects for destruction, with
 * WorldAccess giving access to the shared world state. An object belongs to a scene or to the
 * template scene; components attached to templates stay out of the update list, and templates can
 * be neither destroyed nor made persistent here. Activity changes are stored on the object first
 * and then passed on through WorldAccess.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name)
{
    GameObject* object =
        WorldAccess::NewObject(std::move(name), WorldAccess::TargetSceneForNewObjects(), nullptr);
    WorldAccess::Refresh(*object);
    return object;
}

GameObject* GameObject::CreateTemplate(std::string name)
{
    return WorldAccess::NewObject(std::move(name), WorldState::kTemplateScene, nullptr);
}

// Matches the whole name, and only objects active in the hierarchy. Roots are tried first, scene
// by scene, so a root wins over a nested object of the same name; then every object is tried in
// list order. Null means no match.
GameObject* GameObject::Find(std::string_view name)
{
    WorldState& w = WorldAccess::State();
    for (const auto& scene : w.scenes)
    {
        for (GameObject* root : scene->roots)
        {
            if (root->activeInHierarchy_ && root->name_ == name)
            {
                return root;
            }
        }
    }
    for (const auto& object : w.objects)
    {
        if (object->activeInHierarchy_ && object->name_ == name)
        {
            return object.get();
        }
    }
    return nullptr;
}

void GameObject::SetActive(bool active)
{
    if (activeSelf_ == active)
    {
        return;
    }
    activeSelf_ = active;
    WorldAccess::Refresh(*this);
}

void GameObject::SetLayer(int layer)
{
    // A rejected layer, such as -1 or 32, leaves the old one in place.
    if (layer < 0 || layer > 31)
    {
        Console::Write(LogLevel::Error,
                       Format("A game object can only be in one layer. The layer needs to be in "
                              "the range [0...31], not {0}",
                              layer),
                       this);
        return;
    }
    layer_ = layer;
}

Scene GameObject::scene() const
{
    const int handle = WorldAccess::SceneOf(*this);
    // A handle of zero or less gives a default Scene.
    return handle > 0 ? WorldAccess::MakeScene(handle) : Scene();
}

bool GameObject::isTemplate() const
{
    return WorldAccess::SceneOf(*this) == WorldState::kTemplateScene;
}

void GameObject::SetCloner(Component& c, std::unique_ptr<Component> (*cloner)(const Component&))
{
    c.cloner_ = cloner;
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component)
{
    if (!component)
    {
        return nullptr;
    }
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

void GameObject::Attach(std::unique_ptr<Component> component)
{
    // Stays valid after the move below, which passes on ownership and leaves the component where
    // it is in memory.
    Component& c = *component;
    c.owner_ = this;
    c.flags_ = 0;
    components_.push_back(std::move(component));
    WorldState& w = WorldAccess::State();
    if (!isTemplate())
    {
        // listIndex_ is the position in updateList; updateSkips grows in step so that the same
        // index fits both.
        c.listIndex_ = static_cast<std::int32_t>(w.updateList.size());
        w.updateList.push_back(&c);
        w.updateSkips.push_back(0);
    }
    // A component added during destruction is still owned and listed, but it is marked too and not
    // activated here.
    if (destroying_)
    {
        c.flags_ |= Component::kDestroying;
        return;
    }
    if (activeInHierarchy_)
    {
        WorldAccess::ActivateComponent(c);
    }
}

Transform* CloneMap::Remap(Transform* original) const
{
    if (original == nullptr)
    {
        return nullptr;
    }
    return Remap(original->gameObject())->transform();
}

void Destroy(Object* object)
{
    if (object == nullptr)
    {
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(object))
    {
        if (go->isTemplate())
        {
            Console::Write(LogLevel::Error,
                           "[ERROR]Destroying a template is not permitted: " + go->name(), go);
            return;
        }
        // Only marks the object, so it is not deleted by this call.
        WorldAccess::MarkDestroy(*go);
    }
    else if (auto* c = dynamic_cast<Component*>(object))
    {
        if (c->gameObject()->isTemplate())
        {
            Console::Write(
                LogLevel::Error,
                "[ERROR]Destroying a template's component is not permitted: " + c->name(), c);
            return;
        }
        WorldAccess::MarkDestroy(*c);
    }
}

void DontDestroyOnLoad(Object* object)
{
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (go == nullptr)
    {
        if (auto* c = dynamic_cast<Component*>(object))
        {
            go = c->gameObject();
        }
    }
    if (go == nullptr || go->isTemplate())
    {
        return;
    }
    // Given a child or a component, the root above it is what moves, and the hierarchy with it.
    GameObject* root = go->transform()->root()->gameObject();
    SceneRecord& persistent = WorldAccess::PersistentScene();
    if (WorldAccess::SceneOf(*root) == persistent.handle)
    {
        return;
    }
    // The root leaves its old scene before it joins the persistent one.
    WorldAccess::DetachRoot(*root);
    WorldAccess::AttachRoot(*root, persistent.handle);
}

}  // namespace Engine
