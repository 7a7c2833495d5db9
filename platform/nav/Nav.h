#pragma once
// The navigation mesh: baked from a level's walkable geometry with areas and off-mesh links,
// asked for nearest points, closest edges and paths; agents walk it and steer around each
// other and around obstacles (NavAgents.h). One mesh exists at a time; a new bake replaces it.
//
// Areas are numbered 0 to 15 and a mask has bit N set for area N. Bad input (a point that is
// not finite, a negative distance, a source with a broken triangle) answers nothing and logs.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace Nav
{
using AreaMask = std::uint32_t;
inline constexpr AreaMask kAllAreas = 0xFFFFu;
inline constexpr int kMaxAreas = 16;
inline constexpr int kWalkableArea = 0;
// Sample and edge searches reach this far at most.
inline constexpr float kMaxSearchDistance = 1000.0f;

// Walkable triangles in world space, all of one area.
struct BuildSource
{
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    int area = kWalkableArea;
};

// A jump, drop or climb between two points of the mesh that the surface does not join.
struct LinkDef
{
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
    int area = kWalkableArea;
    bool bidirectional = true;
    Engine::Handle<Engine::GameObject> owner;
};

struct BuildSettings
{
    float agentRadius = 0.3f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;
    float maxSlope = 45.0f;  // degrees
    float cellSize = 0.1f;
    float cellHeight = 0.1f;
};

struct NavMeshHit
{
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0;
    int area = 0;
};

enum class PathStatus : std::uint8_t
{
    Complete,
    Partial,  // ends at the reachable point nearest the target
    Invalid,
};

// The corners of a path; reused by the caller so a path query allocates only while its
// corner list grows.
struct NavMeshPath
{
    std::vector<glm::vec3> corners;
    PathStatus status = PathStatus::Invalid;
    void Clear()
    {
        corners.clear();
        status = PathStatus::Invalid;
    }
};

class NavMesh
{
public:
    // Replaces the mesh. False (logged, the old mesh is kept) when the input is empty or
    // broken or the level is too large for the cell size; agents are placed on the new mesh.
    static bool Bake(std::span<const BuildSource> sources, std::span<const LinkDef> links,
                     const BuildSettings& settings = {});
    // Bakes from the NavMeshSource and OffMeshLink components of the loaded scenes' objects.
    static bool BakeScene(const BuildSettings& settings = {});
    static void Clear();
    static bool hasMesh();

    // The nearest mesh point within `maxDistance` of `point` in the mask's areas.
    static bool SamplePosition(glm::vec3 point, NavMeshHit& hit, float maxDistance,
                               AreaMask mask = kAllAreas);
    // Whether an agent enabled at `point` would stand on the mesh (within the crowd's
    // placement reach of a polygon of the mask's areas); true while there is no mesh to stand on.
    static bool CanPlaceAgent(glm::vec3 point, AreaMask mask = kAllAreas);
    // The nearest boundary edge of the mesh around the mesh point nearest `point`.
    static bool FindClosestEdge(glm::vec3 point, NavMeshHit& hit, AreaMask mask = kAllAreas);
    // A path from the mesh point nearest `from` towards the one nearest `to`; false when
    // either end is off the mesh (the path's status is then Invalid).
    static bool CalculatePath(glm::vec3 from, glm::vec3 to, AreaMask mask, NavMeshPath& path);
};

// Registers the navigation component types for scene files.
void RegisterComponents();

}  // namespace Nav
