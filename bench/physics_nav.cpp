// The physics and navigation layers against Bullet and Detour called directly, on one level:
// a 100 m floor, pillars, pawn capsules and props (500 colliders), 50 resting boxes and a
// navigation mesh baked from the floor and pillars. Queries report allocations per query;
// the frame benchmark is one 33 ms frame of 50 walking agents over the resting bodies.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "bench/AllocationCount.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"
#include "platform/nav/NavAgents.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace
{
// Builds one seeded level twice, as engine objects and as bare Bullet and Detour data, and times
// the same queries on both. LevelColliders and CratePositions feed the two builds, while TheRays
// and Trips supply the same inputs to both sides of each pair, so a difference in time comes from
// the layer and not from the scene. Ours and Raw build their level on first use and keep it for
// later benchmarks. Each query benchmark therefore fetches its level before it reads the
// allocation count, which leaves the set-up out of the result.
constexpr int kPawnLayer = 10;
constexpr int kRays = 256;

enum class Kind
{
    Box,
    Capsule,
    Sphere
};
// One collider described without reference to any engine, so that each level can turn it into its
// own kind of object.
struct Placed
{
    Kind kind;
    glm::vec3 at, size;  // box: size; capsule: radius, height; sphere: radius
    int layer;
};

// The level's colliders, the same for our world and the raw one.
std::vector<Placed> LevelColliders()
{
    // The fixed seed makes every call return the same list, which the two levels and BakeDetour
    // rely on. An extra draw in the middle would move everything placed after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xz(-45, 45);
    std::vector<Placed> out;
    // The floor is 1 m thick and centred at -0.5, so its top lies at height 0. The counts add up
    // to 1 + 100 + 250 + 149 = 500 colliders.
    out.push_back({Kind::Box, {0, -0.5f, 0}, {100, 1, 100}, 8});
    for (int i = 0; i < 100; ++i)
    {
        // Centred at half its 3 m height, so a pillar stands on the floor. Centres stay within 45
        // m, well inside the floor's edge at 50 m.
        out.push_back({Kind::Box, {xz(rng), 1.5f, xz(rng)}, {1, 3, 1}, 9});
    }
    for (int i = 0; i < 250; ++i)
    {
        // A 1.8 m capsule centred at 1 m spans heights 0.1 to 1.9, just clear of the floor.
        out.push_back({Kind::Capsule, {xz(rng), 1, xz(rng)}, {0.4f, 1.8f, 0}, kPawnLayer});
    }
    for (int i = 0; i < 149; ++i)
    {
        out.push_back({Kind::Sphere, {xz(rng), 0.5f, xz(rng)}, {0.5f, 0, 0}, 0});
    }
    return out;
}

// Where the 50 crates (bodies in our level, static boxes in the raw one) rest.
std::vector<glm::vec3> CratePositions()
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> xz(-40, 40);
    std::vector<glm::vec3> out;
    for (int i = 0; i < 50; ++i)
    {
        // Half of the 0.8 m edge, so a crate starts exactly on the floor and has no height to
        // fall.
        out.push_back({xz(rng), 0.4f, xz(rng)});
    }
    return out;
}

struct Ray
{
    glm::vec3 origin, direction;
};

// Makes nearly level rays from random points at heights between 0.3 and 2.5 m, with one random
// heading each.
std::vector<Ray> Rays()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> xz(-45, 45), angle(0, 6.2831853f), y(0.3f, 2.5f);
    std::vector<Ray> rays;
    for (int i = 0; i < kRays; ++i)
    {
        const float a = angle(rng);
        // The slope of -0.02 drops a ray by 1.2 m over the 60 m range: one starting at 0.3 m meets
        // the floor after about 15 m unless something is in the way, and one starting above 1.2 m
        // never reaches it. The direction's length is about 1.0002, so it is used as a unit vector
        // without normalising.
        rays.push_back({{xz(rng), y(rng), xz(rng)}, {std::cos(a), -0.02f, std::sin(a)}});
    }
    return rays;
}

