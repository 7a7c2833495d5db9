#pragma once
// Scene objects: a name, an active flag, a layer, a transform and components. Objects live in
// a scene (or, as templates, outside every scene, where no callback ever runs) and are owned
// by the engine; game code keeps Handle<GameObject> to test whether one still exists.

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/ComponentCast.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

namespace Engine
{
class GameObject final : public Object
{
public:
    ~GameObject() override;

    // A new active object at the top level of the active scene (of the scene being built,
    // inside a scene builder).
    static GameObject* Create(std::string name = "New Game Object");
    // A new template: outside every scene, never active in the hierarchy, never updated.
    // Instantiate copies it. Templates live until the world is reset.
    static GameObject* CreateTemplate(std::string name);
    // The first object active in the hierarchy with this name, in any loaded scene.
    static GameObject* Find(std::string_view name);

    const std::string& name() const override { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    int layer() const { return layer_; }
    // Layers are 0 to 31; any other value is refused with an error line.
    void SetLayer(int layer);

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }
    Scene scene() const;
    bool isTemplate() const;
    bool isDestroying() const { return destroying_; }

    template <class T, class... Args>
    requires std::is_base_of_v<Component, T> T* AddComponent(Args&&... args)
    {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        if constexpr (std::is_copy_constructible_v<T>)
        {
            SetCloner(*raw, &CopyComponent<T>);
        }
        Attach(std::move(component));
        return raw;
    }
    // Adds a component made elsewhere (a clone or a registered type); returns it.
    Component* AddComponent(std::unique_ptr<Component> component);

    // Lookups by type (a component class or any interface a component implements). Objects
    // not active in the hierarchy are skipped unless `includeInactive` is set; the object
    // itself comes first. Components being destroyed are still found until the end of frame.
    template <class T>
    T* GetComponent() const
    {
        for (const auto& c : components_)
        {
            if (auto* t = ComponentCast<T>(c.get()))
            {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const
    {
        for (const auto& c : components_)
        {
            if (auto* t = ComponentCast<T>(c.get()))
            {
                out.push_back(t);
            }
        }
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const
    {
        if (!includeInactive && !activeInHierarchy_)
        {
            return nullptr;
        }
        if (T* t = GetComponent<T>())
        {
            return t;
        }
        for (std::size_t i = 0; i < transform_.childCount(); ++i)
        {
            if (T* t = transform_.GetChild(i)->gameObject()->GetComponentInChildren<T>(
                    includeInactive))
            {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const
    {
        if (!includeInactive && !activeInHierarchy_)
        {
            return;
        }
        GetComponents<T>(out);
        for (std::size_t i = 0; i < transform_.childCount(); ++i)
        {
            transform_.GetChild(i)->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
        }
    }
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const
    {
        for (const Transform* t = &transform_; t != nullptr; t = t->parent())
        {
            const GameObject* go = t->gameObject();
            if (!includeInactive && !go->activeInHierarchy_)
            {
                continue;
            }
            if (T* found = go->GetComponent<T>())
            {
                return found;
            }
        }
        return nullptr;
    }

    std::size_t componentCount() const { return components_.size(); }
    Component* GetComponentAt(std::size_t index) const
    {
        return index < components_.size() ? components_[index].get() : nullptr;
    }

private:
    friend struct WorldAccess;
    friend class Transform;

    explicit GameObject(std::string name);
    template <class T>
    static std::unique_ptr<Component> CopyComponent(const Component& c)
    {
        return std::make_unique<T>(static_cast<const T&>(c));
    }
    static void SetCloner(Component& c, std::unique_ptr<Component> (*cloner)(const Component&));
    void Attach(std::unique_ptr<Component> component);

    std::string name_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    int layer_ = 0;
    int sceneHandle_ = 0;           // top-level objects only; children use their root's
    std::int32_t worldIndex_ = -1;  // place in the world's object table
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroying_ = false;
};

// Marks an object (with its children and components) or a component for destruction at the
// end of the frame. Its routines stop at once; null and objects already marked are ignored.
void Destroy(Object* object);
// Keeps the object's top-level object alive across single scene loads.
void DontDestroyOnLoad(Object* object);

// Which copy of each template object and component an instantiation made.
class CloneMap
{
public:
    // The copy of `original`, or `original` itself when it was not part of the template.
    template <class T>
    T* Remap(T* original) const
    {
        if (original == nullptr)
        {
            return nullptr;
        }
        auto it = map_.find(static_cast<const Object*>(original));
        return it == map_.end() ? original : static_cast<T*>(it->second);
    }
    template <class T>
    Handle<T> Remap(const Handle<T>& original) const
    {
        return Handle<T>(Remap(original.get()));
    }
    Transform* Remap(Transform* original) const;

private:
    friend struct WorldAccess;
    std::unordered_map<const Object*, Object*> map_;
};

// Deep copies of a template or of any object tree: every object with its components (each
// component type copies its own fields), the root named after the original with "(Clone)".
// The copy goes to the top level of the active scene, or under `parent`.
GameObject* Instantiate(const GameObject* original);
GameObject* Instantiate(const GameObject* original, glm::vec3 position, glm::quat rotation);
GameObject* Instantiate(const GameObject* original, glm::vec3 position, glm::quat rotation,
                        Transform* parent);
GameObject* Instantiate(const GameObject* original, Transform* parent,
                        bool worldPositionStays = false);
// Copies the component's object and returns the matching component of the copy.
Component* InstantiateComponent(const Component* original, const glm::vec3* position,
                                const glm::quat* rotation);
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original)
{
    return dynamic_cast<T*>(InstantiateComponent(original, nullptr, nullptr));
}
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original, glm::vec3 position,
                                                        glm::quat rotation)
{
    return dynamic_cast<T*>(InstantiateComponent(original, &position, &rotation));
}

template <class T>
T* Component::GetComponent() const
{
    return owner_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const
{
    return owner_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const
{
    return owner_->GetComponentInParent<T>(includeInactive);
}

}  // namespace Engine
