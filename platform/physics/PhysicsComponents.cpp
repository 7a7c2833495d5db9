// The physics components' own state, checks and scene properties, and the layer names. What
// reaches Bullet goes through detail/PhysicsDetail.h.

#include <array>
#include <cmath>
#include <string>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/PhysicsDetail.h"

namespace Physics
{
namespace
{
// Only writes the warning. Each caller has to return by itself, before storing anything, so that a
// refused value leaves the old one in place.
void Refuse(const Engine::Component& c, const std::string& what)
{
    Engine::Console::Write(Engine::LogLevel::Warning,
                           "[Physics] " + c.name() + ": " + what + "; refused");
}

bool Finite(float v)
{
    return std::isfinite(v);
}

std::array<std::string, 32> DefaultLayerNames()
{
    std::array<std::string, 32> names;
    names[0] = "Default";
    names[kIgnoreRaycastLayer] = "Ignore Raycast";
    return names;
}

// The table is built on the first call, so it is ready however early that call comes. It is
// returned by reference: SetName and ResetLayerNames change the same array that the lookups read.
std::array<std::string, 32>& LayerNameTable()
{
    static std::array<std::string, 32> names = DefaultLayerNames();
    return names;
}
}  // namespace

// ---- layers --------------------------------------------------------------------------------

int Layers::NameToLayer(std::string_view name)
{
    const auto& names = LayerNameTable();
    // Unnamed layers hold empty strings, so without the empty check an empty name would match the
    // first of them, layer 1 in the default table. If two layers share a name, the lower number
    // wins.
    for (int i = 0; i < 32 && !name.empty(); ++i)
    {
        if (names[static_cast<std::size_t>(i)] == name)
        {
            return i;
        }
    }
    return -1;
}

std::string Layers::LayerToName(int layer)
{
    return layer >= 0 && layer < 32 ? LayerNameTable()[static_cast<std::size_t>(layer)]
                                    : std::string();
}

void Layers::SetName(int layer, std::string name)
{
    if (layer < 0 || layer >= 32 || name.empty())
    {
        Engine::Console::Write(Engine::LogLevel::Error, "[Physics] layer " + std::to_string(layer) +
                                                            " cannot be named '" + name + "'");
        return;
    }
    LayerNameTable()[static_cast<std::size_t>(layer)] = std::move(name);
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names)
{
    LayerMask mask = 0;
    for (std::string_view n : names)
    {
        const int layer = NameToLayer(n);
        if (layer < 0)
        {
            Engine::Console::Write(Engine::LogLevel::Warning,
                                   "[Physics] no layer is named '" + std::string(n) + "'");
            continue;
        }
        // The shift is unsigned because layer 31 needs the top bit. With the default names,
        // "Default" and "Ignore Raycast" give 1 | 4 = 5.
        mask |= 1u << static_cast<unsigned>(layer);
    }
    return mask;
}

void ResetLayerNames()
{
    // Replaces the whole table, so names given through SetName are gone and not merged with the
    // defaults.
    LayerNameTable() = DefaultLayerNames();
}

bool LayerNames::SetSceneProperty(std::string_view key, std::string_view value)
{
    int layer = -1;
    // The prefix test has to come first: substr(5) throws on a key shorter than five characters.
    // The key "layer8" leaves "8" and names layer 8. The range and empty-value tests cover what
    // SetName would refuse, so returning true below means the name was stored.
    if (!key.starts_with("layer") || value.empty() ||
        !Engine::PropertyText::ReadInt(key.substr(5), layer) || layer < 0 || layer >= 32)
    {
        return false;
    }
    Layers::SetName(layer, std::string(value));
    return true;
}

// ---- colliders -----------------------------------------------------------------------------

Collider::Collider(const Collider& other)
    : Component(other),
      isTrigger_(other.isTrigger_),
      center_(other.center_),
      material_(other.material_)
{
}

// Runs after the derived shape's members are already destroyed, so nothing reached from here may
// read a radius, size or mesh. It also runs for colliders that were never enabled and have slot
// -1.
Collider::~Collider()
{
    ForgetCollider(*this);
}

void Collider::OnEnable()
{
    // The whole object is rebuilt, not just this collider, because the first collider on an object
    // with a body is the body's shape: adding or removing one can change the role of the others.
    // The copy constructor leaves slot_ out, so a clone starts at -1 and never shares its source's
    // slot.
    RebuildObject(*gameObject(), this, true);
}
void Collider::OnDisable()
{
    RebuildObject(*gameObject(), this, false);
}

// Setters store the new value first and then call this. While the collider is inactive nothing is
// rebuilt; the stored values wait for OnEnable, which rebuilds anyway.
void Collider::ShapeChanged()
{
    if (isActiveAndEnabled())
    {
        RebuildObject(*gameObject(), this, true);
    }
}

bool Collider::AcceptSize(float value, const char* what) const
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Zero
    // and exactly kMaxExtent pass.
    if (!(value >= 0 && value <= kMaxExtent))
    {
        Refuse(*this, std::string(what) + " " + std::to_string(value) +
                          " is negative, not finite or too large");
        return false;
    }
    return true;
}

