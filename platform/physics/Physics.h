#pragma once
// The physics world's queries, layers and contact events. Colliders and bodies are components
// (Colliders.h, Rigidbody.h); the world steps at a fixed rate in the Physics phase of the frame
// and hands results back through caller-owned arrays, so a query never allocates.
//
// Queries see colliders where the last fixed step (or SyncTransforms) left them. Bad input (a
// NaN or infinite point, a zero direction, a negative or huge radius) answers nothing and logs.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Handle.h"

namespace Physics
{
class Collider;
class Rigidbody;

// A layer mask has bit N set for layer N (the layer of a collider's scene object).
using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr LayerMask kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

// Seconds of simulated time per fixed step: one frame of the game's own 30 frames a second, so
// each frame steps the world once. At 0.02 s frames took one step and two in turn (a third more
// steps for the same time, and bodies that follow the animation stood still every other step);
// the falling ragdolls still land, come to rest and stay on the ground at this rate.
inline constexpr float kFixedStep = 1.0f / 30.0f;
// What "no distance limit" means: queries reach this far at most.
inline constexpr float kMaxQueryDistance = 10000.0f;
// Radii, half-extents and query radii above this are refused.
inline constexpr float kMaxExtent = 1000.0f;

// Layer names: 0 "Default", 2 "Ignore Raycast"; levels name the rest.
class Layers
{
public:
    // -1 for a name no layer has.
    static int NameToLayer(std::string_view name);
    // Empty for an unnamed layer or one outside 0 to 31.
    static std::string LayerToName(int layer);
    // Refused (logged) for a layer outside 0 to 31 or an empty name.
    static void SetName(int layer, std::string name);
    // The mask of the named layers; unknown names are logged and add nothing.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
};

// Whether a query reports trigger colliders.
enum class QueryTriggers : std::uint8_t
{
    Collide,
    Ignore,
};

struct RaycastHit
{
    Engine::Handle<Collider> collider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0;
};

struct ContactPoint
{
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // points towards the receiving collider
    float separation = 0;    // negative while penetrating
};

// A contact as the receiving collider sees it.
struct Collision
{
    Engine::Handle<Collider> collider;  // the receiver's own collider
    Engine::Handle<Collider> other;
    Engine::Handle<Rigidbody> otherBody;
    glm::vec3 relativeVelocity{0.0f};  // the receiver's velocity minus the other's
    std::array<ContactPoint, 4> contacts{};
    int contactCount = 0;
};

// Components that want contact events derive from this beside Engine::Component. Events reach
// the active and enabled receivers on the collider's object and, when it differs, on the
// object of its rigid body, during the Physics phase after each fixed step.
class ContactReceiver
{
public:
    virtual void OnTriggerEnter(Collider& other) { (void)other; }
    virtual void OnTriggerExit(Collider& other) { (void)other; }
    virtual void OnCollisionEnter(const Collision& collision) { (void)collision; }

protected:
    ~ContactReceiver() = default;
};

// The first hit along the ray within `maxDistance`.
bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit,
             float maxDistance = kMaxQueryDistance, LayerMask mask = kDefaultRaycastLayers,
             QueryTriggers triggers = QueryTriggers::Collide);
// Every collider the ray crosses, unsorted, one hit each; returns how many were written. When
// `out` fills up it keeps the nearest hits.
int RaycastAll(glm::vec3 origin, glm::vec3 direction, std::span<RaycastHit> out,
               float maxDistance = kMaxQueryDistance, LayerMask mask = kDefaultRaycastLayers,
               QueryTriggers triggers = QueryTriggers::Collide);
// The first hit between two points.
bool Linecast(glm::vec3 start, glm::vec3 end, RaycastHit& hit,
              LayerMask mask = kDefaultRaycastLayers,
              QueryTriggers triggers = QueryTriggers::Collide);
// A sphere of `radius` swept along the ray. Radius 0 is a ray.
bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, RaycastHit& hit,
                float maxDistance = kMaxQueryDistance, LayerMask mask = kDefaultRaycastLayers,
                QueryTriggers triggers = QueryTriggers::Collide);
// Every collider the swept sphere touches, unsorted (callers sort by distance).
int SphereCastAll(glm::vec3 origin, float radius, glm::vec3 direction, std::span<RaycastHit> out,
                  float maxDistance = kMaxQueryDistance, LayerMask mask = kDefaultRaycastLayers,
                  QueryTriggers triggers = QueryTriggers::Collide);
// Every collider overlapping the sphere; returns how many were written.
int OverlapSphere(glm::vec3 centre, float radius, std::span<Engine::Handle<Collider>> out,
                  LayerMask mask = kAllLayers, QueryTriggers triggers = QueryTriggers::Collide);

// Moves every collider and kinematic body to its scene object's current pose now, instead of
// at the next fixed step.
void SyncTransforms();

// Registers the collider, body, joint and layer-name component types for scene files.
void RegisterComponents();

}  // namespace Physics
