// The physics world on Bullet.
//
// [SECTION] World state and conversions
// [SECTION] Shapes and entries
// [SECTION] Rebuilding an object's entries
// [SECTION] Joints
// [SECTION] Fixed step, pose sync and contact events
// [SECTION] Queries
// [SECTION] Component operations that reach the world
//
// Every collider in the world has an entry (its shape and, unless it is a body's shape, a
// static collision object that follows its scene object); every body has a btRigidBody. Bullet
// objects carry the collider's slot in their user index and the collider in their user pointer,
// so results map back to components without a search.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/PhysicsDetail.h"

static_assert(
    sizeof(btScalar) == sizeof(float),
    "holdout links Bullet's single-precision build; BT_USE_DOUBLE_PRECISION must be unset");

namespace Physics
{
// ---------------------------------------------------------------------------------------------
// [SECTION] World state and conversions
// ---------------------------------------------------------------------------------------------
namespace
{
constexpr int kMaxStepsPerFrame = 8;
// Static colliders never pair with each other in the broadphase; bodies pair with everything.
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kStaticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
constexpr int kBodyGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kBodyMask = btBroadphaseProxy::AllFilter;
constexpr float kAngularDrag = 0.05f;     // of the spin lost per second
constexpr float kRollingFriction = 0.02f;  // resistance of a surface to a body rolling on it

// Objects in blocks, each slot taken in turn as they are made (a freed slot is taken again
// first). The step walks every body and every body's shape several times; a level's thousands
// of ragdoll bones made one after the other then lie side by side instead of scattered over
// the heap among the objects made between them.
template <std::size_t kSize, std::size_t kAlign>
class SlotStore
{
public:
    SlotStore() = default;
    SlotStore(const SlotStore&) = delete;
    SlotStore& operator=(const SlotStore&) = delete;

    void* Take()
    {
        if (!free_.empty())
        {
            void* at = free_.back();
            free_.pop_back();
            return at;
        }
        if (blocks_.empty() || used_ == kPerBlock)
        {
            blocks_.push_back(std::make_unique<Slot[]>(kPerBlock));
            used_ = 0;
        }
        return &blocks_.back()[used_++];
    }
    void Give(void* at) { free_.push_back(at); }

private:
    static constexpr std::size_t kPerBlock = 256;
    struct Slot
    {
        alignas(kAlign) unsigned char bytes[kSize];
    };
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::size_t used_ = 0;
    std::vector<void*> free_;
};

// Rigid bodies, from a store of their own.
class BodyStore
{
public:
    struct Release
    {
        BodyStore* store = nullptr;
        void operator()(btRigidBody* body) const
        {
            body->~btRigidBody();
            store->slots_.Give(body);
        }
    };
    using Body = std::unique_ptr<btRigidBody, Release>;

    Body Make(const btRigidBody::btRigidBodyConstructionInfo& info)
    {
        return Body(new (slots_.Take()) btRigidBody(info), Release{this});
    }

private:
    SlotStore<sizeof(btRigidBody), alignof(btRigidBody)> slots_;
};

// The small convex shapes of colliders (spheres, capsules, boxes), from a store of their own;
// a mesh's shape, one of a few in a level, comes from the heap.
class ShapeStore
{
public:
    struct Release
    {
        ShapeStore* store = nullptr;  // null: from the heap
        void operator()(btCollisionShape* shape) const
        {
            if (store == nullptr)
            {
                delete shape;
                return;
            }
            shape->~btCollisionShape();
            store->slots_.Give(shape);
        }
    };
    using Shape = std::unique_ptr<btCollisionShape, Release>;

    template <class S, class... Args>
    Shape Make(Args&&... args)
    {
        static_assert(sizeof(S) <= kSize && alignof(S) <= kAlign);
        return Shape(new (slots_.Take()) S(std::forward<Args>(args)...), Release{this});
    }

private:
    static constexpr std::size_t kSize =
        std::max({sizeof(btSphereShape), sizeof(btCapsuleShape), sizeof(btCapsuleShapeX),
                  sizeof(btCapsuleShapeZ), sizeof(btBoxShape)});
    static constexpr std::size_t kAlign =
        std::max({alignof(btSphereShape), alignof(btCapsuleShape), alignof(btBoxShape)});
    SlotStore<kSize, kAlign> slots_;
};

// Every step looks at every collider and body to see whether its object moved, with thousands
// of ragdoll bones in a busy level: what that look reads of an entry lies in a dense array of
// its own beside the entries (ColliderSync, BodySync, at the same slots), so the walk streams
// through a line or less per entry instead of reaching into entries, components and Bullet's
// objects. The rest of an entry is read only when its object did move.
struct ColliderSync
{
    Engine::Transform* transform = nullptr;  // the collider's; null while the slot is free
    std::uint64_t synced = 0;  // the transform's world stamp as last brought into the world
    glm::vec3 scale{1.0f};     // the scale its shape was built for
    bool standsAlone = false;  // has a collision object of its own (is not a body's shape)
};

struct ColliderEntry
{
    Collider* collider = nullptr;
    ShapeStore::Shape shape;
    // The shape's frame in its object's (the collider's centre, scaled): Bullet places the
    // shape, and a body's centre of mass, at the object's pose times this.
    btTransform local = btTransform::getIdentity();
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btCollisionObject> object;  // null when the collider is a body's shape
    int body = -1;
};

struct alignas(64) BodySync
{
    Engine::Transform* transform = nullptr;  // the body's; null while the slot is free
    btRigidBody* body = nullptr;
    std::uint64_t synced = 0;   // the transform's world stamp as last brought into the world
    btVector3 before{0, 0, 0};  // velocity before the current step
    btVector3 offset{0, 0, 0};  // where its shape sits in its object (the entry's `local`)
    bool kinematic = false;
};

struct BodyEntry
{
    Rigidbody* rigidbody = nullptr;
    BodyStore::Body body;
    int collider = -1;
    bool putBack = false;  // left the world and was put back; game code has not moved it since
    // Its shape's frame in the object's: always a shift alone, the one its BodySync holds.
    btTransform local = btTransform::getIdentity();
    btTransform lastGood = btTransform::getIdentity();  // in Bullet's frame
    btTransform written = btTransform::getIdentity();   // the object's pose as last written
};

struct JointEntry
{
    CharacterJoint* joint = nullptr;
    std::unique_ptr<btConeTwistConstraint> constraint;
    int bodyA = -1, bodyB = -1;
};

struct Pair
{
    Engine::Handle<Collider> a, b;  // a has the smaller instance id
    int idA = 0, idB = 0;
    const btPersistentManifold* manifold = nullptr;
    bool operator<(const Pair& o) const { return idA != o.idA ? idA < o.idA : idB < o.idB; }
    bool operator==(const Pair& o) const { return idA == o.idA && idB == o.idB; }
};

struct Event
{
    enum Kind : std::uint8_t
    {
        TriggerEnter,
        TriggerExit,
        CollisionEnter,
    } kind;
    Engine::Handle<Collider> self, other;
    Collision collision;
};

template <class T>
int Claim(std::vector<T>& slots, std::vector<int>& free)
{
    if (!free.empty())
    {
        const int s = free.back();
        free.pop_back();
        return s;
    }
    slots.emplace_back();
    return static_cast<int>(slots.size()) - 1;
}

template <class T, class S>
int Claim(std::vector<T>& slots, std::vector<S>& sync, std::vector<int>& free)
{
    const int s = Claim(slots, free);
    sync.resize(slots.size());
    return s;
}

// Nothing pushes a kinematic body or a static collider, and a contact between two of them is
// neither resolved nor reported (a zombie's animated bones against each other, the ground or a
// wall): such a pair is never made, which spares the narrow phase every bone of every walking
// zombie. A trigger on either still pairs.
struct KinematicPairFilter final : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
    {
        if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 ||
            (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0)
        {
            return false;
        }
        const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        return !(oa->isStaticOrKinematicObject() && ob->isStaticOrKinematicObject() &&
                 oa->hasContactResponse() && ob->hasContactResponse());
    }
};

void TriggerNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                         const btDispatcherInfo& info);