void Collider::SetIsTrigger(bool trigger)
{
    if (trigger != isTrigger_)
    {
        isTrigger_ = trigger;
        ShapeChanged();
    }
}

void Collider::SetCenter(glm::vec3 c)
{
    // The limit is on the length, not on each axis: (600, 600, 600) is about 1039 long and is
    // refused. The finite test is needed separately because a NaN length would not compare as
    // greater.
    if (!IsFinite(c) || glm::length(c) > kMaxExtent)
    {
        Refuse(*this, "a centre that is not finite or too far");
        return;
    }
    center_ = c;
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const
{
    // Searched anew on each call and not cached, so a change of parent shows at once. Null without
    // an object.
    return gameObject() != nullptr ? gameObject()->GetComponentInParent<Rigidbody>(true) : nullptr;
}

Bounds Collider::bounds() const
{
    return ColliderBounds(*this);
}

bool Collider::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit,
                       float maxDistance) const
{
    return ColliderRaycast(*this, origin, direction, hit, maxDistance);
}

bool Collider::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "trigger")
    {
        bool b = false;
        // The comma expression turns the void setter into true, and is reached only when the text
        // could be read.
        return Engine::PropertyText::ReadFlag(value, b) && (SetIsTrigger(b), true);
    }
    if (key == "center")
    {
        glm::vec3 c;
        // SetCenter returns nothing and may refuse, so success is read back from center_. A centre
        // of (0, 1200, 0) is refused, center_ keeps its old value and the property reports false.
        return Engine::PropertyText::ReadVector3(value, c) && (SetCenter(c), center_ == c);
    }
    if (key == "material")
    {
        material_ = std::string(value);
        return true;
    }
    return false;
}

void SphereCollider::SetRadius(float r)
{
    if (AcceptSize(r, "radius"))
    {
        radius_ = r;
        ShapeChanged();
    }
}

bool SphereCollider::SetSceneProperty(std::string_view key, std::string_view value)
{
    float f = 0;
    if (key == "radius")
    {
        // The size is checked here as well as in SetRadius because the setter cannot report a
        // refusal. The && chain stops at the first failure, so a refused radius is logged once.
        return Engine::PropertyText::ReadFinite(value, f) && AcceptSize(f, "radius") &&
               (SetRadius(f), true);
    }
    return Collider::SetSceneProperty(key, value);
}

void CapsuleCollider::SetRadius(float r)
{
    if (AcceptSize(r, "radius"))
    {
        radius_ = r;
        ShapeChanged();
    }
}

void CapsuleCollider::SetHeight(float h)
{
    // Height and radius are each checked alone, so they can be set in either order; their relation
    // to each other is not tested here.
    if (AcceptSize(h, "height"))
    {
        height_ = h;
        ShapeChanged();
    }
}

void CapsuleCollider::SetDirection(int axis)
{
    if (axis < 0 || axis > 2)
    {
        Refuse(*this, "capsule direction " + std::to_string(axis));
        return;
    }
    direction_ = axis;
    ShapeChanged();
}

bool CapsuleCollider::SetSceneProperty(std::string_view key, std::string_view value)
{
    float f = 0;
    if (key == "radius" || key == "height")
    {
        if (!Engine::PropertyText::ReadFinite(value, f) ||
            !AcceptSize(f, key == "radius" ? "radius" : "height"))
        {
            return false;
        }
        key == "radius" ? SetRadius(f) : SetHeight(f);
        return true;
    }
    if (key == "direction")
    {
        // Read as a float and matched exactly, so 1.5 is rejected instead of being cut down to
        // axis 1 by the cast.
        return Engine::PropertyText::ReadFinite(value, f) && (f == 0 || f == 1 || f == 2) &&
               (SetDirection(static_cast<int>(f)), true);
    }
    return Collider::SetSceneProperty(key, value);
}

void BoxCollider::SetSize(glm::vec3 s)
{
    // All three sides must pass before any is stored, so one bad side keeps the whole old size. A
    // side of zero is accepted.
    if (AcceptSize(s.x, "size") && AcceptSize(s.y, "size") && AcceptSize(s.z, "size"))
    {
        size_ = s;
        ShapeChanged();
    }
}

bool BoxCollider::SetSceneProperty(std::string_view key, std::string_view value)
{
    glm::vec3 s;
    if (key == "size")
    {
        return Engine::PropertyText::ReadVector3(value, s) && AcceptSize(s.x, "size") &&
               AcceptSize(s.y, "size") && AcceptSize(s.z, "size") && (SetSize(s), true);
    }
    return Collider::SetSceneProperty(key, value);
}

