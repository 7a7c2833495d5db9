#pragma once
// Rigid bodies and the joints between them. A body moves its scene object: the simulation
// writes the pose back after every fixed step, and a kinematic body follows its object
// instead (let go, it starts at rest). A value that is not finite (mass, velocity, force,
// point) is refused with a log line.
// A body's mass sits at the centre of its shape (its collider's centre): it turns about that
// point, its velocity is that point's, and gravity and forces without a point act there.

#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Physics
{
enum class ForceMode : std::uint8_t
{
    Force,           // newtons over the next fixed step
    Impulse,         // newton-seconds at once
    VelocityChange,  // metres per second at once, whatever the mass
};

class Rigidbody : public Engine::Component
{
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& other);
    ~Rigidbody() override;

    bool isKinematic() const { return kinematic_; }
    void SetIsKinematic(bool kinematic);
    float mass() const { return mass_; }
    // Refused unless finite and above zero.
    void SetMass(float mass);

    glm::vec3 velocity() const;
    void SetVelocity(glm::vec3 v);
    glm::vec3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(glm::vec3 w);

    void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(glm::vec3 force, glm::vec3 position, ForceMode mode = ForceMode::Force);
    void AddTorque(glm::vec3 torque, ForceMode mode = ForceMode::Force);
    // A push away from `centre` that falls linearly from `strength` at the centre to nothing at
    // `radius` (measured to the body's centre; radius 0 means full strength everywhere). The
    // centre is taken `upwardsModifier` metres lower for the direction, which lifts the body.
    // Kinematic and sleeping-but-out-of-range bodies are left alone.
    void AddExplosionForce(float strength, glm::vec3 centre, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    int physicsSlot() const { return slot_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct WorldAccess;
    bool kinematic_ = false;
    float mass_ = 1.0f;
    int slot_ = -1;
};

// A ball joint with a swing cone and a twist range between this object's body and
// `connectedBody`, as ragdolls use between bones. The joint holds while both bodies are in the
// world; destroying the component removes it.
class CharacterJoint : public Engine::Component
{
public:
    CharacterJoint() = default;
    CharacterJoint(const CharacterJoint& other);
    ~CharacterJoint() override;

    Rigidbody* connectedBody() const { return connected_.get(); }
    void SetConnectedBody(Rigidbody* body);
    // The joint's point in this object's local space.
    glm::vec3 anchor() const { return anchor_; }
    void SetAnchor(glm::vec3 a);
    // Degrees.
    float swingLimit() const { return swing_; }
    float twistLimit() const { return twist_; }
    void SetLimits(float swingDegrees, float twistDegrees);

    // Whether the joint is in the world now.
    bool isConnected() const { return slot_ >= 0; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    // A copied ragdoll's joints connect the copied bodies.
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    friend struct WorldAccess;
    Engine::Handle<Rigidbody> connected_;
    glm::vec3 anchor_{0.0f};
    float swing_ = 30.0f;
    float twist_ = 20.0f;
    int slot_ = -1;
};

// Names layers from a scene file: `component LayerNames layer8=Pawns layer9=Walls`.
class LayerNames : public Engine::Component
{
public:
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

}  // namespace Physics