// Bullet lays out its manifold and algorithm pools in full when the world is made, touching
// every entry: its default of 4,096 each is 4 MB of a process that never holds more than a few
// hundred contacts (a busy level's ragdolls). Past the pool it allocates from the heap.
btDefaultCollisionConstructionInfo PoolSizes()
{
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
}

// Bullet takes each kinematic body's velocity from its move in a walk of its own over every
// object in the world; SyncIn does it instead while it places the body, which it has at hand
// then (a walk over thousands of animated bones costs more in reaching them than in the sums).
// Bullet's list of bodies that are not static is walked several times a step (gravity, motion
// prediction, integration, sleeping, motion states, forces), and each walk passes over a
// kinematic body without changing it: a kinematic body is kept off the list, so those walks
// reach only the bodies the simulation moves. A body changes kind only by being made again.
struct DynamicsWorld final : btDiscreteDynamicsWorld
{
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void saveKinematicState(btScalar) override {}
    void addRigidBody(btRigidBody* body, int group, int mask) override
    {
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        if (body->isKinematicObject() && m_nonStaticRigidBodies.size() > 0 &&
            m_nonStaticRigidBodies[m_nonStaticRigidBodies.size() - 1] == body)
        {
            m_nonStaticRigidBodies.pop_back();
        }
    }
};

struct World
{
    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btEmptyShape empty;

    ShapeStore shapeStore;  // outlives the entries that hold its shapes
    std::vector<ColliderEntry> colliders;
    std::vector<ColliderSync> colliderSync;  // at the same slots
    std::vector<int> freeColliders;
    BodyStore bodyStore;  // outlives the entries that hold its bodies
    std::vector<BodyEntry> bodies;
    std::vector<BodySync> bodySync;  // at the same slots
    std::vector<int> freeBodies;
    std::vector<JointEntry> joints;
    std::vector<int> freeJoints;
    // Slots of the bodies the simulation moves (not kinematic ones), in the order their poses
    // are written back: parents before their children, since writing a parent moves the bones
    // below it. Rebuilt when bodies come and go (a body changes kind by being made again).
    std::vector<int> writeOrder;
    bool writeOrderStale = true;
    std::vector<Engine::Handle<CharacterJoint>> pendingJoints;

    double accumulator = 0;
    std::vector<Pair> pairs, current;
    // Pairs with a trigger whose shapes touched in the last step (TriggerNearCallback).
    std::vector<std::pair<const btCollisionObject*, const btCollisionObject*>> touchingTriggers;
    std::vector<Event> events;

    KinematicPairFilter pairFilter;

    World()
    {
        dispatcher.setNearCallback(TriggerNearCallback);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Sleeping objects keep their boxes: a static collider's box is refreshed when the game
        // moves it, and a body wakes when it is moved.
        world.setForceUpdateAllAabbs(false);
        world.getPairCache()->setOverlapFilterCallback(&pairFilter);
    }
};

// Never destroyed: colliders that the engine destroys while the process exits still reach it.
std::unique_ptr<World>& WorldPtr()
{
    static auto* world = new std::unique_ptr<World>();
    return *world;
}

void StepWorld();
void ResetWorld();

World& W()
{
    static const int registered =
        Engine::FrameSystems::Add(Engine::FramePhase::Physics, 0, StepWorld, ResetWorld);
    (void)registered;
    auto& w = WorldPtr();
    if (!w)
    {
        w = std::make_unique<World>();
    }
    return *w;
}

btVector3 Bt(glm::vec3 v)
{
    return btVector3(v.x, v.y, v.z);
}
glm::vec3 Glm(const btVector3& v)
{
    return glm::vec3(v.x(), v.y(), v.z());
}
btTransform Pose(const Engine::Transform& t)
{
    const glm::quat q = t.rotation();
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(t.position()));
}
bool Finite(const btTransform& t)
{
    const btVector3& o = t.getOrigin();
    const btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) &&
           std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) &&
           std::isfinite(q.w());
}

void Warn(const char* what)
{
    Engine::Console::Write(Engine::LogLevel::Warning, std::string("[Physics] ") + what);
}
}  // namespace

bool IsFinite(glm::vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct WorldAccess
{
    static int& Slot(Collider& c) { return c.slot_; }
    static int& Slot(Rigidbody& r) { return r.slot_; }
    static int& Slot(CharacterJoint& j) { return j.slot_; }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Shapes and entries
// ---------------------------------------------------------------------------------------------
namespace
{
constexpr float kMinSize = 1e-3f;

float Max3(glm::vec3 v)
{
    return std::max(v.x, std::max(v.y, v.z));
}

ShapeStore::Shape MakeShape(const Collider& c, glm::vec3 s, ColliderEntry& e)
{
    ShapeStore& store = W().shapeStore;
    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&c))
    {
        return store.Make<btSphereShape>(std::max(kMinSize, sphere->radius() * Max3(s)));
    }
    if (const auto* capsule = dynamic_cast<const CapsuleCollider*>(&c))
    {
        const int axis = capsule->direction();
        const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        const float r = std::max(kMinSize, capsule->radius() * across);
        const float cylinder = std::max(0.0f, capsule->height() * s[axis] - 2 * r);
        if (axis == 0)
        {
            return store.Make<btCapsuleShapeX>(r, cylinder);
        }
        if (axis == 2)
        {
            return store.Make<btCapsuleShapeZ>(r, cylinder);
        }
        return store.Make<btCapsuleShape>(r, cylinder);
    }
    if (const auto* box = dynamic_cast<const BoxCollider*>(&c))
    {
        const glm::vec3 half = glm::max(box->size() * s * 0.5f, glm::vec3(kMinSize));
        auto shape = store.Make<btBoxShape>(Bt(half));
        const float smallest = std::min(half.x, std::min(half.y, half.z));
        if (smallest < 2 * shape->getMargin())
        {
            shape->setMargin(smallest * 0.5f);
        }
        return shape;
    }
    if (const auto* mesh = dynamic_cast<const MeshCollider*>(&c))
    {
        if (mesh->indices().empty())
        {
            return nullptr;
        }
        auto& v = const_cast<std::vector<glm::vec3>&>(mesh->vertices());
        auto& i = const_cast<std::vector<std::uint32_t>&>(mesh->indices());
        e.mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(i.size() / 3), reinterpret_cast<int*>(i.data()),
            static_cast<int>(3 * sizeof(std::uint32_t)), static_cast<int>(v.size()),
            reinterpret_cast<btScalar*>(v.data()), static_cast<int>(sizeof(glm::vec3)));
        ShapeStore::Shape shape(new btBvhTriangleMeshShape(e.mesh.get(), true));
        shape->setLocalScaling(Bt(glm::max(s, glm::vec3(kMinSize))));  // never flat
        return shape;
    }
    return nullptr;
}

bool ShapeScale(const Engine::Transform& t, glm::vec3& scale)
{
    scale = glm::abs(t.lossyScale());
    if (!IsFinite(scale) || Max3(scale) > kMaxExtent)
    {
        return false;
    }
    return true;
}

Rigidbody* BodyOf(const Engine::GameObject& go);