btVector3 Bt(glm::vec3 v)
{
    return btVector3(v.x, v.y, v.z);
}

// ---- our level ------------------------------------------------------------------------------

struct OurLevel
{
    // Bare pointers to components the engine owns; they are valid only until the next
    // World::Reset.
    std::vector<Nav::NavMeshAgent*> agents;
    std::vector<Nav::BuildSource> navSources;
    // Shared by the agents' starting points and their later destinations, so it keeps advancing
    // from one benchmark run to the next.
    std::mt19937 rng{3};

    OurLevel()
    {
        Engine::World::Reset();
        for (const Placed& p : LevelColliders())
        {
            Engine::GameObject* go = Engine::GameObject::Create("Collider");
            go->SetLayer(p.layer);
            go->transform()->SetPosition(p.at);
            if (p.kind == Kind::Box)
            {
                go->AddComponent<Physics::BoxCollider>()->SetSize(p.size);
                // Only boxes go into the navigation mesh. Capsules, spheres and crates are
                // obstacles to physics queries but not to paths.
                navSources.push_back(Box(p.at, p.size));
            }
            else if (p.kind == Kind::Capsule)
            {
                auto* c = go->AddComponent<Physics::CapsuleCollider>();
                c->SetRadius(p.size.x);
                c->SetHeight(p.size.y);
            }
            else
            {
                go->AddComponent<Physics::SphereCollider>()->SetRadius(p.size.x);
            }
        }
        std::uniform_real_distribution<float> xz(-40, 40);
        for (glm::vec3 at : CratePositions())
        {
            Engine::GameObject* go = Engine::GameObject::Create("Crate");
            go->transform()->SetPosition(at);
            go->AddComponent<Physics::BoxCollider>()->SetSize({0.8f, 0.8f, 0.8f});
            go->AddComponent<Physics::Rigidbody>();
        }
        // Baked before the agents are created, so that each one starts with a mesh to stand on.
        Nav::NavMesh::Bake(navSources, {});
        for (int i = 0; i < 50; ++i)
        {
            Engine::GameObject* go = Engine::GameObject::Create("Agent");
            go->transform()->SetPosition({xz(rng), 0, xz(rng)});
            auto* a = go->AddComponent<Nav::NavMeshAgent>();
            // The same 0.3 m that the raw bake uses as its walkable radius.
            a->SetRadius(0.3f);
            agents.push_back(a);
        }
        Engine::World::RunFrames(150);  // the crates come to rest
    }

    // The engine's objects must go before the process's statics do.
    ~OurLevel() { Engine::World::Reset(); }

    // Turns a box into 8 corners and 12 triangles. It is static so that BakeDetour can feed the
    // very same triangles to Recast.
    static Nav::BuildSource Box(glm::vec3 at, glm::vec3 size)
    {
        Nav::BuildSource s;
        const glm::vec3 h = size * 0.5f;
        for (int i = 0; i < 8; ++i)
        {
            // The bits of i choose the side on each axis: bit 0 for x, bit 1 for y, bit 2 for z.
            // Corner 3 is (+x, +y, -z), and the top face is made of corners 2, 3, 6 and 7. The
            // index table depends on this numbering.
            s.vertices.push_back(
                at + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z));
        }
        // Wound so that the top faces point up, as Recast's walkable test wants.
        s.indices = {2, 7, 3, 2, 6, 7, 0, 5, 4, 0, 1, 5, 0, 3, 1, 0, 2, 3,
                     4, 7, 6, 4, 5, 7, 0, 6, 2, 0, 4, 6, 1, 7, 5, 1, 3, 7};
        return s;
    }
};

OurLevel& Ours()
{
    static OurLevel level;
    return level;
}

// ---- the same level in Bullet and Detour, called directly ------------------------------------

