#pragma once
// Scene components of navigation: geometry marked for baking, off-mesh links, agents that walk
// the mesh and obstacles they steer around. Agents step in the Physics phase of the frame,
// after the physics world.

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/nav/Nav.h"

namespace Nav
{
// Marks its object's geometry as walkable for NavMesh::BakeScene: a box of `size` centred on
// the object (its top face is what is walked on) or, from code, a triangle mesh in the
// object's local space.
class NavMeshSource : public Engine::Component
{
public:
    glm::vec3 size() const { return size_; }
    void SetSize(glm::vec3 s) { size_ = s; }
    int area() const { return area_; }
    void SetArea(int area) { area_ = area; }
    void SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);
    // The world-space triangles this source gives the bake.
    BuildSource Collect() const;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

private:
    glm::vec3 size_{1.0f};
    int area_ = kWalkableArea;
    std::vector<glm::vec3> vertices_;
    std::vector<std::uint32_t> indices_;
};

// An off-mesh link owned by its object, between two points in the object's local space.
class OffMeshLink : public Engine::Component
{
public:
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
    int area = kWalkableArea;
    bool bidirectional = true;
    LinkDef Collect() const;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

struct OffMeshLinkData
{
    bool valid = false;
    glm::vec3 startPos{0.0f};  // where the agent leaves the mesh
    glm::vec3 endPos{0.0f};    // where it comes back onto it
    int area = 0;
    bool bidirectional = false;
    Engine::Handle<Engine::GameObject> owner;
};

class NavMeshAgent : public Engine::Component
{
public:
    NavMeshAgent() = default;
    NavMeshAgent(const NavMeshAgent& other);
    ~NavMeshAgent() override;

    float speed = 3.5f;
    float acceleration = 8.0f;
    float stoppingDistance = 0.0f;
    // Whether the agent moves and turns its object; off, the object is moved by game code and
    // the agent's own position is nextPosition.
    bool updatePosition = true;
    bool updateRotation = true;
    // Off, the agent stops at a link's start and waits for CompleteOffMeshLink.
    bool autoTraverseOffMeshLink = true;

    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    AreaMask areaMask() const { return areaMask_; }
    void SetAreaMask(AreaMask mask);

    // Heads for the mesh point nearest `target`; false when the agent or the target is off
    // the mesh.
    bool SetDestination(glm::vec3 target);
    glm::vec3 destination() const { return destination_; }
    bool isStopped() const { return stopped_; }
    void SetIsStopped(bool stopped);
    void ResetPath();
    // Moves the agent (and with updatePosition its object) to the mesh point nearest `point`.
    bool Warp(glm::vec3 point);

    glm::vec3 nextPosition() const;
    void SetNextPosition(glm::vec3 p);
    glm::vec3 steeringTarget() const;
    glm::vec3 velocity() const;
    bool hasPath() const;
    bool pathPending() const;
    float remainingDistance() const;

    bool isOnNavMesh() const;
    bool isOnOffMeshLink() const { return onLink_; }
    OffMeshLinkData currentOffMeshLinkData() const { return currentLink_; }
    OffMeshLinkData nextOffMeshLinkData() const { return nextLink_; }
    // Puts an agent that waits on a link at the link's end, walking on.
    void CompleteOffMeshLink();

    bool CalculatePath(glm::vec3 target, NavMeshPath& path) const;
    // Walks to the end of `path`; false for an empty or invalid path.
    bool SetPath(const NavMeshPath& path);

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    int crowdIndex() const { return index_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct AgentAccess;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    AreaMask areaMask_ = kAllAreas;
    glm::vec3 destination_{0.0f};
    bool hasDestination_ = false;
    bool stopped_ = false;
    bool onLink_ = false;
    bool arrived_ = false;
    OffMeshLinkData currentLink_, nextLink_;
    int index_ = -1;  // the crowd's slot, -1 while the agent is not on the mesh
};

// A round obstacle that agents steer around.
class NavMeshObstacle : public Engine::Component
{
public:
    NavMeshObstacle() = default;
    NavMeshObstacle(const NavMeshObstacle& other);
    ~NavMeshObstacle() override;

    float radius() const { return radius_; }
    void SetRadius(float r);
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    int crowdIndex() const { return index_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct AgentAccess;
    float radius_ = 0.5f;
    int index_ = -1;
};

}  // namespace Nav