// Builds the collider's shape into a fresh entry, for the scale it gives; false (logged) when
// it cannot have one.
bool BuildShape(Collider& c, ColliderEntry& e, glm::vec3& scale)
{
    if (!ShapeScale(*c.transform(), scale))
    {
        Warn(("collider on " + c.name() + " has a scale that is not finite or too large").c_str());
        return false;
    }
    e.shape = MakeShape(c, scale, e);
    if (!e.shape)
    {
        return false;
    }
    // An offset frame rather than a compound shape around the shape: a compound costs a level
    // of bounding boxes and a collision algorithm of its own in every pair it is in.
    e.local.setIdentity();
    e.local.setOrigin(Bt(c.center() * c.transform()->lossyScale()));
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Rebuilding an object's entries
// ---------------------------------------------------------------------------------------------
namespace
{
void DetachJointsOf(int body);
void ConnectPendingJoints();

void RemoveColliderEntry(int slot)
{
    World& w = W();
    ColliderEntry& e = w.colliders[static_cast<std::size_t>(slot)];
    if (e.object)
    {
        w.world.removeCollisionObject(e.object.get());
    }
    else if (e.body >= 0)
    {
        BodyEntry& b = w.bodies[static_cast<std::size_t>(e.body)];
        w.world.removeRigidBody(b.body.get());
        // The shapeless body stands at its object's origin again.
        const btTransform at = b.body->getWorldTransform() * b.local.inverse();
        b.body->setWorldTransform(at);
        b.body->setInterpolationWorldTransform(at);
        b.lastGood = at;
        b.local.setIdentity();
        w.bodySync[static_cast<std::size_t>(e.body)].offset = b.local.getOrigin();
        b.body->setCollisionShape(&w.empty);
        b.body->setUserIndex(-1);
        b.body->setUserPointer(nullptr);
        b.collider = -1;
        w.world.addRigidBody(b.body.get(), kBodyGroup, 0);
    }
    if (e.collider != nullptr)
    {
        WorldAccess::Slot(*e.collider) = -1;
    }
    e = ColliderEntry{};
    w.colliderSync[static_cast<std::size_t>(slot)] = ColliderSync{};
    w.freeColliders.push_back(slot);
}

void RemoveBodyEntry(int slot)
{
    World& w = W();
    DetachJointsOf(slot);
    BodyEntry& b = w.bodies[static_cast<std::size_t>(slot)];
    w.world.removeRigidBody(b.body.get());
    if (b.collider >= 0)
    {
        // Its collider stays in the world on its own until its object is rebuilt.
        ColliderEntry& e = w.colliders[static_cast<std::size_t>(b.collider)];
        ColliderSync& sync = w.colliderSync[static_cast<std::size_t>(b.collider)];
        e.body = -1;
        sync.synced = 0;  // placed where the body was: the next sync compares it with its object
        sync.standsAlone = true;
        e.object = std::make_unique<btCollisionObject>();
        e.object->setCollisionShape(e.shape.get());
        e.object->setWorldTransform(b.body->getWorldTransform());
        e.object->setUserIndex(b.collider);
        e.object->setUserPointer(e.collider);
        e.object->setActivationState(ISLAND_SLEEPING);
        w.world.addCollisionObject(e.object.get(), kStaticGroup, kStaticMask);
    }
    if (b.rigidbody != nullptr)
    {
        WorldAccess::Slot(*b.rigidbody) = -1;
    }
    b = BodyEntry{};
    w.bodySync[static_cast<std::size_t>(slot)] = BodySync{};
    w.freeBodies.push_back(slot);
    w.writeOrderStale = true;
}

void AddBody(Rigidbody& rb, Collider* primary, btVector3 v, btVector3 av)
{
    World& w = W();
    const int slot = Claim(w.bodies, w.bodySync, w.freeBodies);
    BodyEntry& b = w.bodies[static_cast<std::size_t>(slot)];
    BodySync& sync = w.bodySync[static_cast<std::size_t>(slot)];
    b.rigidbody = &rb;
    sync.transform = rb.transform();
    sync.kinematic = rb.isKinematic();
    WorldAccess::Slot(rb) = slot;
    w.writeOrderStale = true;
    btCollisionShape* shape = &w.empty;
    if (primary != nullptr)
    {
        const int cs = Claim(w.colliders, w.colliderSync, w.freeColliders);
        ColliderEntry& e = w.colliders[static_cast<std::size_t>(cs)];
        ColliderSync& colliderSync = w.colliderSync[static_cast<std::size_t>(cs)];
        if (BuildShape(*primary, e, colliderSync.scale))
        {
            e.collider = primary;
            colliderSync.transform = primary->transform();
            e.body = slot;
            WorldAccess::Slot(*primary) = cs;
            b.collider = cs;
            b.local = e.local;
            sync.offset = b.local.getOrigin();
            shape = e.shape.get();
        }
        else
        {
            e = ColliderEntry{};
            colliderSync = ColliderSync{};
            w.freeColliders.push_back(cs);
        }
    }
    const float mass = rb.isKinematic() ? 0.0f : rb.mass();
    btVector3 inertia(0, 0, 0);
    if (mass > 0 && shape != &w.empty)
    {
        shape->calculateLocalInertia(mass, inertia);
    }
    else if (mass > 0)
    {
        inertia = btVector3(mass, mass, mass) * 0.1f;
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = Pose(*rb.transform()) * b.local;
    // A body rolling on the ground loses its spin and comes to rest, as a dropped barrel or a
    // lying body does, instead of rolling on for ever over a flat floor.
    info.m_angularDamping = kAngularDrag;
    info.m_rollingFriction = kRollingFriction;
    b.body = w.bodyStore.Make(info);
    sync.body = b.body.get();
    b.lastGood = info.m_startWorldTransform;
    b.written = Pose(*rb.transform());
    b.body->setUserIndex(b.collider);
    b.body->setUserPointer(b.collider >= 0 ? primary : nullptr);
    b.body->setUserIndex2(slot);
    int flags = b.body->getCollisionFlags();
    if (rb.isKinematic())
    {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        b.body->setActivationState(DISABLE_DEACTIVATION);
    }
    if (shape == &w.empty || (primary != nullptr && primary->isTrigger()))
    {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    b.body->setCollisionFlags(flags);
    w.world.addRigidBody(b.body.get(), kBodyGroup, shape == &w.empty ? 0 : kBodyMask);
    if (!rb.isKinematic())
    {
        b.body->setLinearVelocity(v);
        b.body->setAngularVelocity(av);
    }
}

void AddStatic(Collider& c)
{
    World& w = W();
    const int slot = Claim(w.colliders, w.colliderSync, w.freeColliders);
    ColliderEntry& e = w.colliders[static_cast<std::size_t>(slot)];
    ColliderSync& sync = w.colliderSync[static_cast<std::size_t>(slot)];
    if (!BuildShape(c, e, sync.scale))
    {
        e = ColliderEntry{};
        sync = ColliderSync{};
        w.freeColliders.push_back(slot);
        return;
    }
    e.collider = &c;
    sync.transform = c.transform();
    sync.standsAlone = true;
    WorldAccess::Slot(c) = slot;
    e.object = std::make_unique<btCollisionObject>();
    e.object->setCollisionShape(e.shape.get());
    const btTransform pose = Pose(*c.transform()) * e.local;
    if (!Finite(pose))
    {
        Warn(("collider on " + c.name() + " has a pose that is not finite; left out").c_str());
        e = ColliderEntry{};
        sync = ColliderSync{};
        WorldAccess::Slot(c) = -1;
        w.freeColliders.push_back(slot);
        return;
    }
    e.object->setWorldTransform(pose);
    e.object->setUserIndex(slot);
    e.object->setUserPointer(&c);
    e.object->setActivationState(ISLAND_SLEEPING);
    if (c.isTrigger())
    {
        e.object->setCollisionFlags(e.object->getCollisionFlags() |
                                    btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    w.world.addCollisionObject(e.object.get(), kStaticGroup, kStaticMask);
}

Rigidbody* BodyOf(const Engine::GameObject& go)
{
    return go.GetComponent<Rigidbody>();
}
}  // namespace

// Puts the object's colliders and body back into the world as they should be now. `changing`
// is the component whose state is about to change to `wanted`; every other keeps its state.
void RebuildObject(Engine::GameObject& go, const Engine::Component* changing, bool wanted)
{
    World& w = W();
    btVector3 v(0, 0, 0), av(0, 0, 0);
    std::vector<Collider*> colliders;
    colliders.reserve(go.componentCount());
    Rigidbody* rb = nullptr;
    bool bodyWanted = false;
    for (std::size_t i = 0; i < go.componentCount(); ++i)
    {
        Engine::Component* comp = go.GetComponentAt(i);
        const bool in = comp == changing ? wanted : false;
        if (auto* c = Engine::ComponentCast<Collider>(comp))
        {
            const bool want = comp == changing ? in : WorldAccess::Slot(*c) >= 0;
            if (WorldAccess::Slot(*c) >= 0)
            {
                RemoveColliderEntry(WorldAccess::Slot(*c));
            }
            if (want)
            {
                colliders.push_back(c);
            }
        }
        else if (auto* body = Engine::ComponentCast<Rigidbody>(comp); body != nullptr && rb == nullptr)
        {
            rb = body;
            const int slot = WorldAccess::Slot(*body);
            bodyWanted = comp == changing ? in : slot >= 0;
            if (slot >= 0)
            {
                // A kinematic body has no motion of its own: what the simulation reckons for it
                // is how far game code moved its object in the last step, a teleport included
                // (a spawn, a snap to the ground), so a body let go starts at rest.
                const btRigidBody& old = *w.bodies[static_cast<std::size_t>(slot)].body;
                if (!old.isKinematicObject())
                {
                    v = old.getLinearVelocity();
                    av = old.getAngularVelocity();
                }
                RemoveBodyEntry(slot);
            }
        }
    }
    // Removing the body turned its collider into a static one; take that out again.
    for (Collider* c : colliders)
    {
        if (WorldAccess::Slot(*c) >= 0)
        {
            RemoveColliderEntry(WorldAccess::Slot(*c));
        }
    }
    Collider* primary = nullptr;
    if (rb != nullptr && bodyWanted)
    {
        for (Collider* c : colliders)
        {
            if (dynamic_cast<MeshCollider*>(c) == nullptr)
            {
                primary = c;
                break;
            }
        }
        AddBody(*rb, primary, v, av);
    }
    for (Collider* c : colliders)
    {
        if (c != primary)
        {
            AddStatic(*c);
        }
    }
    ConnectPendingJoints();
}

void ForgetCollider(Collider& c)
{
    if (WorldAccess::Slot(c) >= 0)
    {
        RemoveColliderEntry(WorldAccess::Slot(c));
    }
}

void ForgetBody(Rigidbody& rb)
{
    if (WorldAccess::Slot(rb) >= 0)
    {
        RemoveBodyEntry(WorldAccess::Slot(rb));
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Joints
// ---------------------------------------------------------------------------------------------
namespace
{
btRigidBody* BodyFor(const Rigidbody* rb, int& slot)
{
    slot = rb != nullptr ? rb->physicsSlot() : -1;
    return slot >= 0 ? W().bodies[static_cast<std::size_t>(slot)].body.get() : nullptr;
}

bool Connect(CharacterJoint& j)
{
    World& w = W();
    int sa = -1, sb = -1;
    btRigidBody* a = BodyFor(BodyOf(*j.gameObject()), sa);
    btRigidBody* b = BodyFor(j.connectedBody(), sb);
    if (a == nullptr || b == nullptr || a == b)
    {
        return false;
    }
    const btVector3 anchor = Bt(j.transform()->TransformPoint(j.anchor()));
    btTransform fa, fb;
    fa.setIdentity();
    fb.setIdentity();
    fa.setOrigin(a->getWorldTransform().inverse() * anchor);
    fb.setOrigin(b->getWorldTransform().inverse() * anchor);
    fb.setBasis(b->getWorldTransform().getBasis().transpose() * a->getWorldTransform().getBasis());
    const int slot = Claim(w.joints, w.freeJoints);
    JointEntry& e = w.joints[static_cast<std::size_t>(slot)];
    e.joint = &j;
    e.bodyA = sa;
    e.bodyB = sb;
    e.constraint = std::make_unique<btConeTwistConstraint>(*a, *b, fa, fb);
    const float swing = glm::radians(j.swingLimit());
    e.constraint->setLimit(swing, swing, glm::radians(j.twistLimit()));
    w.world.addConstraint(e.constraint.get(), true);
    WorldAccess::Slot(j) = slot;
    return true;
}

void RemoveJointEntry(int slot)
{
    World& w = W();
    JointEntry& e = w.joints[static_cast<std::size_t>(slot)];
    w.world.removeConstraint(e.constraint.get());
    if (e.joint != nullptr)
    {
        WorldAccess::Slot(*e.joint) = -1;
    }
    e = JointEntry{};
    w.freeJoints.push_back(slot);
}

void DetachJointsOf(int body)
{
    World& w = W();
    for (std::size_t i = 0; i < w.joints.size(); ++i)
    {
        JointEntry& e = w.joints[i];
        if (e.joint != nullptr && (e.bodyA == body || e.bodyB == body))
        {
            w.pendingJoints.emplace_back(e.joint);
            RemoveJointEntry(static_cast<int>(i));
        }
    }
}

void ConnectPendingJoints()
{
    auto& pending = W().pendingJoints;
    std::erase_if(pending, [](const Engine::Handle<CharacterJoint>& h)
                  { return !h || h->isConnected() || Connect(*h.get()); });
}
}  // namespace

void AddJoint(CharacterJoint& j)
{
    if (!Connect(j))
    {
        W().pendingJoints.emplace_back(&j);
    }
}

void ForgetJoint(CharacterJoint& j)
{
    if (WorldAccess::Slot(j) >= 0)
    {
        RemoveJointEntry(WorldAccess::Slot(j));
    }
    std::erase(W().pendingJoints, Engine::Handle<CharacterJoint>(&j));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Fixed step, pose sync and contact events
// ---------------------------------------------------------------------------------------------
namespace
{
// Gives a static collider the shape of its new scale where it stands (a sinking body rescales
// every step); false when no shape can be built, and the object is rebuilt instead.
bool Resize(ColliderEntry& e, ColliderSync& sync)
{
    World& w = W();
    ColliderEntry fresh;
    glm::vec3 scale;
    if (!BuildShape(*e.collider, fresh, scale))
    {
        return false;
    }
    e.object->setCollisionShape(fresh.shape.get());
    e.object->setWorldTransform(e.object->getWorldTransform() * e.local.inverse() * fresh.local);
    // Contacts were computed for the old shape, whose algorithms go before the shape does.
    w.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(e.object->getBroadphaseHandle(),
                                                                &w.dispatcher);
    std::swap(e.shape, fresh.shape);
    e.local = fresh.local;
    std::swap(e.mesh, fresh.mesh);
    sync.scale = scale;
    w.world.updateSingleAabb(e.object.get());
    return true;
}

// A pose recomputed from its parent chain (a parent set again to where it stood) comes back a
// rounding error off the one written; only a larger difference is a move by game code. Taking
// rounding for a move would place the body again and wake it, and a ragdoll would never sleep.
constexpr float kMovedDistance = 1e-4f;    // metres
constexpr float kMovedQuaternion = 1e-4f;  // about a hundredth of a degree

bool Near(const btTransform& a, const btTransform& b)
{
    if ((a.getOrigin() - b.getOrigin()).length2() > kMovedDistance * kMovedDistance)
    {
        return false;
    }
    const btQuaternion qa = a.getRotation(), qb = b.getRotation();
    const btQuaternion d = qa.dot(qb) >= 0 ? qa - qb : qa + qb;
    return d.length2() <= kMovedQuaternion * kMovedQuaternion;
}

// Places a body whose object moved since it was last brought into the world.
void PlaceBody(const BodySync& sync, std::size_t slot)
{
    const btTransform pose = Pose(*sync.transform);
    if (!Finite(pose))
    {
        return;
    }
    if (sync.kinematic)
    {
        // The shape's frame is a shift alone, made here from the shift the sync entry holds so
        // that the entry is not reached (nor `putBack`, which only a simulated body sets).
        // Written in place: Bullet's setter also counts a revision that nothing here reads, on
        // a line of the body that the step would not touch otherwise.
        sync.body->getWorldTransform() =
            pose * btTransform(btMatrix3x3::getIdentity(), sync.offset);
        return;
    }
    BodyEntry& b = W().bodies[slot];
    if (!Near(pose, b.written))
    {
        // Game code moved the object: the body jumps there.
        const btTransform at = pose * b.local;
        b.body->setWorldTransform(at);
        b.body->setInterpolationWorldTransform(at);
        b.body->activate(true);
        b.written = pose;
        b.lastGood = at;
        b.putBack = false;
    }
}

// Brings the colliders and bodies to their objects' poses. Before a fixed step (`stepping`)
// each awake kinematic body also takes its velocity from how far it moved since the last step,
// as the simulation would at the step's start.
void SyncIn(bool stepping)
{
    World& w = W();
    for (std::size_t i = 0; i < w.colliderSync.size(); ++i)
    {
        ColliderSync& sync = w.colliderSync[i];
        if (sync.transform == nullptr)
        {
            continue;
        }
        // Neither the scale nor the pose can have changed since the stamp was brought in.
        const std::uint64_t stamp = sync.transform->worldStamp();
        if (stamp == sync.synced)
        {
            continue;
        }
        glm::vec3 scale;
        if (ShapeScale(*sync.transform, scale) && scale != sync.scale)
        {
            ColliderEntry& e = w.colliders[i];
            if (!(e.object && Resize(e, sync)))
            {
                RebuildObject(*e.collider->gameObject(), nullptr, false);
                continue;
            }
        }
        sync.synced = stamp;
        if (!sync.standsAlone)
        {
            continue;
        }
        ColliderEntry& e = w.colliders[i];
        const btTransform pose = Pose(*sync.transform) * e.local;
        if (Finite(pose) && !(pose == e.object->getWorldTransform()))
        {
            e.object->setWorldTransform(pose);
            w.world.updateSingleAabb(e.object.get());
        }
    }
    for (std::size_t i = 0; i < w.bodySync.size(); ++i)
    {
        BodySync& sync = w.bodySync[i];
        if (sync.transform == nullptr)
        {
            continue;
        }
        sync.before = sync.body->getLinearVelocity();
        const std::uint64_t stamp = sync.transform->worldStamp();
        if (stamp != sync.synced)
        {
            sync.synced = stamp;
            PlaceBody(sync, i);
        }
        // A kinematic body never sleeps: it is made never to, and nothing in Bullet or here
        // changes that of a kinematic body.
        if (stepping && sync.kinematic)
        {
            sync.body->saveKinematicState(kFixedStep);
        }
    }
}

int Depth(const Engine::Transform* t)
{
    int depth = 0;
    for (const Engine::Transform* p = t->parent(); p != nullptr; p = p->parent())
    {
        ++depth;
    }
    return depth;
}

// Body slots are reused last-in-first-out, so a bone's slot can come before its parent's;
// written in slot order, the parent's write would then carry the bone off the pose it was
// just given, and the next step would take that for a move by game code.
const std::vector<int>& WriteOrder()
{
    World& w = W();
    if (w.writeOrderStale)
    {
        std::vector<std::pair<int, int>> ranked;  // depth, slot
        for (std::size_t i = 0; i < w.bodies.size(); ++i)
        {
            // The simulation never moves a kinematic body: nothing to write back.
            if (const Rigidbody* rb = w.bodies[i].rigidbody; rb != nullptr && !rb->isKinematic())
            {
                ranked.emplace_back(Depth(rb->transform()), static_cast<int>(i));
            }
        }
        std::sort(ranked.begin(), ranked.end());
        w.writeOrder.clear();
        for (const auto& [depth, slot] : ranked)
        {
            w.writeOrder.push_back(slot);
        }
        w.writeOrderStale = false;
    }
    return w.writeOrder;
}

void SyncOut()
{
    World& w = W();
    for (const int slot : WriteOrder())
    {
        BodyEntry& b = w.bodies[static_cast<std::size_t>(slot)];
        if (b.rigidbody == nullptr || b.rigidbody->isKinematic())
        {
            continue;
        }
        btTransform t = b.body->getWorldTransform();
        // Bullet takes a body whose swept box overflows out of the simulation for good.
        const bool dropped = b.body->getActivationState() == DISABLE_SIMULATION;
        if (dropped || !Finite(t) ||
            t.getOrigin().length2() > kMaxQueryDistance * kMaxQueryDistance)
        {
            b.body->setWorldTransform(b.lastGood);
            b.body->setInterpolationWorldTransform(b.lastGood);
            b.body->setLinearVelocity(btVector3(0, 0, 0));
            b.body->setAngularVelocity(btVector3(0, 0, 0));
            if (b.putBack)
            {
                // It left again from where it was put back (falling with no floor under it):
                // it is held there asleep until game code moves it, not put back every step.
                b.body->forceActivationState(ISLAND_SLEEPING);
            }
            else
            {
                Warn(("body " + b.rigidbody->name() + " left the world; put back and stopped")
                         .c_str());
                b.body->forceActivationState(ACTIVE_TAG);
                b.body->activate(true);
                b.putBack = true;
            }
            t = b.lastGood;
        }
        else if (!b.body->isActive())
        {
            continue;
        }
        b.lastGood = t;
        const btTransform pose = t * b.local.inverse();
        const btQuaternion q = pose.getRotation();
        BodySync& sync = w.bodySync[static_cast<std::size_t>(slot)];
        Engine::Transform* transform = sync.transform;
        transform->SetPositionAndRotation(Glm(pose.getOrigin()),
                                          glm::quat(q.w(), q.x(), q.y(), q.z()));
        b.written = Pose(*transform);
        // Nothing written after it moves it (its descendants come later): unless game code
        // moves it before the next step, that step need not look at it again.
        sync.synced = transform->worldStamp();
    }
}

Collider* ColliderAt(int slot)
{
    World& w = W();
    return slot >= 0 && static_cast<std::size_t>(slot) < w.colliders.size()
               ? w.colliders[static_cast<std::size_t>(slot)].collider
               : nullptr;
}

// The velocity the collider's body had as the step began, before contacts changed it.
glm::vec3 VelocityOf(const Collider& c)
{
    int slot = -1;
    return BodyFor(c.attachedRigidbody(), slot) != nullptr
               ? Glm(W().bodySync[static_cast<std::size_t>(slot)].before)
               : glm::vec3(0.0f);
}

// A pair with a trigger needs only whether the shapes touch, never the contact points that the
// solver and collision events use. GJK's distance between the shapes' cores, less their margins,
// answers that without the penetration depth that a body deep inside a trigger (every bone of a
// zombie at the van) would cost every step. Other pairs, and shapes that are not convex, take
// Bullet's own path.
void TriggerNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                         const btDispatcherInfo& info)
{
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const btCollisionShape* sa = a->getCollisionShape();
    const btCollisionShape* sb = b->getCollisionShape();
    if ((a->hasContactResponse() && b->hasContactResponse()) || !sa->isConvex() ||
        !sb->isConvex())
    {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        return;
    }
    if (!dispatcher.needsCollision(a, b))
    {
        return;
    }
    const auto* ca = static_cast<const btConvexShape*>(sa);
    const auto* cb = static_cast<const btConvexShape*>(sb);
    btGjkEpaSolver2::sResults r;
    const bool apart =
        btGjkEpaSolver2::Distance(ca, a->getWorldTransform(), cb, b->getWorldTransform(),
                                  btVector3(1, 0, 0), r) &&
        r.distance > ca->getMargin() + cb->getMargin();
    if (!apart)
    {
        W().touchingTriggers.emplace_back(a, b);
    }
}

// Lists the touching pair of the colliders in these slots, if both are still there.
void AddPair(int slotA, int slotB, const btPersistentManifold* manifold)
{
    Collider* a = ColliderAt(slotA);
    Collider* b = ColliderAt(slotB);
    if (a == nullptr || b == nullptr)
    {
        return;
    }
    Pair pair{a, b, a->GetInstanceID(), b->GetInstanceID(), manifold};
    if (pair.idB < pair.idA)
    {
        std::swap(pair.a, pair.b);
        std::swap(pair.idA, pair.idB);
    }
    W().current.push_back(pair);
}

void GatherPairs()
{
    World& w = W();
    w.current.clear();
    for (const auto& [a, b] : w.touchingTriggers)
    {
        AddPair(a->getUserIndex(), b->getUserIndex(), nullptr);
    }
    const int n = w.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i)
    {
        const btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        bool touching = false;
        for (int p = 0; p < m->getNumContacts() && !touching; ++p)
        {
            touching = m->getContactPoint(p).getDistance() <= 0.0f;
        }
        if (touching)
        {
            AddPair(m->getBody0()->getUserIndex(), m->getBody1()->getUserIndex(), m);
        }
    }
    std::sort(w.current.begin(), w.current.end());
    w.current.erase(std::unique(w.current.begin(), w.current.end()), w.current.end());
}

void QueueCollision(const Pair& p, Collider& self, Collider& other)
{
    Event ev{Event::CollisionEnter, &self, &other, {}};
    Collision& c = ev.collision;
    c.collider = &self;
    c.other = &other;
    c.otherBody = other.attachedRigidbody();
    c.relativeVelocity = VelocityOf(self) - VelocityOf(other);
    const bool selfIs0 = p.manifold->getBody0()->getUserIndex() == self.physicsSlot();
    for (int i = 0; i < p.manifold->getNumContacts() && c.contactCount < 4; ++i)
    {
        const btManifoldPoint& mp = p.manifold->getContactPoint(i);
        const glm::vec3 normal = Glm(mp.m_normalWorldOnB);
        c.contacts[static_cast<std::size_t>(c.contactCount++)] = {
            Glm(selfIs0 ? mp.getPositionWorldOnA() : mp.getPositionWorldOnB()),
            selfIs0 ? normal : -normal, mp.getDistance()};
    }
    W().events.push_back(ev);
}

void QueueEnter(const Pair& p)
{
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    World& w = W();
    if (a->isTrigger() || b->isTrigger())
    {
        w.events.push_back({Event::TriggerEnter, p.a, p.b, {}});
        w.events.push_back({Event::TriggerEnter, p.b, p.a, {}});
        return;
    }
    // A collision needs a body the simulation moves: colliders that are static or kinematic
    // on both sides touch without an event (a parked van and a walking zombie, the ground
    // under an animated body).
    const auto simulated = [](const Collider& c)
    {
        const Rigidbody* rb = c.attachedRigidbody();
        return rb != nullptr && !rb->isKinematic();
    };
    if (!simulated(*a) && !simulated(*b))
    {
        return;
    }
    QueueCollision(p, *a, *b);
    QueueCollision(p, *b, *a);
}

template <class F>
void EachReceiver(Collider& c, F&& call)
{
    Engine::GameObject* objects[2] = {c.gameObject(), nullptr};
    if (Rigidbody* rb = c.attachedRigidbody(); rb != nullptr && rb->gameObject() != objects[0])
    {
        objects[1] = rb->gameObject();
    }
    for (Engine::GameObject* go : objects)
    {
        for (std::size_t i = 0; go != nullptr && i < go->componentCount(); ++i)
        {
            Engine::Component* comp = go->GetComponentAt(i);
            auto* receiver = Engine::ComponentCast<ContactReceiver>(comp);
            if (receiver != nullptr && comp->isActiveAndEnabled())
            {
                call(*receiver);
            }
        }
    }
}

void RaiseEvents()
{
    World& w = W();
    GatherPairs();
    w.events.clear();
    std::size_t i = 0, j = 0;
    while (i < w.pairs.size() || j < w.current.size())
    {
        if (j == w.current.size() || (i < w.pairs.size() && w.pairs[i] < w.current[j]))
        {
            const Pair& gone = w.pairs[i++];
            // Colliders that were destroyed or left the world report no exit.
            if (gone.a && gone.b && gone.a->physicsSlot() >= 0 && gone.b->physicsSlot() >= 0 &&
                (gone.a->isTrigger() || gone.b->isTrigger()))
            {
                w.events.push_back({Event::TriggerExit, gone.a, gone.b, {}});
                w.events.push_back({Event::TriggerExit, gone.b, gone.a, {}});
            }
        }
        else if (i == w.pairs.size() || w.current[j] < w.pairs[i])
        {
            QueueEnter(w.current[j++]);
        }
        else
        {
            ++i;
            ++j;
        }
    }
    std::swap(w.pairs, w.current);
    // Receivers may change the world; every event was built before the first one runs.
    for (std::size_t e = 0; e < w.events.size(); ++e)
    {
        const Event ev = w.events[e];
        Collider* self = ev.self.get();
        Collider* other = ev.other.get();
        if (self == nullptr || other == nullptr)
        {
            continue;
        }
        EachReceiver(*self,
                     [&](ContactReceiver& r)
                     {
                         if (ev.kind == Event::TriggerEnter)
                         {
                             r.OnTriggerEnter(*other);
                         }
                         else if (ev.kind == Event::TriggerExit)
                         {
                             r.OnTriggerExit(*other);
                         }
                         else
                         {
                             r.OnCollisionEnter(ev.collision);
                         }
                     });
    }
}

void StepWorld()
{
    if (!WorldPtr())
    {
        return;
    }
    World& w = W();
    w.accumulator += Engine::Time::deltaTime();
    int steps = 0;
    // A frame of the fixed step's own length whose time comes back a rounding error short
    // still steps once, rather than none now and two the next.
    constexpr double kSlack = 1e-5;
    while (w.accumulator >= kFixedStep - kSlack && steps < kMaxStepsPerFrame)
    {
        SyncIn(true);
        ConnectPendingJoints();
        w.touchingTriggers.clear();
        w.world.stepSimulation(kFixedStep, 0, kFixedStep);
        SyncOut();
        RaiseEvents();
        w.accumulator -= kFixedStep;
        ++steps;
    }
    if (steps == kMaxStepsPerFrame)
    {
        w.accumulator = 0;  // a stalled frame does not make the next ones catch up
    }
}

void ResetWorld()
{
    auto& w = WorldPtr();
    if (!w)
    {
        return;
    }
    for (ColliderEntry& e : w->colliders)
    {
        if (e.collider != nullptr)
        {
            WorldAccess::Slot(*e.collider) = -1;
        }
    }
    for (BodyEntry& b : w->bodies)
    {
        if (b.rigidbody != nullptr)
        {
            WorldAccess::Slot(*b.rigidbody) = -1;
        }
    }
    for (JointEntry& j : w->joints)
    {
        if (j.joint != nullptr)
        {
            WorldAccess::Slot(*j.joint) = -1;
            w->world.removeConstraint(j.constraint.get());
        }
    }
    for (BodyEntry& b : w->bodies)
    {
        if (b.body)
        {
            w->world.removeRigidBody(b.body.get());
        }
    }
    for (ColliderEntry& e : w->colliders)
    {
        if (e.object)
        {
            w->world.removeCollisionObject(e.object.get());
        }
    }
    w->joints.clear();
    w->bodies.clear();
    w->bodySync.clear();
    w->colliders.clear();
    w->colliderSync.clear();
    w.reset();
    ResetLayerNames();
}
}  // namespace

void SyncTransforms()
{
    SyncIn(false);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Queries
// ---------------------------------------------------------------------------------------------
namespace
{
struct QueryFilter
{
    LayerMask mask;
    QueryTriggers triggers;
    const Collider* only = nullptr;

    Collider* Accept(const btCollisionObject* o) const
    {
        // The pointer rather than the slot: queries test many objects and this saves a lookup.
        auto* c = static_cast<Collider*>(o->getUserPointer());
        if (c == nullptr || c->isDestroying())
        {
            return nullptr;
        }
        if ((mask & (1u << static_cast<unsigned>(c->gameObject()->layer()))) == 0)
        {
            return nullptr;
        }
        if (triggers == QueryTriggers::Ignore && c->isTrigger())
        {
            return nullptr;
        }
        return c;
    }
};

// Checks a query's ray; false (logged) when it cannot be asked.
bool AcceptRay(glm::vec3 origin, glm::vec3& direction, float& maxDistance, const char* query)
{
    if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance))
    {
        Warn((std::string(query) + ": a point or direction is not finite; no hits").c_str());
        return false;
    }
    const float length = glm::length(direction);
    if (!(length > 1e-6f))
    {
        Warn((std::string(query) + ": zero-length direction; no hits").c_str());
        return false;
    }
    direction /= length;
    maxDistance = std::clamp(maxDistance, 0.0f, kMaxQueryDistance);
    return maxDistance > 0;
}

bool AcceptRadius(float radius, const char* query)
{
    if (!(radius >= 0 && radius <= kMaxExtent))
    {
        Warn((std::string(query) + ": radius is negative, not finite or too large; no hits")
                 .c_str());
        return false;
    }
    return true;
}

// Keeps one hit per collider and, once `out` is full, the nearest ones.
struct HitSink
{
    std::span<RaycastHit> out;
    int count = 0;

    void Add(Collider* c, glm::vec3 point, glm::vec3 normal, float distance)
    {
        int worst = -1;
        for (int i = 0; i < count; ++i)
        {
            RaycastHit& h = out[static_cast<std::size_t>(i)];
            if (h.collider.get() == c)
            {
                if (distance < h.distance)
                {
                    h = {c, point, normal, distance};
                }
                return;
            }
            if (worst < 0 || h.distance > out[static_cast<std::size_t>(worst)].distance)
            {
                worst = i;
            }
        }
        if (static_cast<std::size_t>(count) < out.size())
        {
            out[static_cast<std::size_t>(count++)] = {c, point, normal, distance};
        }
        else if (worst >= 0 && distance < out[static_cast<std::size_t>(worst)].distance)
        {
            out[static_cast<std::size_t>(worst)] = {c, point, normal, distance};
        }
    }
};

// A Bullet result callback that only sees the colliders the query's filter accepts.
template <class Base>
struct Filtered : Base
{
    QueryFilter filter;
    template <class... Args>
    explicit Filtered(QueryFilter f, Args&&... args) : Base(std::forward<Args>(args)...), filter(f)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return filter.Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject)) !=
               nullptr;
    }
};
using ClosestRay = Filtered<btCollisionWorld::ClosestRayResultCallback>;
using ClosestSweep = Filtered<btCollisionWorld::ClosestConvexResultCallback>;

struct AllRay : Filtered<btCollisionWorld::RayResultCallback>
{
    btVector3 from, to;
    float length;
    HitSink sink;
    AllRay(const btVector3& f, const btVector3& t, float len, QueryFilter q,
           std::span<RaycastHit> out)
        : Filtered(q), from(f), to(t), length(len), sink{out}
    {
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        m_collisionObject = r.m_collisionObject;
        const btVector3 n =
            normalInWorldSpace
                ? r.m_hitNormalLocal
                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        sink.Add(filter.Accept(r.m_collisionObject), Glm(from.lerp(to, r.m_hitFraction)), Glm(n),
                 r.m_hitFraction * length);
        return m_closestHitFraction;
    }
};

struct AllSweep : Filtered<btCollisionWorld::ConvexResultCallback>
{
    float length;
    HitSink sink;
    AllSweep(float len, QueryFilter q, std::span<RaycastHit> out)
        : Filtered(q), length(len), sink{out}
    {
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                             bool normalInWorldSpace) override
    {
        const btVector3 n =
            normalInWorldSpace
                ? r.m_hitNormalLocal
                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        sink.Add(filter.Accept(r.m_hitCollisionObject), Glm(r.m_hitPointLocal), Glm(n),
                 r.m_hitFraction * length);
        return m_closestHitFraction;
    }
};

struct Overlaps : btCollisionWorld::ContactResultCallback
{
    QueryFilter filter;
    const btCollisionObject* probe;
    std::span<Engine::Handle<Collider>> out;
    int count = 0;
    Overlaps(QueryFilter f, const btCollisionObject* p, std::span<Engine::Handle<Collider>> o)
        : filter(f), probe(p), out(o)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o == probe || filter.Accept(o) != nullptr;
    }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override
    {
        const btCollisionObject* other =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        Collider* c = filter.Accept(other);
        if (c == nullptr || static_cast<std::size_t>(count) >= out.size())
        {
            return 0;
        }
        for (int i = 0; i < count; ++i)
        {
            if (out[static_cast<std::size_t>(i)].get() == c)
            {
                return 0;
            }
        }
        out[static_cast<std::size_t>(count++)] = c;
        return 0;
    }
};

btTransform At(const btVector3& p)
{
    btTransform t;
    t.setIdentity();
    t.setOrigin(p);
    return t;
}
}  // namespace

bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance,
             LayerMask mask, QueryTriggers triggers)
{
    if (!AcceptRay(origin, direction, maxDistance, "Raycast") || !WorldPtr())
    {
        return false;
    }
    const btVector3 from = Bt(origin), to = Bt(origin + direction * maxDistance);
    ClosestRay cb({mask, triggers}, from, to);
    W().world.rayTest(from, to, cb);
    Collider* c = cb.hasHit() ? ColliderAt(cb.m_collisionObject->getUserIndex()) : nullptr;
    if (c == nullptr)
    {
        return false;
    }
    hit = {c, Glm(cb.m_hitPointWorld), Glm(cb.m_hitNormalWorld),
           cb.m_closestHitFraction * maxDistance};
    return true;
}