struct RawLevel
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    // Bullet keeps plain pointers to shapes and objects, so these lists own them. Holding them
    // through unique_ptr keeps their addresses fixed when a vector grows.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;

    RawLevel()
    {
        for (const Placed& p : LevelColliders())
        {
            if (p.kind == Kind::Box)
            {
                // btBoxShape takes half extents, where Placed holds the full size.
                shapes.push_back(std::make_unique<btBoxShape>(Bt(p.size * 0.5f)));
            }
            else if (p.kind == Kind::Capsule)
            {
                shapes.push_back(
                    std::make_unique<btCapsuleShape>(p.size.x, p.size.y - 2 * p.size.x));
            }
            else
            {
                shapes.push_back(std::make_unique<btSphereShape>(p.size.x));
            }
            // A null shape tells Add to use the one just pushed onto the list.
            Add(nullptr, p.at, p.layer);
        }
        for (glm::vec3 at : CratePositions())
        {
            Add(std::make_unique<btBoxShape>(btVector3(0.4f, 0.4f, 0.4f)), at, 0);
        }
        // Nothing moves after this point, so the bounds are refreshed once here and never during a
        // query.
        world.updateAabbs();
        BakeDetour();
    }
    // Takes ownership of a given shape, or uses the last one in `shapes` when passed null, which
    // therefore needs a shape pushed beforehand.
    void Add(std::unique_ptr<btCollisionShape> shape, glm::vec3 at, int layer)
    {
        if (shape)
        {
            shapes.push_back(std::move(shape));
        }
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shapes.back().get());
        btTransform t;
        t.setIdentity();
        t.setOrigin(Bt(at));
        // The transform is set before the object joins the world, because the broadphase takes its
        // bounds at that moment.
        o->setWorldTransform(t);
        // The user index carries the layer, which the callbacks' needsCollision turns into a mask
        // bit.
        o->setUserIndex(layer);
        world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        objects.push_back(std::move(o));
    }
    ~RawLevel()
    {
        // The query refers to the mesh, so it is freed first.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    // Runs Recast's steps in their required order, from triangles through heightfield, regions and
    // contours to polygons, then packs the result into a single Detour tile.
    void BakeDetour()
    {
        std::vector<float> verts;
        std::vector<int> tris;
        for (const Placed& p : LevelColliders())
        {
            if (p.kind != Kind::Box)
            {
                continue;
            }
            const Nav::BuildSource s = OurLevel::Box(p.at, p.size);
            // Each box's indices start at 0, so they are shifted by the vertices already stored:
            // the second box begins at 8.
            const int base = static_cast<int>(verts.size() / 3);
            for (glm::vec3 v : s.vertices)
            {
                verts.insert(verts.end(), {v.x, v.y, v.z});
            }
            for (std::uint32_t i : s.indices)
            {
                tris.push_back(base + static_cast<int>(i));
            }
        }
        const int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);
        rcConfig cfg{};
        // Cells are 0.1 m, and the limits counted in cells follow from that: height 20 is 2 m,
        // climb 4 is 0.4 m, radius 3 is 0.3 m and edge length 120 is 12 m. Changing the cell size
        // means changing these too.
        cfg.cs = 0.1f;
        cfg.ch = 0.1f;
        cfg.walkableSlopeAngle = 45;
        cfg.walkableHeight = 20;
        cfg.walkableClimb = 4;
        cfg.walkableRadius = 3;
        cfg.maxEdgeLen = 120;
        cfg.maxSimplificationError = 1.3f;
        // Areas are in cells, so 64 is 0.64 square metres. This drops the pillar tops: 1 m is
        // about 10 cells, and losing 3 on each side leaves roughly 4 by 4 = 16.
        cfg.minRegionArea = 64;
        cfg.mergeRegionArea = 400;
        cfg.maxVertsPerPoly = 6;
        cfg.detailSampleDist = 0.6f;
        cfg.detailSampleMaxError = 0.1f;
        // The floor sets the horizontal bounds, 100 m a side, which gives a grid of 1000 by 1000
        // cells.
        rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcContext ctx(false);
        rcHeightfield* hf = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        // Zero means not walkable. The marking step raises only triangles flatter than 45 degrees;
        // the others are still rasterised and so still block.
        std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt,
                                areas.data());
        rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf,
                             cfg.walkableClimb);
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
        // Shrinks the walkable area by the agent's radius, so that an agent can be treated as a
        // point. It has to come before the distance field, from which the regions are grown.
        rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        rcPolyMesh* pm = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm);
        rcPolyMeshDetail* dm = rcAllocPolyMeshDetail();
        rcBuildPolyMeshDetail(&ctx, *pm, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dm);
        for (int i = 0; i < pm->npolys; ++i)
        {
            // Recast leaves the flags at zero, and Detour's default filter accepts only polygons
            // with at least one flag set.
            pm->flags[i] = 1;
        }
        dtNavMeshCreateParams p{};
        p.verts = pm->verts;
        p.vertCount = pm->nverts;
        p.polys = pm->polys;
        p.polyAreas = pm->areas;
        p.polyFlags = pm->flags;
        p.polyCount = pm->npolys;
        p.nvp = pm->nvp;
        p.detailMeshes = dm->meshes;
        p.detailVerts = dm->verts;
        p.detailVertsCount = dm->nverts;
        p.detailTris = dm->tris;
        p.detailTriCount = dm->ntris;
        // Detour wants these in metres, not cells; they must agree with 20, 3 and 4 cells of 0.1 m
        // above.
        p.walkableHeight = 2;
        p.walkableRadius = 0.3f;
        p.walkableClimb = 0.4f;
        rcVcopy(p.bmin, pm->bmin);
        rcVcopy(p.bmax, pm->bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        // Without a mesh there is nothing to compare, so the process stops.
        if (!dtCreateNavMeshData(&p, &data, &size))
        {
            std::abort();
        }
        mesh = dtAllocNavMesh();
        // DT_TILE_FREE_DATA hands the buffer to the mesh, which releases it in dtFreeNavMesh. The
        // buffer is a packed copy, so the Recast structures can be freed below.
        mesh->init(data, size, DT_TILE_FREE_DATA);
        query = dtAllocNavMeshQuery();
        // Sets aside up to 2048 search nodes now, so that searches need not allocate them.
        query->init(mesh, 2048);
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pm);
        rcFreePolyMeshDetail(dm);
    }
};

