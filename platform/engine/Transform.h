#pragma once
// Position, rotation and scale of a scene object, relative to its parent, and the object
// hierarchy itself. World values are computed from the parent chain when first read after a
// change anywhere up the chain, and kept until the next one. Setting a value the transform
// already holds, to the bit, is no change: its subtree keeps its world values and stamps (a
// standing zombie set to where it stands every frame leaves its bones' bodies alone).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Engine
{
class GameObject;

class Transform
{
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject* gameObject() const { return owner_; }

    glm::vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(glm::vec3 p) { Assign(localPosition_, p); }
    glm::quat localRotation() const { return localRotation_; }
    void SetLocalRotation(glm::quat r) { Assign(localRotation_, glm::normalize(r)); }
    glm::vec3 localScale() const { return localScale_; }
    void SetLocalScale(glm::vec3 s) { Assign(localScale_, s); }
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(glm::vec3 degrees);

    glm::vec3 position() const;
    void SetPosition(glm::vec3 p);
    glm::quat rotation() const;
    void SetRotation(glm::quat r);
    void SetPositionAndRotation(glm::vec3 p, glm::quat r);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(glm::vec3 degrees);
    // The product of the scales up the chain (exact without rotated non-uniform scales).
    glm::vec3 lossyScale() const;

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;

    // Changes (to a value no transform had before) each time the world pose is recomputed after
    // a change up the chain: a reader that kept the pose of a stamp can keep using it.
    std::uint64_t worldStamp() const
    {
        UpdateWorldValues();
        return worldStamp_;
    }

    glm::mat4 localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 TransformPoint(glm::vec3 p) const;
    glm::vec3 InverseTransformPoint(glm::vec3 p) const;
    glm::vec3 TransformDirection(glm::vec3 d) const;
    glm::vec3 InverseTransformDirection(glm::vec3 d) const;

    Transform* parent() const { return parent_; }
    // Re-parents (null: to the top level of the object's scene). With `worldPositionStays` the
    // world pose is kept and the local pose changes; otherwise the local pose is kept.
    // Refused (logged) when `parent` is this transform or one of its descendants, or when
    // only one of the two is a template.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    const Transform* root() const;
    std::size_t childCount() const { return children_.size(); }
    Transform* GetChild(std::size_t index) const
    {
        return index < children_.size() ? children_[index] : nullptr;
    }
    // A descendant by name or by a path of names ("Arm/Hand"); null when there is none.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    std::size_t GetSiblingIndex() const;
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // Moves it so that it stands at `index` among its siblings (the last place at most).
    void SetSiblingIndex(std::size_t index);

private:
    friend class GameObject;
    friend struct WorldAccess;

    // The world values of this transform and its whole subtree are stale. A stale transform's
    // descendants are all stale too, so a change stops walking down at the first stale one.
    void Invalidate();
    void LocalChanged()
    {
        localStale_ = true;
        Invalidate();
    }
    // Bits, not values: -0 and +0, or two NaNs, are not the same setting.
    template <class T>
    void Assign(T& local, const T& value)
    {
        if (std::memcmp(&local, &value, sizeof(T)) != 0)
        {
            local = value;
            LocalChanged();
        }
    }
    // Brings the cached world values up to date with the parent chain.
    void UpdateWorldValues() const;

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    mutable bool stale_ = true;
    mutable bool localStale_ = true;
    mutable glm::mat4 localMatrix_{1.0f};
    mutable glm::mat4 worldMatrix_{1.0f};
    mutable glm::vec3 worldPosition_{0.0f};
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 worldScale_{1.0f};
    mutable std::uint64_t worldStamp_ = 0;
};

}  // namespace Engine