int RaycastAll(glm::vec3 origin, glm::vec3 direction, std::span<RaycastHit> out, float maxDistance,
               LayerMask mask, QueryTriggers triggers)
{
    if (!AcceptRay(origin, direction, maxDistance, "RaycastAll") || !WorldPtr() || out.empty())
    {
        return 0;
    }
    const btVector3 from = Bt(origin), to = Bt(origin + direction * maxDistance);
    AllRay cb(from, to, maxDistance, {mask, triggers}, out);
    W().world.rayTest(from, to, cb);
    return cb.sink.count;
}

bool Linecast(glm::vec3 start, glm::vec3 end, RaycastHit& hit, LayerMask mask,
              QueryTriggers triggers)
{
    return Raycast(start, end - start, hit, glm::length(end - start), mask, triggers);
}

bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, RaycastHit& hit,
                float maxDistance, LayerMask mask, QueryTriggers triggers)
{
    if (!AcceptRadius(radius, "SphereCast"))
    {
        return false;
    }
    if (radius <= 0)
    {
        return Raycast(origin, direction, hit, maxDistance, mask, triggers);
    }
    if (!AcceptRay(origin, direction, maxDistance, "SphereCast") || !WorldPtr())
    {
        return false;
    }
    const btVector3 from = Bt(origin), to = Bt(origin + direction * maxDistance);
    btSphereShape sphere(radius);
    ClosestSweep cb({mask, triggers}, from, to);
    W().world.convexSweepTest(&sphere, At(from), At(to), cb);
    Collider* c = cb.hasHit() ? ColliderAt(cb.m_hitCollisionObject->getUserIndex()) : nullptr;
    if (c == nullptr)
    {
        return false;
    }
    hit = {c, Glm(cb.m_hitPointWorld), Glm(cb.m_hitNormalWorld),
           cb.m_closestHitFraction * maxDistance};
    return true;
}