RawLevel& Raw()
{
    static RawLevel level;
    return level;
}

// Generated once and shared, so both sides of a pair walk through the same rays in the same order.
const std::vector<Ray>& TheRays()
{
    static const std::vector<Ray> rays = Rays();
    return rays;
}

void Report(benchmark::State& state, long before)
{
    BenchAllocations::Report(state, before, "allocs_per_query");
}

// ---- raycast --------------------------------------------------------------------------------

void BM_OurRaycast(benchmark::State& state)
{
    Ours();
    const auto& rays = TheRays();
    Physics::RaycastHit hit;
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        // Cycles through the rays: the 257th query uses the first ray again.
        const Ray& r = rays[i++ % rays.size()];
        benchmark::DoNotOptimize(Physics::Raycast(r.origin, r.direction, hit, 60));
    }
    Report(state, before);
}
BENCHMARK(BM_OurRaycast);

// Raw Bullet with the layer test our queries make, so both answer the same question.
struct RawClosestRay : btCollisionWorld::ClosestRayResultCallback
{
    using ClosestRayResultCallback::ClosestRayResultCallback;
    // Replaces Bullet's own group test with a layer mask: layer 10 becomes bit 1 << 10 = 1024. A
    // layer must be below 32 for the shift to be valid.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return ((1u << o->getUserIndex()) & Physics::kDefaultRaycastLayers) != 0;
    }
};

