// The navigation mesh on Recast (baking) and Detour (queries, crowd of agents).
//
// [SECTION] State
// [SECTION] Baking
// [SECTION] Queries
// [SECTION] Crowd membership
// [SECTION] Agent step
// [SECTION] Agent operations
//
// One single-tile mesh. Agents and obstacles are members of one dtCrowd; an obstacle is a
// member that never moves (it is put back where its object stands after every update), so the
// crowd's avoidance steers agents round it. An agent that waits on a link is out of the crowd
// until the link is completed.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/nav/Nav.h"
#include "platform/nav/NavAgents.h"

namespace Nav
{
// ---------------------------------------------------------------------------------------------
// [SECTION] State
// ---------------------------------------------------------------------------------------------
namespace
{
// Bakes triangle sources into a Detour mesh, answers point and path queries on it, and walks
// agents over it once per physics frame. The shared state sits in one NavWorld reached through
// N(), whose first call also registers the frame step and the reset. Bake finishes a new mesh,
// query and crowd before it swaps them in, so a failed bake leaves the old ones working, and then
// enters the listed agents and obstacles into the new crowd. Agents and obstacles hold just a
// crowd slot number, with -1 for being outside the crowd, so code must test it before touching the
// crowd.
constexpr int kMaxAgents = 256;
// The crowd is initialised with this radius and derives its proximity grid and its placement
// search box from it, so SettingsOk and both SetRadius methods refuse anything larger.
constexpr float kMaxAgentRadius = 2.0f;
// Sizes the scratch buffers of FindPath. A route through more polygons than this is cut short and
// reported as partial.
constexpr int kMaxPathPolys = 256;
// Caps the bake's memory and time. With a cell size of 0.25 the largest square level is 2048 *
// 0.25 = 512 units on a side.
constexpr int kMaxGridCells = 2048 * 2048;
// Half sizes of the search box: 2 units to each side and 4 up and down. The crowd places its
// members with a different box, which it works out from kMaxAgentRadius.
constexpr float kQueryExtents[3] = {2.0f, 4.0f, 2.0f};

// Detour allocates these objects with its own allocator, so plain delete would be wrong. One
// deleter type serves the three pointers through its overloads.
struct MeshDeleter
{
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

struct NavWorld
{
    std::unique_ptr<dtNavMesh, MeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, MeshDeleter> query;
    std::unique_ptr<dtCrowd, MeshDeleter> crowd;
    std::vector<LinkDef> links;  // by the connection's user id
    // Not owned. OnEnable adds an entry, and OnDisable and the destructor take it out, so a
    // pointer here stays valid while it is listed. An agent is listed even when it has no crowd
    // slot.
    std::vector<NavMeshAgent*> agents;
    std::vector<NavMeshObstacle*> obstacles;
    // Crowd slots held by a stand-in while the crowd's own link animation, which outlives an
    // agent taken off the crowd at a link, runs out (slot, seconds left); a new agent in such a
    // slot would be dragged along the old link.
    std::vector<std::pair<int, float>> draining;
    // Each crowd slot's move target: the mesh point and polygon of its destination under its
    // filter's flags, known from the search that made the destination or from the last move
    // to it, so that neither a new destination nor a resumed move searches again.
    struct MoveTarget
    {
        glm::vec3 destination{0.0f};
        unsigned short flags = 0;
        // Zero means no polygon is known, and RequestMove then searches for one.
        dtPolyRef ref = 0;
        glm::vec3 point{0.0f};
    };
    std::array<MoveTarget, kMaxAgents> moveTargets{};
    // The last nearest-polygon search and its answer, for the same search asked again at once
    // (a destination checked against the edges, then walked to). A bake forgets it.
    struct NearestSearch
    {
        bool valid = false;
        glm::vec3 point{0.0f};
        glm::vec3 extents{0.0f};
        unsigned short include = 0;
        unsigned short exclude = 0;
        bool found = false;
        dtPolyRef ref = 0;
        glm::vec3 nearest{0.0f};
    };
    NearestSearch lastNearest;
    // Entry i is the mask given to the crowd's filter i. Entries from filterCount on are unused,
    // and a new crowd starts again from none.
    std::array<AreaMask, DT_CROWD_MAX_QUERY_FILTER_TYPE> filterMasks{};
    int filterCount = 0;
    // Scratch for FindPath, overwritten by each call, so a result has to be copied out before the
    // next path is asked for.
    std::array<dtPolyRef, kMaxPathPolys> polys{};
    std::array<float, kMaxPathPolys * 3> straight{};
    // The last few bakes' inputs and the mesh data Detour made of each, the latest last. A
    // level's stages load the same map again (a chapter played again, its stages' maps in
    // turn), and the same input always bakes the same mesh, so the data is reused instead of
    // building it again (the build is most of a level's load). Kept across a world's reset.
    struct BakeInput
    {
        // Equality over these fields decides whether a bake is reused, so anything new that
        // changes the mesh data has to be added here too, or an old mesh would be returned for a
        // changed input.
        std::vector<float> verts;
        std::vector<int> tris;
        std::vector<unsigned char> areas;
        std::vector<float> linkVerts;
        std::vector<unsigned char> linkDirs;
        std::vector<unsigned char> linkAreas;
        std::array<float, 6> settings{};
        bool operator==(const BakeInput&) const = default;
    };
    struct Baked
    {
        BakeInput input;
        std::vector<unsigned char> data;
    };
    // Each kept bake holds a full copy of its input and its mesh data, so this number trades
    // memory for load time.
    static constexpr std::size_t kKeptBakes = 4;
    std::vector<Baked> baked;
};

void StepAgents();
void ResetNav();

NavWorld& N()
{
    // A local static, so the registration happens once, on the first use of navigation, and not
    // again on later calls.
    static const int registered =
        Engine::FrameSystems::Add(Engine::FramePhase::Physics, 10, StepAgents, ResetNav);
    (void)registered;
    // Never destroyed: agents that the engine destroys while the process exits still reach it.
    static NavWorld& world = *new NavWorld;
    return world;
}

void Warn(const std::string& what)
{
    Engine::Console::Write(Engine::LogLevel::Warning, "[Nav] " + what);
}

bool Finite(glm::vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A query filter of the mask's areas, the same object for every call with that mask.
dtQueryFilter MaskFilter(AreaMask mask)
{
    dtQueryFilter f;
    // A baked polygon carries the flag 1 << area, so the area mask can be used as the include
    // flags directly. A mask of 5 (binary 101) admits areas 0 and 2.
    f.setIncludeFlags(static_cast<unsigned short>(mask & kAllAreas));
    return f;
}

// Answers a repeated search from lastNearest and otherwise asks Detour. It returns false without
// touching the outputs when there is no mesh or the point is not finite, so callers set `ref` to 0
// beforehand.
bool NearestPoly(glm::vec3 p, const float* extents, const dtQueryFilter& f, dtPolyRef& ref,
                 glm::vec3& nearest)
{
    NavWorld& n = N();
    if (!n.query || !Finite(p))
    {
        return false;
    }
    NavWorld::NearestSearch& last = n.lastNearest;
    const glm::vec3 box(extents[0], extents[1], extents[2]);
    // The comparison is exact, and the filter takes part through its flags because those decide
    // which polygons pass. A caller with another box gets its own search even for the same point.
    if (!last.valid || last.point != p || last.extents != box ||
        last.include != f.getIncludeFlags() || last.exclude != f.getExcludeFlags())
    {
        // The whole record is written before the search, so a search that finds nothing is
        // remembered as well and a repeat of it costs nothing.
        last = {true, p, box, f.getIncludeFlags(), f.getExcludeFlags(), false, 0, p};
        const dtStatus s = n.query->findNearestPoly(&p.x, extents, &f, &last.ref, &last.nearest.x);
        // Detour reports success with a zero reference when the box holds no fitting polygon, so
        // the status alone does not prove a hit.
        last.found = dtStatusSucceed(s) && last.ref != 0;
    }
    ref = last.ref;
    nearest = last.nearest;
    return last.found;
}

std::vector<NavMeshSource*> SceneSources(std::vector<OffMeshLink*>& links)
{
    std::vector<NavMeshSource*> sources;
    std::vector<Engine::GameObject*> roots;
    for (std::size_t i = 0; i < Engine::SceneManager::sceneCount(); ++i)
    {
        roots.clear();
        Engine::SceneManager::GetSceneAt(i).GetRootGameObjects(roots);
        for (Engine::GameObject* root : roots)
        {
            root->GetComponentsInChildren<NavMeshSource>(sources);
            root->GetComponentsInChildren<OffMeshLink>(links);
        }
    }
    return sources;
}
}  // namespace

// Works on the private slot and link state of agents and obstacles for the free functions here.
// Its rule is that index_ is 0 or more exactly while the object holds a slot in the current crowd.
struct AgentAccess
{
    static int& Index(NavMeshAgent& a) { return a.index_; }
    static int& Index(NavMeshObstacle& o) { return o.index_; }
    static void AddToCrowd(NavMeshAgent& a, glm::vec3 at);
    static void AddToCrowd(NavMeshObstacle& o);
    static void RemoveFromCrowd(NavMeshAgent& a);
    static void RemoveFromCrowd(NavMeshObstacle& o);
    static void Step(NavMeshAgent& a);
    static void BeforeStep(NavMeshAgent& a);
    static void RequestMove(NavMeshAgent& a);
    static void KnowTarget(NavMeshAgent& a, dtPolyRef ref, unsigned short flags);
    static dtCrowdAgentParams Params(const NavMeshAgent& a);
    static void HoldLinkSlot(int slot, const OffMeshLinkData& link, float speed);
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Baking
// ---------------------------------------------------------------------------------------------
namespace
{
// Owns the intermediate Recast stages, so each early return in the bake frees what was built so
// far. Recast's free functions accept null, which covers stages not yet allocated or already
// released.
struct RecastParts
{
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~RecastParts()
    {
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

bool SettingsOk(const BuildSettings& s)
{
    const float values[] = {s.agentRadius, s.agentHeight, s.maxClimb,
                            s.maxSlope,    s.cellSize,    s.cellHeight};
    for (float v : values)
    {
        // Zero passes this test, so a radius, climb or slope of 0 is allowed; the height and the
        // cell sizes get stricter lower bounds below.
        if (!std::isfinite(v) || v < 0)
        {
            return false;
        }
    }
    // The cell sizes are divisors in BuildPolyMesh, so they have to stay clear of zero.
    return s.cellSize >= 0.01f && s.cellHeight >= 0.01f && s.agentHeight > 0 &&
           s.maxSlope < 90.0f && s.agentRadius <= kMaxAgentRadius;
}

// Gathers the sources' triangles with their Recast areas (area + 1; 0 is unwalkable).
bool Gather(std::span<const BuildSource> sources, const BuildSettings& settings,
            std::vector<float>& verts, std::vector<int>& tris, std::vector<unsigned char>& areas)
{
    // The slope limit becomes a limit on the upward part of the unit normal. For 45 degrees it is
    // about 0.707, so a triangle with normal (0, 3, 4), where 3 / 5 = 0.6, is too steep.
    const float walkable = std::cos(glm::radians(settings.maxSlope));
    for (const BuildSource& s : sources)
    {
        if (s.area < 0 || s.area >= kMaxAreas || s.indices.size() % 3 != 0)
        {
            Warn("a bake source has an area outside 0 to 15 or a partial triangle");
            return false;
        }
        // Indices count from the start of their own source, so they are shifted by the vertices
        // already gathered. After a source of 4 vertices, index 0 of the next one becomes 4.
        const int base = static_cast<int>(verts.size() / 3);
        for (const glm::vec3& v : s.vertices)
        {
            if (!Finite(v) || glm::length(v) > 1e5f)
            {
                Warn("a bake source has a vertex that is not finite or too far");
                return false;
            }
            verts.insert(verts.end(), {v.x, v.y, v.z});
        }
        for (std::size_t i = 0; i < s.indices.size(); i += 3)
        {
            const std::uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            if (a >= s.vertices.size() || b >= s.vertices.size() || c >= s.vertices.size())
            {
                Warn("a bake source has an index out of range");
                return false;
            }
            const glm::vec3 n =
                glm::cross(s.vertices[b] - s.vertices[a], s.vertices[c] - s.vertices[a]);
            const float len = glm::length(n);
            // Written as a negated comparison so that a NaN length is dropped too. Dividing by
            // such a length below would give a meaningless slope.
            if (!(len > 1e-9f))
            {
                continue;  // zero area
            }
            // Either winding walks: only the slope decides.
            const bool flat = std::abs(n.y) / len >= walkable;
            tris.insert(tris.end(), {base + static_cast<int>(a), base + static_cast<int>(b),
                                     base + static_cast<int>(c)});
            // Area 0 is stored as 1 because Recast keeps 0 for unwalkable; CreateMeshData takes
            // the 1 off again. A steep triangle is still kept, since its surface has to block the
            // space it fills.
            areas.push_back(flat ? static_cast<unsigned char>(s.area + 1) : RC_NULL_AREA);
        }
    }
    // Also reached when there are no sources, or when each triangle was dropped for having no
    // area.
    if (tris.empty())
    {
        Warn("nothing to bake: no triangle of non-zero area");
        return false;
    }
    return true;
}

bool BuildPolyMesh(const BuildSettings& s, const std::vector<float>& verts,
                   const std::vector<int>& tris, const std::vector<unsigned char>& areas,
                   RecastParts& parts, rcConfig& cfg)
{
    cfg = rcConfig{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Height and radius round up and climb rounds down, so the grid never promises more room or a
    // lower step than was asked. With cells of 0.25, a height of 1.8 gives 7.2 and so 8 cells, a
    // climb of 0.4 gives 1.6 and so 1, and a radius of 0.6 gives 2.4 and so 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Counted in cells, so the real size follows the cell size: at 0.25, an isolated patch smaller
    // than about 2 by 2 units is dropped from the mesh.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    const int nverts = static_cast<int>(verts.size() / 3);
    const int ntris = static_cast<int>(tris.size() / 3);
    rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // One side is widened before multiplying, because the product of two large int sizes could
    // overflow and slip under the limit.
    if (cfg.width <= 0 || cfg.height <= 0 ||
        static_cast<long long>(cfg.width) * cfg.height > kMaxGridCells)
    {
        Warn("the level is too large for the cell size");
        return false;
    }
    // False turns off Recast's logging and timers.
    rcContext ctx(false);
    parts.hf = rcAllocHeightfield();
    parts.chf = rcAllocCompactHeightfield();
    parts.cset = rcAllocContourSet();
    parts.pmesh = rcAllocPolyMesh();
    parts.dmesh = rcAllocPolyMeshDetail();
    // The checks stop at the first failure, so no stage is dereferenced unless its allocation
    // worked.
    const bool ok = parts.hf && parts.chf && parts.cset && parts.pmesh && parts.dmesh &&
                    rcCreateHeightfield(&ctx, *parts.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                        cfg.cs, cfg.ch) &&
                    rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(),
                                         ntris, *parts.hf, cfg.walkableClimb);
    if (!ok)
    {
        return false;
    }
    // The first filter makes low obstacles walkable and the next two take walkability away from
    // ledges and low ceilings. Run last, it could bring back spans that they had removed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *parts.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *parts.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *parts.hf);
    // Each stage reads only the one before it, and the two heightfields are most of a level's
    // bake: each goes as soon as the next stage is built, so the bake's peak is the two of
    // them together rather than every stage at once.
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *parts.hf,
                                   *parts.chf))
    {
        return false;
    }
    rcFreeHeightField(std::exchange(parts.hf, nullptr));
    // Erosion by the agent's radius comes before the regions are built. The finished mesh then
    // covers where an agent's centre can stand, so queries can treat the agent as a point. The
    // distance field is what the region step works from.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *parts.chf) ||
        !rcBuildDistanceField(&ctx, *parts.chf) ||
        !rcBuildRegions(&ctx, *parts.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
        !rcBuildContours(&ctx, *parts.chf, cfg.maxSimplificationError, cfg.maxEdgeLen,
                         *parts.cset) ||
        !rcBuildPolyMesh(&ctx, *parts.cset, cfg.maxVertsPerPoly, *parts.pmesh))
    {
        return false;
    }
    // The exchange leaves null behind, so the destructor of RecastParts does not free the same
    // object twice. The compact heightfield stays, because the detail mesh still samples heights
    // from it.
    rcFreeContourSet(std::exchange(parts.cset, nullptr));
    if (!rcBuildPolyMeshDetail(&ctx, *parts.pmesh, *parts.chf, cfg.detailSampleDist,
                               cfg.detailSampleMaxError, *parts.dmesh))
    {
        return false;
    }
    rcFreeCompactHeightfield(std::exchange(parts.chf, nullptr));
    // Each stage can succeed and still leave no polygon, for example when erosion eats a narrow
    // floor completely.
    return parts.pmesh->npolys > 0;
}

// Builds Detour's mesh data from the gathered input and the kept links' part of it; false
// (warned) when nothing walkable comes out or Detour refuses it.
bool CreateMeshData(const BuildSettings& settings, NavWorld::BakeInput& input,
                    std::size_t linkCount, unsigned char*& data, int& size)
{
    RecastParts parts;
    rcConfig cfg;
    if (!BuildPolyMesh(settings, input.verts, input.tris, input.areas, parts, cfg))
    {
        Warn("the bake made no walkable surface; the mesh is kept");
        return false;
    }
    rcPolyMesh& pm = *parts.pmesh;
    for (int i = 0; i < pm.npolys; ++i)
    {
        // Undoes the shift made in Gather and gives the polygon the flag that masks are tested
        // against. Recast area 3 becomes area 2 with flag 1 << 2 = 4.
        const int area = pm.areas[i] == RC_NULL_AREA ? 0 : pm.areas[i] - 1;
        pm.areas[i] = static_cast<unsigned char>(area);
        pm.flags[i] = static_cast<unsigned short>(1u << area);
    }
    // Detour searches this far around a link's end for the ground to join it to. Two cells is the
    // least, so that grid rounding does not lose the end: radius 0.1 with cells of 0.3 gives 0.6.
    const std::vector<float> conRad(linkCount,
                                    std::max(settings.agentRadius, 2 * settings.cellSize));
    std::vector<unsigned short> conFlags;
    std::vector<unsigned int> conIds;
    for (std::size_t k = 0; k < linkCount; ++k)
    {
        conFlags.push_back(static_cast<unsigned short>(1u << input.linkAreas[k]));
        // The id is the link's position among the kept links. LinkData uses it to index
        // NavWorld::links, so the two orders have to match.
        conIds.push_back(static_cast<unsigned int>(k));
    }
    dtNavMeshCreateParams p{};
    p.verts = pm.verts;
    p.vertCount = pm.nverts;
    p.polys = pm.polys;
    p.polyAreas = pm.areas;
    p.polyFlags = pm.flags;
    p.polyCount = pm.npolys;
    p.nvp = pm.nvp;
    p.detailMeshes = parts.dmesh->meshes;
    p.detailVerts = parts.dmesh->verts;
    p.detailVertsCount = parts.dmesh->nverts;
    p.detailTris = parts.dmesh->tris;
    p.detailTriCount = parts.dmesh->ntris;
    p.offMeshConVerts = input.linkVerts.data();
    p.offMeshConRad = conRad.data();
    p.offMeshConDir = input.linkDirs.data();
    p.offMeshConAreas = input.linkAreas.data();
    p.offMeshConFlags = conFlags.data();
    p.offMeshConUserID = conIds.data();
    p.offMeshConCount = static_cast<int>(linkCount);
    p.walkableHeight = settings.agentHeight;
    p.walkableRadius = settings.agentRadius;
    p.walkableClimb = settings.maxClimb;
    rcVcopy(p.bmin, pm.bmin);
    rcVcopy(p.bmax, pm.bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    // The bounding volume tree lets box searches such as findNearestPoly skip most of the tile's
    // polygons.
    p.buildBvTree = true;
    // On success Detour has allocated `data` and the caller takes it over. It refuses, among other
    // things, meshes with too many vertices for its 16-bit indices.
    if (!dtCreateNavMeshData(&p, &data, &size))
    {
        Warn("Detour refused the baked mesh; the mesh is kept");
        return false;
    }
    return true;
}
}  // namespace

bool NavMesh::Bake(std::span<const BuildSource> sources, std::span<const LinkDef> links,
                   const BuildSettings& settings)
{
    if (!SettingsOk(settings))
    {
        Warn("bake settings that are not finite or out of range; the mesh is kept");
        return false;
    }
    NavWorld& n = N();
    NavWorld::BakeInput input;
    // The settings belong to the key, because the same triangles bake differently for another
    // radius or cell size.
    input.settings = {settings.agentRadius, settings.agentHeight, settings.maxClimb,
                      settings.maxSlope,    settings.cellSize,    settings.cellHeight};
    if (!Gather(sources, settings, input.verts, input.tris, input.areas))
    {
        Warn("the bake made no walkable surface; the mesh is kept");
        return false;
    }
    std::vector<LinkDef> kept;
    for (const LinkDef& l : links)
    {
        // A bad link costs just itself, while a bad source fails the whole bake in Gather.
        if (!Finite(l.start) || !Finite(l.end) || l.area < 0 || l.area >= kMaxAreas)
        {
            Warn("an off-mesh link with a point that is not finite or a bad area; left out");
            continue;
        }
        // Six floats, one direction and one area per link, pushed together with `kept` so that
        // position k means the same link in each list.
        input.linkVerts.insert(input.linkVerts.end(),
                               {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
        input.linkDirs.push_back(l.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
        input.linkAreas.push_back(static_cast<unsigned char>(l.area));
        kept.push_back(l);
    }
    unsigned char* data = nullptr;
    int size = 0;
    const auto known = std::find_if(n.baked.begin(), n.baked.end(),
                                    [&](const NavWorld::Baked& b) { return b.input == input; });
    if (known != n.baked.end())
    {
        // Moves the match to the end, which keeps the list ordered by last use. With A, B, C, D
        // and a match on B the order becomes A, C, D, B, and back() is then the match.
        std::rotate(known, known + 1, n.baked.end());
        const std::vector<unsigned char>& stored = n.baked.back().data;
        size = static_cast<int>(stored.size());
        // The mesh takes ownership of its buffer and frees it with Detour's allocator, so it needs
        // a dtAlloc copy. Detour also writes links into the buffer while loading, which must not
        // reach the stored data.
        data = static_cast<unsigned char*>(dtAlloc(stored.size(), DT_ALLOC_PERM));
        if (data == nullptr)
        {
            Warn("no memory for the navigation mesh; the mesh is kept");
            return false;
        }
        std::copy(stored.begin(), stored.end(), data);
    }
    else
    {
        if (!CreateMeshData(settings, input, kept.size(), data, size))
        {
            return false;
        }
        // The front is the bake that has gone unused the longest, since a reused one is moved to
        // the back.
        if (n.baked.size() == NavWorld::kKeptBakes)
        {
            n.baked.erase(n.baked.begin());
        }
        // The copy is taken before mesh->init, while the data is still as Detour created it.
        // `input` is moved from here and must not be read below.
        n.baked.push_back({std::move(input), std::vector<unsigned char>(data, data + size)});
    }
    std::unique_ptr<dtNavMesh, MeshDeleter> mesh(dtAllocNavMesh());
    std::unique_ptr<dtNavMeshQuery, MeshDeleter> query(dtAllocNavMeshQuery());
    std::unique_ptr<dtCrowd, MeshDeleter> crowd(dtAllocCrowd());
    // DT_TILE_FREE_DATA passes the buffer to the mesh once the load succeeds. Until then it still
    // belongs to this function, so the failure path frees it.
    if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA)))
    {
        dtFree(data);
        Warn("Detour could not load the baked mesh; the mesh is kept");
        return false;
    }
    // From here the new mesh owns the buffer, and a return releases both through the unique_ptr.
    // The 2048 search nodes limit how far a path search spreads; one that runs out gives a partial
    // path.
    if (!query || dtStatusFailed(query->init(mesh.get(), 2048)) || !crowd ||
        !crowd->init(kMaxAgents, kMaxAgentRadius, mesh.get()))
    {
        Warn("Detour could not set up queries on the baked mesh; the mesh is kept");
        return false;
    }
    // Slot numbers mean something in the old crowd alone, so members leave it before it is
    // replaced. Their index_ of -1 is also what lets AddToCrowd take them in again below.
    for (NavMeshAgent* a : n.agents)
    {
        AgentAccess::RemoveFromCrowd(*a);
    }
    for (NavMeshObstacle* o : n.obstacles)
    {
        AgentAccess::RemoveFromCrowd(*o);
    }
    // The crowd and the query point into the mesh, so the old ones go before the old mesh does.
    n.crowd = std::move(crowd);
    n.draining.clear();
    n.query = std::move(query);
    n.mesh = std::move(mesh);
    n.links = std::move(kept);
    // The new crowd has default filters, and polygon references from the old mesh mean nothing in
    // the new one, so both the mask table and the remembered search start afresh.
    n.filterCount = 0;
    n.lastNearest = {};
    for (NavMeshAgent* a : n.agents)
    {
        AgentAccess::AddToCrowd(*a, a->transform()->position());
    }
    for (NavMeshObstacle* o : n.obstacles)
    {
        AgentAccess::AddToCrowd(*o);
    }
    return true;
}

bool NavMesh::BakeScene(const BuildSettings& settings)
{
    std::vector<OffMeshLink*> linkComponents;
    std::vector<BuildSource> sources;
    for (NavMeshSource* s : SceneSources(linkComponents))
    {
        sources.push_back(s->Collect());
    }
    std::vector<LinkDef> links;
    for (OffMeshLink* l : linkComponents)
    {
        links.push_back(l->Collect());
    }
    // With no sources in the loaded scenes, Bake refuses and the current mesh stays.
    return Bake(sources, links, settings);
}

// Drops the mesh but keeps the agent and obstacle lists, so a later Bake enters the same objects
// again. The stored bakes stay as well.
void NavMesh::Clear()
{
    NavWorld& n = N();
    for (NavMeshAgent* a : n.agents)
    {
        AgentAccess::RemoveFromCrowd(*a);
    }
    for (NavMeshObstacle* o : n.obstacles)
    {
        AgentAccess::RemoveFromCrowd(*o);
    }
    n.crowd.reset();
    n.draining.clear();
    n.query.reset();
    n.mesh.reset();
    n.links.clear();
    n.filterCount = 0;
    n.lastNearest = {};
}

bool NavMesh::hasMesh()
{
    return N().mesh != nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Queries
// ---------------------------------------------------------------------------------------------
bool NavMesh::SamplePosition(glm::vec3 point, NavMeshHit& hit, float maxDistance, AreaMask mask)
{
    // The negated comparison refuses a NaN distance together with a negative one.
    if (!Finite(point) || !(maxDistance >= 0))
    {
        Warn("SamplePosition: a point that is not finite or a negative distance; no hit");
        return false;
    }
    maxDistance = std::min(maxDistance, kMaxSearchDistance);
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    const dtQueryFilter f = MaskFilter(mask);
    dtPolyRef ref = 0;
    glm::vec3 nearest;
    // The search box reaches further at its corners than the asked distance: for 1 unit a corner
    // is about 1.73 away. The real length is therefore checked again to make the limit a sphere.
    if (!NearestPoly(point, extents, f, ref, nearest) || glm::length(nearest - point) > maxDistance)
    {
        return false;
    }
    unsigned char area = 0;
    N().mesh->getPolyArea(ref, &area);
    hit = {nearest, glm::vec3(0, 1, 0), glm::length(nearest - point), area};
    return true;
}

bool NavMesh::CanPlaceAgent(glm::vec3 point, AreaMask mask)
{
    const NavWorld& n = N();
    if (!n.crowd)
    {
        // Without a mesh there is nothing to test against, so placement is not refused.
        return true;
    }
    const dtQueryFilter f = MaskFilter(mask);
    dtPolyRef ref = 0;
    glm::vec3 nearest;
    // Uses the crowd's own box, the one addAgent searches with, so the answer matches what
    // AddToCrowd would find for an agent with the same mask.
    return NearestPoly(point, n.crowd->getQueryHalfExtents(), f, ref, nearest) && ref != 0;
}

bool NavMesh::FindClosestEdge(glm::vec3 point, NavMeshHit& hit, AreaMask mask)
{
    if (!Finite(point))
    {
        Warn("FindClosestEdge: a point that is not finite; no hit");
        return false;
    }
    const dtQueryFilter f = MaskFilter(mask);
    dtPolyRef ref = 0;
    glm::vec3 nearest;
    if (!NearestPoly(point, kQueryExtents, f, ref, nearest))
    {
        return false;
    }
    float distance = 0;
    glm::vec3 at, normal;
    // The distance is measured from the nearest point on the mesh, not from the point that was
    // passed in, which may hover above it or lie beside it.
    if (dtStatusFailed(N().query->findDistanceToWall(ref, &nearest.x, kMaxSearchDistance, &f,
                                                     &distance, &at.x, &normal.x)))
    {
        return false;
    }
    unsigned char area = 0;
    N().mesh->getPolyArea(ref, &area);
    hit = {at, normal, distance, area};
    return true;
}

namespace
{
// Finds the polygons between the two nearest mesh points, then pulls a straight line through them
// to get corners. A route that stops short still returns true and is told apart by its status. On
// false the path is left empty.
bool FindPath(glm::vec3 from, glm::vec3 to, const dtQueryFilter& f, NavMeshPath& path)
{
    path.Clear();
    NavWorld& n = N();
    dtPolyRef a = 0, b = 0;
    glm::vec3 start, end;
    if (!NearestPoly(from, kQueryExtents, f, a, start) ||
        !NearestPoly(to, kQueryExtents, f, b, end))
    {
        return false;
    }
    int count = 0;
    const dtStatus s =
        n.query->findPath(a, b, &start.x, &end.x, &f, n.polys.data(), &count, kMaxPathPolys);
    if (dtStatusFailed(s) || count == 0)
    {
        return false;
    }
    glm::vec3 goal = end;
    // The last polygon differs from `b` when the goal cannot be reached or a limit was hit. The
    // line has to end inside the polygons it runs through, so the goal moves to the closest point
    // of the last one.
    if (n.polys[static_cast<std::size_t>(count - 1)] != b)
    {
        n.query->closestPointOnPoly(n.polys[static_cast<std::size_t>(count - 1)], &end.x, &goal.x,
                                    nullptr);
    }
    int corners = 0;
    n.query->findStraightPath(&start.x, &goal.x, n.polys.data(), count, n.straight.data(), nullptr,
                              nullptr, &corners, kMaxPathPolys);
    for (int i = 0; i < corners; ++i)
    {
        const float* c = &n.straight[static_cast<std::size_t>(i) * 3];
        path.corners.emplace_back(c[0], c[1], c[2]);
    }
    path.status =
        n.polys[static_cast<std::size_t>(count - 1)] == b && !dtStatusDetail(s, DT_PARTIAL_RESULT)
            ? PathStatus::Complete
            : PathStatus::Partial;
    return true;
}
}  // namespace

bool NavMesh::CalculatePath(glm::vec3 from, glm::vec3 to, AreaMask mask, NavMeshPath& path)
{
    if (!Finite(from) || !Finite(to))
    {
        Warn("CalculatePath: a point that is not finite; no path");
        path.Clear();
        return false;
    }
    return FindPath(from, to, MaskFilter(mask), path);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Crowd membership
// ---------------------------------------------------------------------------------------------
namespace
{
// Gives each distinct mask one of the crowd's filters, taken on first use and held until the next
// bake or Clear, even when no agent uses it any more. It needs a crowd, so callers check for one
// first.
int FilterIndex(AreaMask mask)
{
    NavWorld& n = N();
    for (int i = 0; i < n.filterCount; ++i)
    {
        if (n.filterMasks[static_cast<std::size_t>(i)] == mask)
        {
            return i;
        }
    }
    if (n.filterCount == DT_CROWD_MAX_QUERY_FILTER_TYPE)
    {
        Warn("too many different area masks among the agents; using the first");
        return 0;
    }
    const int i = n.filterCount++;
    n.filterMasks[static_cast<std::size_t>(i)] = mask;
    n.crowd->getEditableFilter(i)->setIncludeFlags(static_cast<unsigned short>(mask & kAllAreas));
    return i;
}

OffMeshLinkData LinkData(dtPolyRef ref, glm::vec3 from)
{
    NavWorld& n = N();
    const dtOffMeshConnection* con = n.mesh ? n.mesh->getOffMeshConnectionByRef(ref) : nullptr;
    // A reference that is not a link, or an id beyond the kept links, gives a default value, which
    // callers recognise by its valid flag.
    if (con == nullptr || con->userId >= n.links.size())
    {
        return {};
    }
    const LinkDef& l = n.links[con->userId];
    OffMeshLinkData d{true, l.start, l.end, l.area, l.bidirectional, l.owner};
    // Puts the end nearer to the agent first. On a link from x = 0 to x = 10 with the agent at x =
    // 9, the distances are 9 and 1, so the ends are swapped and the agent starts at 10.
    if (glm::length(from - l.end) < glm::length(from - l.start))
    {
        std::swap(d.startPos, d.endPos);  // crossing a two-way link backwards
    }
    return d;
}

glm::vec3 V(const float* p)
{
    return glm::vec3(p[0], p[1], p[2]);
}
}  // namespace

// Builds the crowd's view of the agent from its current settings. This is not a pure read: a mask
// not seen before claims a filter through FilterIndex.
dtCrowdAgentParams AgentAccess::Params(const NavMeshAgent& a)
{
    dtCrowdAgentParams p{};
    p.radius = a.radius_;
    p.height = a.height_;
    // Speed and acceleration are plain fields that game code can write, so negative values are
    // stopped here rather than in a setter.
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = std::max(0.0f, a.speed);
    // The ranges grow with the agent: a radius of 0.5 looks 6 units around for neighbours and 15
    // units ahead for shortcuts in its path.
    p.collisionQueryRange = a.radius_ * 12;
    p.pathOptimizationRange = a.radius_ * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 3;
    p.separationWeight = 2;
    p.queryFilterType = static_cast<unsigned char>(FilterIndex(a.areaMask_));
    return p;
}

void AgentAccess::AddToCrowd(NavMeshAgent& a, glm::vec3 at)
{
    NavWorld& n = N();
    // Does nothing for an agent already in the crowd, so a caller that wants to move one has to
    // remove it first, as Warp does.
    if (!n.crowd || a.index_ >= 0 || !Finite(at))
    {
        return;
    }
    const dtCrowdAgentParams p = Params(a);
    const int i = n.crowd->addAgent(&at.x, &p);
    if (i < 0)
    {
        Warn("no room for agent " + a.name() + " in the crowd");
        return;
    }
    // addAgent hands out a slot even when it finds no polygon nearby and marks it invalid. The
    // slot is given back so that it does not stay taken by an agent that cannot move.
    if (n.crowd->getAgent(i)->state == DT_CROWDAGENT_STATE_INVALID)
    {
        n.crowd->removeAgent(i);
        Warn("agent " + a.name() + " is not close enough to the navigation mesh");
        return;
    }
    a.index_ = i;
    a.onLink_ = false;
    // The slot may have belonged to another agent, whose move target must not be mistaken for this
    // one's.
    n.moveTargets[static_cast<std::size_t>(i)] = {};
    if (a.updatePosition)
    {
        // The crowd starts the agent on the nearest mesh point, which can differ from where the
        // object stood, so the object is moved there to agree.
        a.transform()->SetPosition(V(n.crowd->getAgent(i)->npos));
    }
}

// Leaves the destination flags alone, which lets Warp and CompleteOffMeshLink put the agent back
// and carry on to the same goal. A second call has no effect.
void AgentAccess::RemoveFromCrowd(NavMeshAgent& a)
{
    if (a.index_ >= 0 && N().crowd)
    {
        N().crowd->removeAgent(a.index_);
    }
    a.index_ = -1;
}

void AgentAccess::AddToCrowd(NavMeshObstacle& o)
{
    NavWorld& n = N();
    const glm::vec3 at = o.transform()->position();
    if (!n.crowd || o.index_ >= 0 || !Finite(at))
    {
        return;
    }
    // Speed, acceleration and update flags stay 0, so the crowd never steers this member, while
    // its radius still makes agents go round it.
    dtCrowdAgentParams p{};
    p.radius = o.radius_;
    p.height = 2.0f;
    p.collisionQueryRange = o.radius_ * 2;
    p.pathOptimizationRange = o.radius_;
    const int i = n.crowd->addAgent(&at.x, &p);
    if (i >= 0 && n.crowd->getAgent(i)->state == DT_CROWDAGENT_STATE_INVALID)
    {
        n.crowd->removeAgent(i);
        Warn("obstacle " + o.name() + " is not on the navigation mesh");
        return;
    }
    // When the crowd is full, addAgent returns -1, which is the same value as being outside it.
    o.index_ = i;
}

void AgentAccess::RemoveFromCrowd(NavMeshObstacle& o)
{
    if (o.index_ >= 0 && N().crowd)
    {
        N().crowd->removeAgent(o.index_);
    }
    o.index_ = -1;
}

void AgentAccess::RequestMove(NavMeshAgent& a)
{
    NavWorld& n = N();
    // Can be called after any change of state: it does nothing unless the agent has a slot and a
    // goal, is not stopped and has not arrived. Callers update those flags first.
    if (a.index_ < 0 || !a.hasDestination_ || a.stopped_ || a.arrived_)
    {
        return;
    }
    const dtQueryFilter* f =
        n.crowd->getFilter(n.crowd->getAgent(a.index_)->params.queryFilterType);
    NavWorld::MoveTarget& target = n.moveTargets[static_cast<std::size_t>(a.index_)];
    // The filter is the one the crowd holds now, which lags behind SetAreaMask until the next
    // BeforeStep. The stored flags then differ and the target is searched again under the crowd's
    // filter.
    if (target.ref == 0 || target.destination != a.destination_ ||
        target.flags != f->getIncludeFlags())
    {
        target = {a.destination_, f->getIncludeFlags(), 0, glm::vec3(0.0f)};
        if (!NearestPoly(a.destination_, n.crowd->getQueryHalfExtents(), *f, target.ref,
                         target.point))
        {
            target.ref = 0;
        }
    }
    if (target.ref != 0)
    {
        n.crowd->requestMoveTarget(a.index_, target.ref, &target.point.x);
    }
}

// The destination is a point of the polygon `ref` under a filter of `flags`: the move's
// target, with no second search from the point itself.
void AgentAccess::KnowTarget(NavMeshAgent& a, dtPolyRef ref, unsigned short flags)
{
    // An agent waiting at a link has no slot to store this in. RequestMove searches for it once
    // the link is completed.
    if (a.index_ >= 0 && ref != 0)
    {
        N().moveTargets[static_cast<std::size_t>(a.index_)] = {a.destination_, flags, ref,
                                                               a.destination_};
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Agent step
// ---------------------------------------------------------------------------------------------
void AgentAccess::BeforeStep(NavMeshAgent& a)
{
    NavWorld& n = N();
    const dtCrowdAgent* ag = n.crowd->getAgent(a.index_);
    const dtCrowdAgentParams p = Params(a);
    // Speed and acceleration can be written directly at any time, so they are compared on each
    // step and passed on when they differ. New radii and area masks reach the crowd here too.
    if (p.maxSpeed != ag->params.maxSpeed || p.maxAcceleration != ag->params.maxAcceleration ||
        p.radius != ag->params.radius || p.queryFilterType != ag->params.queryFilterType)
    {
        n.crowd->updateAgentParameters(a.index_, &p);
    }
    a.nextLink_ = {};
    // Corners stop at the first link on the way, so looking at the last one is enough. This has to
    // happen before the crowd's update, which clears the corners as the agent enters the link.
    if (ag->ncorners > 0 &&
        (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0)
    {
        a.nextLink_ = LinkData(ag->cornerPolys[ag->ncorners - 1], V(ag->npos));
    }
}

void AgentAccess::HoldLinkSlot(int slot, const OffMeshLinkData& link, float speed)
{
    NavWorld& n = N();
    // Without a valid link its length is unknown, so there is no time to hold the slot for.
    if (slot < 0 || !link.valid)
    {
        return;
    }
    // The crowd's animation lasts half the link's flat length over the agent's speed.
    const glm::vec2 flat(link.endPos.x - link.startPos.x, link.endPos.z - link.startPos.z);
    // A link 3 units along x and 4 along z has flat length 5; at speed 2.5 that is 2 * 0.5 = 1
    // second, and 0.1 is added as a margin. `speed` must be above zero, which Step ensures.
    const float seconds = glm::length(flat) / speed * 0.5f + 0.1f;
    dtCrowdAgentParams p{};
    p.radius = 0.01f;
    p.height = 0.01f;
    p.maxSpeed = speed;
    p.collisionQueryRange = 0.1f;
    p.pathOptimizationRange = 0.1f;
    // New agents take the first free slot: fill the free slots below it too, then free those.
    std::vector<int> extra;
    // With slots 2 and 5 free and 5 to be held, the first call gets 2, which goes to `extra`, and
    // the second gets 5 and stops the loop. Slot 2 is then freed again. A full crowd also ends the
    // loop.
    for (int i = 0; i < n.crowd->getAgentCount(); ++i)
    {
        const int got = n.crowd->addAgent(&link.startPos.x, &p);
        if (got < 0 || got == slot)
        {
            if (got == slot)
            {
                n.draining.emplace_back(slot, seconds);
            }
            break;
        }
        extra.push_back(got);
    }
    for (int i : extra)
    {
        n.crowd->removeAgent(i);
    }
}

void AgentAccess::Step(NavMeshAgent& a)
{
    NavWorld& n = N();
    dtCrowdAgent* ag = n.crowd->getEditableAgent(a.index_);
    // True on the first step after the crowd moved the agent onto a link. BeforeStep recorded that
    // link just before the update, so nextLink_ still describes it.
    if (ag->state == DT_CROWDAGENT_STATE_OFFMESH && !a.onLink_)
    {
        a.onLink_ = true;
        a.currentLink_ = a.nextLink_;
        if (!a.autoTraverseOffMeshLink)
        {
            // Waits at the link's start for the game to carry it over.
            const int slot = a.index_;
            // An agent whose speed was set to 0 would otherwise make HoldLinkSlot divide by zero.
            const float speed = std::max(ag->params.maxSpeed, 0.01f);
            // The slot number is saved first, because removal resets it. Holding the slot follows
            // at once, before another agent can be given it.
            RemoveFromCrowd(a);
            HoldLinkSlot(slot, a.currentLink_, speed);
            if (a.updatePosition && a.currentLink_.valid)
            {
                a.transform()->SetPosition(a.currentLink_.startPos);
            }
            // The agent has no slot now, so the arrival and movement code below must not run for
            // it.
            return;
        }
    }
    else if (a.onLink_ && ag->state == DT_CROWDAGENT_STATE_WALKING)
    {
        a.onLink_ = false;
        a.currentLink_ = {};
    }
    const glm::vec3 pos = V(ag->npos);
    // The crowd lists just the next few corners. Arrival is judged once the last of them is the
    // path's end, when remainingDistance no longer rests on a straight-line estimate. The floor of
    // 0.05 lets an agent with a stopping distance of 0 arrive instead of circling the point.
    if (a.hasDestination_ && !a.arrived_ && !a.onLink_ &&
        ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->ncorners > 0 &&
        (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) != 0 &&
        a.remainingDistance() <= std::max(a.stoppingDistance, 0.05f))
    {
        a.arrived_ = true;
        n.crowd->resetMoveTarget(a.index_);
        // Clearing the velocity stops the agent on the spot; with the target reset alone it would
        // glide on while it slows down.
        dtVset(ag->vel, 0, 0, 0);
        dtVset(ag->dvel, 0, 0, 0);
    }
    if (a.updatePosition)
    {
        a.transform()->SetPosition(pos);
    }
    // Compares squared speeds, so the limit is 0.1 units a second. Below it the direction is
    // mostly noise, and the agent keeps the way it faces.
    if (a.updateRotation && ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2] > 0.01f)
    {
        // Taking x before z makes yaw 0 face along +z: a velocity along +x gives 90 degrees.
        const float yaw = glm::degrees(std::atan2(ag->vel[0], ag->vel[2]));
        a.transform()->SetRotation(Engine::Euler(0, yaw, 0));
    }
}

namespace
{
void PinObstacles()
{
    NavWorld& n = N();
    for (NavMeshObstacle* o : n.obstacles)
    {
        if (o->crowdIndex() >= 0)
        {
            dtCrowdAgent* ag = n.crowd->getEditableAgent(o->crowdIndex());
            const glm::vec3 at = o->transform()->position();
            // An object at a position that is not finite leaves its crowd member at the last good
            // place instead of spreading NaN to its neighbours.
            if (Finite(at))
            {
                dtVcopy(ag->npos, &at.x);
            }
            dtVset(ag->vel, 0, 0, 0);
            dtVset(ag->dvel, 0, 0, 0);
        }
    }
}

void StepAgents()
{
    NavWorld& n = N();
    const float dt = Engine::Time::deltaTime();
    // A paused frame has a delta of 0 and moves nothing, and held link slots do not run down
    // either.
    if (!n.crowd || !(dt > 0))
    {
        return;
    }
    // Counts down with the same delta the crowd is about to use, so a slot is held for as long as
    // the animation inside it runs.
    std::erase_if(n.draining,
                  [&](std::pair<int, float>& held)
                  {
                      held.second -= dt;
                      if (held.second > 0)
                      {
                          return false;
                      }
                      n.crowd->removeAgent(held.first);
                      return true;
                  });
    for (NavMeshAgent* a : n.agents)
    {
        if (a->crowdIndex() >= 0)
        {
            AgentAccess::BeforeStep(*a);
        }
    }
    // Pinned before the update so that agents avoid obstacles where their objects stand now, and
    // again after it because the crowd pushes overlapping members apart.
    PinObstacles();
    n.crowd->update(dt, nullptr);
    PinObstacles();
    for (std::size_t i = 0; i < n.agents.size(); ++i)
    {
        if (n.agents[i]->crowdIndex() >= 0)
        {
            AgentAccess::Step(*n.agents[i]);
        }
    }
}

void ResetNav()
{
    NavWorld& n = N();
    // Clear comes first because it walks the two lists to reset each slot number. Objects
    // destroyed later then find -1 and leave the crowd alone.
    NavMesh::Clear();
    n.agents.clear();
    n.obstacles.clear();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Agent operations
// ---------------------------------------------------------------------------------------------
NavMeshAgent::NavMeshAgent(const NavMeshAgent& other)
    : Component(other),
      speed(other.speed),
      acceleration(other.acceleration),
      stoppingDistance(other.stoppingDistance),
      updatePosition(other.updatePosition),
      updateRotation(other.updateRotation),
      autoTraverseOffMeshLink(other.autoTraverseOffMeshLink),
      radius_(other.radius_),
      height_(other.height_),
      areaMask_(other.areaMask_)
{
}

NavMeshAgent::~NavMeshAgent()
{
    // Repeats what OnDisable does, and both calls have no effect when it already ran, so no
    // pointer to the agent stays behind in either case.
    AgentAccess::RemoveFromCrowd(*this);
    std::erase(N().agents, this);
}

void NavMeshAgent::OnEnable()
{
    // Listed even when no mesh exists yet, so the next Bake can place the agent. A copied agent
    // takes over settings but no slot, and gets its own here.
    N().agents.push_back(this);
    AgentAccess::AddToCrowd(*this, transform()->position());
}

void NavMeshAgent::OnDisable()
{
    AgentAccess::RemoveFromCrowd(*this);
    std::erase(N().agents, this);
    // An agent disabled while waiting at a link forgets the link, so a later CompleteOffMeshLink
    // does nothing.
    onLink_ = false;
    currentLink_ = nextLink_ = {};
}

void NavMeshAgent::SetRadius(float r)
{
    // Also refuses NaN, for which both comparisons are false. An accepted radius reaches the crowd
    // on the next step, when BeforeStep sees the difference.
    if (!(r > 0 && r <= kMaxAgentRadius))
    {
        Warn("agent " + name() + ": radius " + std::to_string(r) + " refused");
        return;
    }
    radius_ = r;
}

void NavMeshAgent::SetHeight(float h)
{
    if (!(h > 0 && h <= 100))
    {
        Warn("agent " + name() + ": height " + std::to_string(h) + " refused");
        return;
    }
    height_ = h;
}

void NavMeshAgent::SetAreaMask(AreaMask mask)
{
    // Bits outside the known areas are dropped. The crowd keeps using the old filter until the
    // next step.
    areaMask_ = mask & kAllAreas;
}

bool NavMeshAgent::SetDestination(glm::vec3 target)
{
    if (!Finite(target))
    {
        Warn("agent " + name() + ": a destination that is not finite; refused");
        return false;
    }
    // An agent without a slot is refused unless it waits at a link. In that case the goal is
    // stored, and CompleteOffMeshLink starts the move.
    if (index_ < 0 && !onLink_)
    {
        return false;
    }
    dtPolyRef ref = 0;
    glm::vec3 nearest;
    if (!NearestPoly(target, kQueryExtents, MaskFilter(areaMask_), ref, nearest))
    {
        return false;
    }
    // Stores the point on the mesh, not the one asked for, so the polygon just found can serve as
    // the move's target without another search.
    destination_ = nearest;
    hasDestination_ = true;
    // Cleared before RequestMove, which ignores an agent that has arrived. For a stopped agent the
    // goal is kept and the move begins on SetIsStopped(false).
    arrived_ = false;
    AgentAccess::KnowTarget(*this, ref, MaskFilter(areaMask_).getIncludeFlags());
    AgentAccess::RequestMove(*this);
    return true;
}

void NavMeshAgent::SetIsStopped(bool stopped)
{
    if (stopped == stopped_)
    {
        return;
    }
    // Set before the rest because RequestMove reads it. Without a slot the flag is just
    // remembered, and RequestMove respects it once the agent is back in the crowd.
    stopped_ = stopped;
    if (index_ < 0)
    {
        return;
    }
    if (stopped)
    {
        N().crowd->resetMoveTarget(index_);
        dtCrowdAgent* ag = N().crowd->getEditableAgent(index_);
        dtVset(ag->vel, 0, 0, 0);
        dtVset(ag->dvel, 0, 0, 0);
    }
    else
    {
        AgentAccess::RequestMove(*this);
    }
}

// Forgets the goal, unlike SetIsStopped, which keeps it for resuming. The velocity is not cleared
// here, so a moving agent slows down by its acceleration.
void NavMeshAgent::ResetPath()
{
    hasDestination_ = false;
    arrived_ = false;
    if (index_ >= 0)
    {
        N().crowd->resetMoveTarget(index_);
    }
}

bool NavMeshAgent::Warp(glm::vec3 point)
{
    if (!Finite(point) || !isActiveAndEnabled() || !N().crowd)
    {
        return false;
    }
    dtPolyRef ref = 0;
    glm::vec3 nearest;
    // Checked before the agent leaves the crowd, so a refused warp leaves it where it was, still
    // walking.
    if (!NearestPoly(point, kQueryExtents, MaskFilter(areaMask_), ref, nearest))
    {
        Warn("agent " + name() + ": cannot warp off the navigation mesh");
        return false;
    }
    // Leaving and entering again gives the agent a fresh path corridor at the new point. If it
    // still had an unreached goal, the request below sends it there from the new place.
    AgentAccess::RemoveFromCrowd(*this);
    onLink_ = false;
    currentLink_ = nextLink_ = {};
    AgentAccess::AddToCrowd(*this, nearest);
    AgentAccess::RequestMove(*this);
    return index_ >= 0;
}

glm::vec3 NavMeshAgent::nextPosition() const
{
    if (index_ < 0)
    {
        // While waiting at a link, the agent counts as standing at the link's start, even if game
        // code is already moving the object across.
        return onLink_ && currentLink_.valid ? currentLink_.startPos : transform()->position();
    }
    return V(N().crowd->getAgent(index_)->npos);
}

void NavMeshAgent::SetNextPosition(glm::vec3 p)
{
    if (index_ < 0 || !Finite(p))
    {
        return;
    }
    NavWorld& n = N();
    dtCrowdAgent* ag = n.crowd->getEditableAgent(index_);
    // Moves along the mesh surface and stops at its edges, so the agent can end short of `p`. The
    // position is then read back from the corridor to keep the two in agreement.
    ag->corridor.movePosition(&p.x, n.query.get(), n.crowd->getFilter(ag->params.queryFilterType));
    dtVcopy(ag->npos, ag->corridor.getPos());
}

glm::vec3 NavMeshAgent::steeringTarget() const
{
    if (index_ < 0)
    {
        return onLink_ && currentLink_.valid ? currentLink_.endPos : nextPosition();
    }
    const dtCrowdAgent* ag = N().crowd->getAgent(index_);
    return ag->ncorners > 0 ? V(ag->cornerVerts) : V(ag->npos);
}

glm::vec3 NavMeshAgent::velocity() const
{
    return index_ >= 0 ? V(N().crowd->getAgent(index_)->vel) : glm::vec3(0.0f);
}

bool NavMeshAgent::hasPath() const
{
    // Taken from the agent's own flags, so it is already true while the crowd is still searching
    // for the route; pathPending tells that case apart.
    return hasDestination_ && !arrived_ && !stopped_;
}

bool NavMeshAgent::pathPending() const
{
    if (index_ < 0)
    {
        return false;
    }
    const unsigned char s = N().crowd->getAgent(index_)->targetState;
    return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// Adds up the legs through the known corners. From the origin through (3, 0, 0) to (3, 0, 4) that
// is 3 + 4 = 7. If the list stops before the path's end, the straight line to the goal is added:
// with the goal at (3, 0, 10), 6 more gives 13, which can be less than the real way.
float NavMeshAgent::remainingDistance() const
{
    if (!hasDestination_ || arrived_ || index_ < 0)
    {
        return 0;
    }
    const dtCrowdAgent* ag = N().crowd->getAgent(index_);
    glm::vec3 at = V(ag->npos);
    float total = 0;
    for (int i = 0; i < ag->ncorners; ++i)
    {
        const glm::vec3 c = V(&ag->cornerVerts[i * 3]);
        total += glm::length(c - at);
        at = c;
    }
    if (ag->ncorners == 0 || (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) == 0)
    {
        total += glm::length(destination_ - at);
    }
    return total;
}

bool NavMeshAgent::isOnNavMesh() const
{
    // False as well while the crowd carries the agent over a link, when its state is not walking.
    return index_ >= 0 && N().crowd->getAgent(index_)->state == DT_CROWDAGENT_STATE_WALKING;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    // Applies to an agent that waits outside the crowd. One being carried over automatically still
    // has its slot and is left to finish.
    if (!onLink_ || index_ >= 0 || !currentLink_.valid)
    {
        return;
    }
    const glm::vec3 end = currentLink_.endPos;
    AgentAccess::AddToCrowd(*this, end);
    // Cleared here too for the case where the crowd did not take the agent in: the wait ends
    // anyway, and RequestMove then does nothing for lack of a slot.
    onLink_ = false;
    currentLink_ = {};
    AgentAccess::RequestMove(*this);
}

bool NavMeshAgent::CalculatePath(glm::vec3 target, NavMeshPath& path) const
{
    if (!Finite(target))
    {
        path.Clear();
        return false;
    }
    // Starts from the crowd's position, which can differ from the object's when updatePosition is
    // off.
    return FindPath(nextPosition(), target, MaskFilter(areaMask_), path);
}

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (path.status == PathStatus::Invalid || path.corners.empty())
    {
        return false;
    }
    // Takes just the last corner as the goal; the crowd finds its own way there, which may differ
    // from the corners given. A partial path is accepted and leads to its end.
    return SetDestination(path.corners.back());
}

NavMeshObstacle::NavMeshObstacle(const NavMeshObstacle& other)
    : Component(other), radius_(other.radius_)
{
}

NavMeshObstacle::~NavMeshObstacle()
{
    AgentAccess::RemoveFromCrowd(*this);
    std::erase(N().obstacles, this);
}

void NavMeshObstacle::OnEnable()
{
    // Listed with or without a mesh, so that Bake can place the obstacle later.
    N().obstacles.push_back(this);
    AgentAccess::AddToCrowd(*this);
}

void NavMeshObstacle::OnDisable()
{
    AgentAccess::RemoveFromCrowd(*this);
    std::erase(N().obstacles, this);
}

void NavMeshObstacle::SetRadius(float r)
{
    if (!(r > 0 && r <= kMaxAgentRadius))
    {
        Warn("obstacle " + name() + ": radius " + std::to_string(r) + " refused");
        return;
    }
    radius_ = r;
    // Obstacle parameters are not compared on each step as an agent's are, so the new radius takes
    // effect by leaving the crowd and entering it again.
    if (index_ >= 0)
    {
        AgentAccess::RemoveFromCrowd(*this);
        AgentAccess::AddToCrowd(*this);
    }
}

}  // namespace Nav