int SphereCastAll(glm::vec3 origin, float radius, glm::vec3 direction, std::span<RaycastHit> out,
                  float maxDistance, LayerMask mask, QueryTriggers triggers)
{
    if (!AcceptRadius(radius, "SphereCastAll"))
    {
        return 0;
    }
    if (radius <= 0)
    {
        return RaycastAll(origin, direction, out, maxDistance, mask, triggers);
    }
    if (!AcceptRay(origin, direction, maxDistance, "SphereCastAll") || !WorldPtr() || out.empty())
    {
        return 0;
    }
    const btVector3 from = Bt(origin), to = Bt(origin + direction * maxDistance);
    btSphereShape sphere(radius);
    AllSweep cb(maxDistance, {mask, triggers}, out);
    W().world.convexSweepTest(&sphere, At(from), At(to), cb);
    return cb.sink.count;
}

int OverlapSphere(glm::vec3 centre, float radius, std::span<Engine::Handle<Collider>> out,
                  LayerMask mask, QueryTriggers triggers)
{
    if (!IsFinite(centre) || !AcceptRadius(radius, "OverlapSphere"))
    {
        if (!IsFinite(centre))
        {
            Warn("OverlapSphere: centre is not finite; no hits");
        }
        return 0;
    }
    if (!WorldPtr() || out.empty())
    {
        return 0;
    }
    btSphereShape sphere(std::max(radius, kMinSize));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(At(Bt(centre)));
    Overlaps cb({mask, triggers}, &probe, out);
    W().world.contactTest(&probe, cb);
    return cb.count;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Component operations that reach the world
// ---------------------------------------------------------------------------------------------
namespace
{
btCollisionObject* ObjectOf(const Collider& c)
{
    if (c.physicsSlot() < 0)
    {
        return nullptr;
    }
    World& w = W();
    const ColliderEntry& e = w.colliders[static_cast<std::size_t>(c.physicsSlot())];
    return e.object ? e.object.get() : w.bodies[static_cast<std::size_t>(e.body)].body.get();
}

btRigidBody* Dynamic(const Rigidbody& rb)
{
    int slot = -1;
    btRigidBody* b = BodyFor(&rb, slot);
    return b != nullptr && !rb.isKinematic() ? b : nullptr;
}
}  // namespace

Bounds ColliderBounds(const Collider& c)
{
    const btCollisionObject* o = ObjectOf(c);
    if (o == nullptr)
    {
        return {};
    }
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    return {Glm((lo + hi) * 0.5f), Glm((hi - lo) * 0.5f)};
}

bool ColliderRaycast(const Collider& c, glm::vec3 origin, glm::vec3 direction, RaycastHit& hit,
                     float maxDistance)
{
    const btCollisionObject* o = ObjectOf(c);
    if (!AcceptRay(origin, direction, maxDistance, "Collider.Raycast") || o == nullptr)
    {
        return false;
    }
    const btVector3 from = Bt(origin), to = Bt(origin + direction * maxDistance);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btCollisionWorld::rayTestSingle(At(from), At(to), const_cast<btCollisionObject*>(o),
                                    o->getCollisionShape(), o->getWorldTransform(), cb);
    if (!cb.hasHit())
    {
        return false;
    }
    hit = {const_cast<Collider*>(&c), Glm(cb.m_hitPointWorld), Glm(cb.m_hitNormalWorld),
           cb.m_closestHitFraction * maxDistance};
    return true;
}

glm::vec3 BodyVelocity(const Rigidbody& rb, bool angular)
{
    int slot = -1;
    const btRigidBody* b = BodyFor(&rb, slot);
    if (b == nullptr)
    {
        return glm::vec3(0.0f);
    }
    return Glm(angular ? b->getAngularVelocity() : b->getLinearVelocity());
}

void SetBodyVelocity(Rigidbody& rb, glm::vec3 v, bool angular)
{
    if (btRigidBody* b = Dynamic(rb))
    {
        angular ? b->setAngularVelocity(Bt(v)) : b->setLinearVelocity(Bt(v));
        b->activate(true);
    }
}

void PushBody(Rigidbody& rb, glm::vec3 f, const glm::vec3* at, ForceMode mode)
{
    btRigidBody* b = Dynamic(rb);
    if (b == nullptr)
    {
        return;
    }
    b->activate(true);
    const btVector3 rel =
        at != nullptr ? Bt(*at) - b->getCenterOfMassPosition() : btVector3(0, 0, 0);
    switch (mode)
    {
        case ForceMode::Force:
            b->applyForce(Bt(f), rel);
            break;
        case ForceMode::Impulse:
            b->applyImpulse(Bt(f), rel);
            break;
        case ForceMode::VelocityChange:
            b->applyImpulse(Bt(f) * rb.mass(), rel);
            break;
    }
}

void TwistBody(Rigidbody& rb, glm::vec3 t, ForceMode mode)
{
    btRigidBody* b = Dynamic(rb);
    if (b == nullptr)
    {
        return;
    }
    b->activate(true);
    switch (mode)
    {
        case ForceMode::Force:
            b->applyTorque(Bt(t));
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(Bt(t));
            break;
        case ForceMode::VelocityChange:
            b->setAngularVelocity(b->getAngularVelocity() + Bt(t));
            break;
    }
}

glm::vec3 BodyCentre(const Rigidbody& rb)
{
    int slot = -1;
    const btRigidBody* b = BodyFor(&rb, slot);
    return b != nullptr ? Glm(b->getCenterOfMassPosition()) : rb.transform()->position();
}

void SetBodySleeping(Rigidbody& rb, bool sleeping)
{
    if (btRigidBody* b = Dynamic(rb))
    {
        if (sleeping)
        {
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
            b->setActivationState(ISLAND_SLEEPING);
        }
        else
        {
            b->activate(true);
        }
    }
}

bool BodySleeping(const Rigidbody& rb)
{
    int slot = -1;
    const btRigidBody* b = BodyFor(&rb, slot);
    return b == nullptr || (!rb.isKinematic() && !b->isActive());
}

}  // namespace Physics