void BM_BulletRaycast(benchmark::State& state)
{
    RawLevel& raw = Raw();
    const auto& rays = TheRays();
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        const Ray& r = rays[i++ % rays.size()];
        // Bullet takes two end points instead of a direction and a range, so the 60 m goes into
        // the second one.
        const btVector3 from = Bt(r.origin), to = Bt(r.origin + r.direction * 60.0f);
        RawClosestRay cb(from, to);
        raw.world.rayTest(from, to, cb);
        benchmark::DoNotOptimize(cb.hasHit());
    }
    Report(state, before);
}
BENCHMARK(BM_BulletRaycast);

// ---- sphere cast all ------------------------------------------------------------------------

void BM_OurSphereCastAll(benchmark::State& state)
{
    Ours();
    const auto& rays = TheRays();
    // Room for 32 hits, the same limit that RawAllSweep keeps.
    std::array<Physics::RaycastHit, 32> hits;
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        const Ray& r = rays[i++ % rays.size()];
        benchmark::DoNotOptimize(Physics::SphereCastAll(r.origin, 0.1f, r.direction, hits, 60));
    }
    Report(state, before);
}
BENCHMARK(BM_OurSphereCastAll);

// Collects hits along a sweep where the closest-hit callback would keep one. Hits beyond the 32nd
// are dropped.
struct RawAllSweep : btCollisionWorld::ConvexResultCallback
{
    std::array<const btCollisionObject*, 32> hits{};
    int count = 0;
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return ((1u << o->getUserIndex()) & Physics::kDefaultRaycastLayers) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override
    {
        if (count < 32)
        {
            hits[static_cast<std::size_t>(count++)] = r.m_hitCollisionObject;
        }
        // The fraction is never lowered, so a near hit does not shorten the sweep and objects
        // behind it are still reported.
        return m_closestHitFraction;
    }
};

void BM_BulletSphereCastAll(benchmark::State& state)
{
    RawLevel& raw = Raw();
    const auto& rays = TheRays();
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    btSphereShape sphere(0.1f);
    for (auto _ : state)
    {
        const Ray& r = rays[i++ % rays.size()];
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(Bt(r.origin));
        to.setOrigin(Bt(r.origin + r.direction * 60.0f));
        RawAllSweep cb;
        raw.world.convexSweepTest(&sphere, from, to, cb);
        benchmark::DoNotOptimize(cb.count);
    }
    Report(state, before);
}
BENCHMARK(BM_BulletSphereCastAll);

// ---- overlap sphere -------------------------------------------------------------------------

void BM_OurOverlapSphere(benchmark::State& state)
{
    Ours();
    const auto& rays = TheRays();
    std::array<Engine::Handle<Physics::Collider>, 32> found;
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        const Ray& r = rays[i++ % rays.size()];
        benchmark::DoNotOptimize(Physics::OverlapSphere(r.origin, 3.0f, found));
    }
    Report(state, before);
}
BENCHMARK(BM_OurOverlapSphere);

// Gathers the distinct objects that touch the probe, up to 32.
struct RawOverlaps : btCollisionWorld::ContactResultCallback
{
    const btCollisionObject* probe = nullptr;
    std::array<const btCollisionObject*, 32> found{};
    int count = 0;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override
    {
        // The probe can arrive as either side of the pair, so the other side is the object found.
        const btCollisionObject* o =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        // Bullet reports contact points, not objects, so one object can come in several times; the
        // scan keeps it to a single entry.
        for (int k = 0; k < count; ++k)
        {
            if (found[static_cast<std::size_t>(k)] == o)
            {
                return 0;
            }
        }
        if (count < 32)
        {
            found[static_cast<std::size_t>(count++)] = o;
        }
        return 0;
    }
};

void BM_BulletOverlapSphere(benchmark::State& state)
{
    RawLevel& raw = Raw();
    const auto& rays = TheRays();
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    btSphereShape sphere(3.0f);
    for (auto _ : state)
    {
        const Ray& r = rays[i++ % rays.size()];
        // The probe is never added to the world; contactTest takes it directly, so the level stays
        // unchanged between queries.
        btCollisionObject probe;
        probe.setCollisionShape(&sphere);
        btTransform t;
        t.setIdentity();
        t.setOrigin(Bt(r.origin));
        probe.setWorldTransform(t);
        RawOverlaps cb;
        cb.probe = &probe;
        raw.world.contactTest(&probe, cb);
        benchmark::DoNotOptimize(cb.count);
    }
    Report(state, before);
}
BENCHMARK(BM_BulletOverlapSphere);

