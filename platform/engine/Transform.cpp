/*
 * Answers pose questions in world space from stored local values, and turns world-space settings
 * back into local ones. Setters end in Assign, which marks the subtree through Invalidate when the
 * bits differ; world getters first call UpdateWorldValues, which climbs the parents as far as
 * needed. Each link is held twice, in the child's parent_ and in the parent's children_, and
 * SetParent changes both together. A transform without a parent is listed with its scene instead,
 * through WorldAccess.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
glm::vec3 Transform::localEulerAngles() const
{
    return EulerAngles(localRotation_);
}

void Transform::SetLocalEulerAngles(glm::vec3 degrees)
{
    Assign(localRotation_, Euler(degrees));
}

void Transform::Invalidate()
{
    // Stopping here is right because UpdateWorldValues freshens a parent before its child, so a
    // fresh transform cannot stand under a stale one. Clearing stale_ in any other order would
    // leave descendants with old poses.
    if (stale_)
    {
        return;
    }
    stale_ = true;
    for (Transform* child : children_)
    {
        child->Invalidate();
    }
}

void Transform::UpdateWorldValues() const
{
    if (!stale_)
    {
        return;
    }
    // One counter serves all transforms and hands out 1 first, so the initial worldStamp_ of 0 is
    // not given again. The stamp is taken before the parent's update: a child may get 7 and its
    // parent 8, so compare stamps for equality, not order.
    static std::uint64_t lastStamp = 0;
    worldStamp_ = ++lastStamp;
    // A moved parent does not set this flag, so the local matrix is rebuilt only after a change to
    // the transform's own values. The product scales first, then rotates, then translates.
    if (localStale_)
    {
        localMatrix_ = glm::translate(glm::mat4(1.0f), localPosition_) *
                       glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
        localStale_ = false;
    }
    if (parent_ != nullptr)
    {
        parent_->UpdateWorldValues();
        worldMatrix_ = parent_->worldMatrix_ * localMatrix_;
        worldPosition_ = glm::vec3(parent_->worldMatrix_ * glm::vec4(localPosition_, 1.0f));
        worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
        worldScale_ = parent_->worldScale_ * localScale_;
    }
    else
    {
        worldMatrix_ = localMatrix_;
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    stale_ = false;
}

glm::vec3 Transform::position() const
{
    UpdateWorldValues();
    return worldPosition_;
}

void Transform::SetPosition(glm::vec3 p)
{
    // The parent's inverse matrix brings the point into its space: under an unrotated parent at
    // (10,0,0) with scale 2, world (14,0,0) is stored as (2,0,0).
    Assign(localPosition_, parent_ != nullptr ? parent_->InverseTransformPoint(p) : p);
}

glm::quat Transform::rotation() const
{
    UpdateWorldValues();
    return worldRotation_;
}

void Transform::SetRotation(glm::quat r)
{
    r = glm::normalize(r);
    // World rotation is parent times local, so the local one is the parent's inverse times the
    // world one. Quaternion products do not commute, so the order matters.
    Assign(localRotation_,
           parent_ != nullptr ? glm::normalize(glm::inverse(parent_->rotation()) * r) : r);
}

void Transform::SetPositionAndRotation(glm::vec3 p, glm::quat r)
{
    SetPosition(p);
    SetRotation(r);
}

glm::vec3 Transform::eulerAngles() const
{
    return EulerAngles(rotation());
}

void Transform::SetEulerAngles(glm::vec3 degrees)
{
    SetRotation(Euler(degrees));
}

glm::vec3 Transform::lossyScale() const
{
    UpdateWorldValues();
    return worldScale_;
}

glm::vec3 Transform::forward() const
{
    return rotation() * kForward;
}
glm::vec3 Transform::right() const
{
    return rotation() * kRight;
}
glm::vec3 Transform::up() const
{
    return rotation() * kUp;
}

glm::mat4 Transform::localToWorldMatrix() const
{
    UpdateWorldValues();
    return worldMatrix_;
}

glm::mat4 Transform::worldToLocalMatrix() const
{
    return glm::inverse(localToWorldMatrix());
}

glm::vec3 Transform::TransformPoint(glm::vec3 p) const
{
    return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 p) const
{
    return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::TransformDirection(glm::vec3 d) const
{
    return rotation() * d;
}

glm::vec3 Transform::InverseTransformDirection(glm::vec3 d) const
{
    return glm::inverse(rotation()) * d;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    if (parent == parent_)
    {
        return;
    }
    // Such a link would close a loop, and the upward walks in root and IsChildOf would not end.
    if (parent == this || (parent != nullptr && parent->IsChildOf(this)))
    {
        Console::Write(LogLevel::Error,
                       "[ERROR]Cannot make '" + owner_->name() +
                           "' a child of itself or of its own descendant",
                       owner_);
        return;
    }
    if (parent != nullptr && parent->gameObject()->isTemplate() != owner_->isTemplate())
    {
        Console::Write(LogLevel::Error,
                       "[ERROR]Cannot mix a template and a scene object in one hierarchy: '" +
                           owner_->name() + "'",
                       owner_);
        return;
    }
    if (owner_->isDestroying() || (parent != nullptr && parent->gameObject()->isDestroying()))
    {
        return;
    }

    // Read while the old parent is still linked; after the switch these calls would answer for the
    // new place. The scene is read here too, since an object that loses its parent becomes a root
    // of that scene.
    const glm::vec3 worldPosition = position();
    const glm::quat worldRotation = rotation();
    const glm::vec3 worldScale = lossyScale();
    const int oldScene = WorldAccess::SceneOf(*owner_);

    if (parent_ != nullptr)
    {
        auto& siblings = parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    }
    else
    {
        WorldAccess::DetachRoot(*owner_);
    }
    parent_ = parent;
    if (parent_ != nullptr)
    {
        parent_->children_.push_back(this);
    }
    else
    {
        WorldAccess::AttachRoot(*owner_, oldScene);
    }
    // Needed even before the setters below, which skip it when the new bits equal the old.
    // localStale_ stays as it is because the local matrix does not depend on the parent.
    Invalidate();

    if (worldPositionStays)
    {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        // Scale is divided axis by axis: world 6 under a parent of 2 becomes local 3. Where the
        // parent's axis is 0, the world value is taken as it is instead of dividing by zero.
        const glm::vec3 parentScale = parent_ != nullptr ? parent_->lossyScale() : glm::vec3(1);
        SetLocalScale(glm::vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                                parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                                parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z));
    }
    WorldAccess::Refresh(*owner_);
}

Transform* Transform::root()
{
    Transform* t = this;
    while (t->parent_ != nullptr)
    {
        t = t->parent_;
    }
    return t;
}

const Transform* Transform::root() const
{
    const Transform* t = this;
    while (t->parent_ != nullptr)
    {
        t = t->parent_;
    }
    return t;
}

// Goes down one level per path part and takes the first direct child of that name, without
// backtracking: for "Arm/Hand", a second "Arm" is not tried when the first has no "Hand". An empty
// path gives null.
Transform* Transform::Find(std::string_view path) const
{
    const Transform* current = this;
    while (!path.empty() && current != nullptr)
    {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // Without the test, npos + 1 would wrap to 0 and the last part would be looked for again
        // one level down.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (const Transform* child : current->children_)
        {
            if (child->owner_->name() == part)
            {
                next = child;
                break;
            }
        }
        current = next;
    }
    return current == this ? nullptr : const_cast<Transform*>(current);
}

bool Transform::IsChildOf(const Transform* ancestor) const
{
    for (const Transform* t = this; t != nullptr; t = t->parent_)
    {
        if (t == ancestor)
        {
            return true;
        }
    }
    return false;
}

std::size_t Transform::GetSiblingIndex() const
{
    if (parent_ == nullptr)
    {
        return 0;
    }
    const auto& siblings = parent_->children_;
    return static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), this) -
                                    siblings.begin());
}

void Transform::SetAsLastSibling()
{
    if (parent_ != nullptr)
    {
        auto& s = parent_->children_;
        s.erase(std::find(s.begin(), s.end(), this));
        s.push_back(this);
    }
}

void Transform::SetSiblingIndex(std::size_t index)
{
    if (parent_ != nullptr)
    {
        // The index counts places after the removal: moving A in [A,B,C] to 1 leaves [B,C], then
        // gives [B,A,C]. A larger index, such as 9, is cut to the end. Poses do not depend on
        // sibling order, so nothing is invalidated.
        auto& s = parent_->children_;
        s.erase(std::find(s.begin(), s.end(), this));
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(std::min(index, s.size())), this);
    }
}

void Transform::SetAsFirstSibling()
{
    if (parent_ != nullptr)
    {
        auto& s = parent_->children_;
        s.erase(std::find(s.begin(), s.end(), this));
        s.insert(s.begin(), this);
    }
}

}  // namespace Engine
