#pragma once
// Colliders: the shapes of scene objects in the physics world. A collider takes its pose from
// its object and its layer from the object's layer; on an object with a Rigidbody the first
// collider is the body's shape. Any other collider (one on a child of a body too) follows its
// object as a static shape: it is found by queries and reports triggers and contacts, but adds
// nothing to a body's shape. Sizes are in the object's local units and follow its scale.
// A size that is not finite, negative or above kMaxExtent is refused with a log line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/physics/Physics.h"

namespace Physics
{
class Rigidbody;

struct Bounds
{
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};  // half the size
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
};

class Collider : public Engine::Component
{
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    // The local offset of the shape from the object's origin.
    glm::vec3 center() const { return center_; }
    void SetCenter(glm::vec3 c);
    // The name of the collider's physic material; empty when it has none.
    const std::string& sharedMaterialName() const { return material_; }
    void SetSharedMaterialName(std::string name) { material_ = std::move(name); }
    // The body that moves this collider: the nearest Rigidbody on the object or its parents.
    Rigidbody* attachedRigidbody() const;
    // The world-space box around the collider; empty while it is not in the world.
    Bounds bounds() const;
    // This collider alone against the ray.
    bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit,
                 float maxDistance = kMaxQueryDistance) const;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    // The world's slot for this collider; -1 while it is not in the world.
    int physicsSlot() const { return slot_; }

protected:
    Collider() = default;
    Collider(const Collider& other);
    // Rebuilds the shape in the world after a size change.
    void ShapeChanged();
    // A shape size: finite, 0 to kMaxExtent (logged otherwise).
    bool AcceptSize(float value, const char* what) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct WorldAccess;
    bool isTrigger_ = false;
    glm::vec3 center_{0.0f};
    std::string material_;
    int slot_ = -1;
};

class SphereCollider : public Collider
{
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

private:
    float radius_ = 0.5f;
};

// A capsule along one local axis (0 X, 1 Y, 2 Z); `height` includes both caps.
class CapsuleCollider : public Collider
{
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

class BoxCollider : public Collider
{
public:
    glm::vec3 size() const { return size_; }
    void SetSize(glm::vec3 s);
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

private:
    glm::vec3 size_{1.0f};
};

// A static triangle mesh in the object's local space. A mesh with a vertex that is not finite,
// an index out of range or no triangle of non-zero area is refused; zero-area triangles are
// dropped. A mesh collider is never a body's shape: it stays where its object puts it.
class MeshCollider : public Collider
{
public:
    bool SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }

private:
    std::vector<glm::vec3> vertices_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace Physics