// ---- path query -----------------------------------------------------------------------------

std::vector<std::pair<glm::vec3, glm::vec3>> Trips()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xz(-45, 45);
    std::vector<std::pair<glm::vec3, glm::vec3>> trips;
    for (int i = 0; i < 128; ++i)
    {
        trips.push_back({{xz(rng), 0, xz(rng)}, {xz(rng), 0, xz(rng)}});
    }
    return trips;
}

void BM_OurPath(benchmark::State& state)
{
    Ours();
    static const auto trips = Trips();
    Nav::NavMeshPath path;
    // Reserved before the count is read, so that growing the corner list does not show up as an
    // allocation of the query.
    path.corners.reserve(256);
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        const auto& t = trips[i++ % trips.size()];
        benchmark::DoNotOptimize(
            Nav::NavMesh::CalculatePath(t.first, t.second, Nav::kAllAreas, path));
    }
    Report(state, before);
}
BENCHMARK(BM_OurPath);

void BM_DetourPath(benchmark::State& state)
{
    RawLevel& raw = Raw();
    static const auto trips = Trips();
    dtQueryFilter filter;
    // Half extents of the search box around each point. A point inside a pillar still finds
    // ground, since the mesh resumes about 0.5 + 0.3 = 0.8 m from the pillar's centre, within the
    // 2 m allowed.
    const float extents[3] = {2, 4, 2};
    std::array<dtPolyRef, 256> polys{};
    std::array<float, 256 * 3> straight{};
    std::size_t i = 0;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        const auto& t = trips[i++ % trips.size()];
        dtPolyRef a = 0, b = 0;
        float start[3], end[3];
        raw.query->findNearestPoly(&t.first.x, extents, &filter, &a, start);
        raw.query->findNearestPoly(&t.second.x, extents, &filter, &b, end);
        int count = 0, corners = 0;
        raw.query->findPath(a, b, start, end, &filter, polys.data(), &count, 256);
        // A reference stays 0 when no polygon was near; findPath then fails with a count of 0, and
        // there is no corridor to straighten.
        if (count > 0)
        {
            // Pulls the polygon corridor tight into corner points. The two null arguments decline
            // the per-corner flags and polygon references.
            raw.query->findStraightPath(start, end, polys.data(), count, straight.data(), nullptr,
                                        nullptr, &corners, 256);
        }
        benchmark::DoNotOptimize(corners);
    }
    Report(state, before);
}
BENCHMARK(BM_DetourPath);

// ---- one frame: 50 agents walking, 50 bodies resting, 500 colliders -------------------------

void BM_OurFrameWithAgentsAndRestingBodies(benchmark::State& state)
{
    OurLevel& level = Ours();
    std::uniform_real_distribution<float> xz(-40, 40);
    for (Nav::NavMeshAgent* a : level.agents)
    {
        a->SetDestination({xz(level.rng), 0, xz(level.rng)});
    }
    int frame = 0;
    for (auto _ : state)
    {
        Engine::World::Step();
        // Once every 30 frames, about a second of game time, agents without a path get a new
        // destination, so the crowd keeps walking however long the run is. Timing is paused so
        // that picking them stays out of the figure, and doing it rarely limits the overhead of
        // pausing itself.
        if (++frame % 30 == 0)
        {
            state.PauseTiming();
            for (Nav::NavMeshAgent* a : level.agents)
            {
                if (!a->hasPath())
                {
                    a->SetDestination({xz(level.rng), 0, xz(level.rng)});
                }
            }
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_OurFrameWithAgentsAndRestingBodies)->Unit(benchmark::kMicrosecond);

}  // namespace