// Everything is checked and filtered into a local list before the members change, so a refused
// mesh leaves the previous one and its shape untouched.
bool MeshCollider::SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices)
{
    // Also what makes reading i + 1 and i + 2 in the loop below stay inside the array.
    if (indices.size() % 3 != 0)
    {
        Refuse(*this, "a mesh whose index count is not a multiple of three");
        return false;
    }
    for (const glm::vec3& v : vertices)
    {
        if (!IsFinite(v) || glm::length(v) > kMaxExtent)
        {
            Refuse(*this, "a mesh vertex that is not finite or too far");
            return false;
        }
    }
    std::vector<std::uint32_t> kept;
    kept.reserve(indices.size());
    for (std::size_t i = 0; i < indices.size(); i += 3)
    {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // Must come before the cross product, which uses these indices to read the vertices.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
        {
            Refuse(*this, "a mesh index out of range");
            return false;
        }
        const glm::vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product's length is twice the area, so its square above 1e-12 means an area
        // above about 5e-7. Legs of 0.01 give 1e-8 and are kept; legs of 0.0005 give about 6e-14
        // and are dropped, as is a triangle that repeats an index.
        if (glm::dot(n, n) > 1e-12f)
        {
            kept.insert(kept.end(), {a, b, c});
        }
    }
    // An empty index list also ends here: zero is a multiple of three and the loop never runs.
    if (kept.empty())
    {
        Refuse(*this, "a mesh without a triangle of non-zero area");
        return false;
    }
    // Vertices are kept in full, even those no remaining triangle uses, because removing any would
    // shift the indices in kept.
    vertices_ = std::move(vertices);
    indices_ = std::move(kept);
    ShapeChanged();
    return true;
}

// ---- bodies --------------------------------------------------------------------------------

Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other), kinematic_(other.kinematic_), mass_(other.mass_)
{
}

Rigidbody::~Rigidbody()
{
    ForgetBody(*this);
}

void Rigidbody::OnEnable()
{
    // Rebuilds the object's colliders with the body, since its first collider changes between
    // static shape and body shape as the body comes and goes.
    RebuildObject(*gameObject(), this, true);
}
void Rigidbody::OnDisable()
{
    RebuildObject(*gameObject(), this, false);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (kinematic != kinematic_)
    {
        kinematic_ = kinematic;
        if (isActiveAndEnabled())
        {
            RebuildObject(*gameObject(), this, true);
        }
    }
}

void Rigidbody::SetMass(float mass)
{
    // NaN fails the first test, infinity only the second. Zero is refused as well.
    if (!(mass > 0 && Finite(mass)))
    {
        Refuse(*this, "mass " + std::to_string(mass));
        return;
    }
    mass_ = mass;
    if (isActiveAndEnabled())
    {
        RebuildObject(*gameObject(), this, true);
    }
}

glm::vec3 Rigidbody::velocity() const
{
    // The flag picks the kind of velocity: false is linear, true is angular. SetBodyVelocity uses
    // the same convention.
    return BodyVelocity(*this, false);
}
glm::vec3 Rigidbody::angularVelocity() const
{
    return BodyVelocity(*this, true);
}

void Rigidbody::SetVelocity(glm::vec3 v)
{
    if (!IsFinite(v))
    {
        Refuse(*this, "a velocity that is not finite");
        return;
    }
    SetBodyVelocity(*this, v, false);
}

void Rigidbody::SetAngularVelocity(glm::vec3 w)
{
    if (!IsFinite(w))
    {
        Refuse(*this, "an angular velocity that is not finite");
        return;
    }
    SetBodyVelocity(*this, w, true);
}

void Rigidbody::AddForce(glm::vec3 force, ForceMode mode)
{
    if (!IsFinite(force))
    {
        Refuse(*this, "a force that is not finite");
        return;
    }
    PushBody(*this, force, nullptr, mode);
}

void Rigidbody::AddForceAtPosition(glm::vec3 force, glm::vec3 position, ForceMode mode)
{
    if (!IsFinite(force) || !IsFinite(position))
    {
        Refuse(*this, "a force or point that is not finite");
        return;
    }
    // Passes the address of the parameter, which is valid only during this call. AddForce passes
    // null there because it has no point of application.
    PushBody(*this, force, &position, mode);
}

void Rigidbody::AddTorque(glm::vec3 torque, ForceMode mode)
{
    if (!IsFinite(torque))
    {
        Refuse(*this, "a torque that is not finite");
        return;
    }
    TwistBody(*this, torque, mode);
}

// Pushes the body away from the centre with a strength that falls linearly to zero at the radius.
// For a body 2 to the side, with strength 10, radius 4 and upwardsModifier 2, the direction (2, 2,
// 0) becomes (0.71, 0.71, 0), the falloff is 1 - 2/4 = 0.5, and the push is about (3.5, 3.5, 0).
void Rigidbody::AddExplosionForce(float strength, glm::vec3 centre, float radius,
                                  float upwardsModifier, ForceMode mode)
{
    if (!Finite(strength) || !IsFinite(centre) || !Finite(upwardsModifier) ||
        !(radius >= 0 && Finite(radius)))
    {
        Refuse(*this, "an explosion with a value that is not finite or a negative radius");
        return;
    }
    if (kinematic_)
    {
        return;
    }
    const glm::vec3 at = BodyCentre(*this);
    const float distance = glm::length(at - centre);
    // Radius 0 means no limit: no body is too far away, and the falloff below stays at 1, which
    // also avoids dividing by zero.
    if (radius > 0 && distance > radius)
    {
        return;
    }
    // Only the direction uses the lowered centre, which tilts the push upwards; distance and
    // falloff use the real one.
    glm::vec3 away = at - (centre - glm::vec3(0, upwardsModifier, 0));
    const float length = glm::length(away);
    // Dividing by a length near zero would give a useless direction. With an upwardsModifier this
    // happens when the body sits that far below the centre, not at the centre itself.
    if (!(length > 1e-6f))
    {
        away = glm::vec3(0, 1, 0);  // a body at the very centre goes straight up
    }
    else
    {
        away /= length;
    }
    const float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
    PushBody(*this, away * (strength * falloff), nullptr, mode);
}

void Rigidbody::Sleep()
{
    SetBodySleeping(*this, true);
}
void Rigidbody::WakeUp()
{
    SetBodySleeping(*this, false);
}
bool Rigidbody::IsSleeping() const
{
    return BodySleeping(*this);
}

bool Rigidbody::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "mass")
    {
        float m = 0;
        // Tests for a positive mass itself because SetMass returns nothing; a zero or negative
        // mass fails here without a log line.
        return Engine::PropertyText::ReadFinite(value, m) && m > 0 && (SetMass(m), true);
    }
    if (key == "kinematic")
    {
        bool b = false;
        return Engine::PropertyText::ReadFlag(value, b) && (SetIsKinematic(b), true);
    }
    return false;
}

// ---- joints --------------------------------------------------------------------------------

CharacterJoint::CharacterJoint(const CharacterJoint& other)
    : Component(other),
      connected_(other.connected_),
      anchor_(other.anchor_),
      swing_(other.swing_),
      twist_(other.twist_)
{
}

CharacterJoint::~CharacterJoint()
{
    ForgetJoint(*this);
}

void CharacterJoint::OnEnable()
{
    AddJoint(*this);
}
void CharacterJoint::OnDisable()
{
    ForgetJoint(*this);
}

void CharacterJoint::RemapReferences(const Engine::CloneMap& map)
{
    // The copy constructor takes over the source's connected body. Passing it through the clone
    // map lets a joint cloned together with its bodies connect to the copies.
    connected_ = map.Remap(connected_.get());
}

void CharacterJoint::SetConnectedBody(Rigidbody* body)
{
    connected_ = body;
    if (isActiveAndEnabled())
    {
        // The joint was added with the old body, so it has to be taken out before it is added
        // again with the new one.
        ForgetJoint(*this);
        AddJoint(*this);
    }
}

void CharacterJoint::SetAnchor(glm::vec3 a)
{
    if (!IsFinite(a))
    {
        Refuse(*this, "an anchor that is not finite");
        return;
    }
    // Only stored: unlike SetConnectedBody, neither this nor SetLimits adds an enabled joint
    // again. Set both before enabling the joint or connecting its body.
    anchor_ = a;
}

void CharacterJoint::SetLimits(float swingDegrees, float twistDegrees)
{
    if (!(swingDegrees >= 0 && swingDegrees <= 180 && twistDegrees >= 0 && twistDegrees <= 180))
    {
        Refuse(*this, "joint limits outside 0 to 180 degrees");
        return;
    }
    swing_ = swingDegrees;
    twist_ = twistDegrees;
}

// MeshCollider is not registered here; it gets its triangles from code through SetMesh and has no
// scene properties for them.
void RegisterComponents()
{
    Engine::ComponentTypes::Register<SphereCollider>("SphereCollider");
    Engine::ComponentTypes::Register<CapsuleCollider>("CapsuleCollider");
    Engine::ComponentTypes::Register<BoxCollider>("BoxCollider");
    Engine::ComponentTypes::Register<Rigidbody>("Rigidbody");
    Engine::ComponentTypes::Register<CharacterJoint>("CharacterJoint");
    Engine::ComponentTypes::Register<LayerNames>("LayerNames");
}

}  // namespace Physics
