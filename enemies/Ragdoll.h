#pragma once
// The physical bones of a character. Asleep, its bodies are kinematic and follow the
// animation; woken by a force they fall freely; put back to sleep they record the pose they
// came to rest in and blend from it back into the animation over half a second. A permanent
// freeze removes the physics for good.

#include <functional>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Handle.h"

namespace Anim
{
class Animator;
}
namespace Engine
{
class Transform;
}
namespace Physics
{
class Rigidbody;
class CharacterJoint;
}  // namespace Physics

struct RagdollBone
{
    Engine::Transform* transform = nullptr;
    // The world pose in which the ragdoll last came to rest.
    glm::vec3 sleepPosition{0.0f};
    glm::quat sleepRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

class Ragdoll
{
public:
    struct StoredVelocity
    {
        glm::vec3 velocity{0.0f};
        glm::vec3 angularVelocity{0.0f};
    };
    using ForceAction = std::function<void(Physics::Rigidbody&)>;

    // Bone 0 is the hips.
    std::vector<RagdollBone> bones;
    std::vector<Engine::Handle<Physics::Rigidbody>> rigidbodies;
    std::vector<Engine::Handle<Physics::CharacterJoint>> joints;
    // Indices into `bones` that give the body's direction; -1 when unset.
    int leftLeg = -1;
    int rightLeg = -1;
    int head = -1;
    float blendTime = 0;
    bool blending = false;
    bool awake = false;
    bool permaFreeze = false;
    std::unordered_map<Engine::Handle<Physics::Rigidbody>, StoredVelocity> pausedVelocities;

    bool sleeping() const { return !awake && !blending; }
    glm::vec3 hipsSleepOffset() const;
    glm::vec3 sleepDirection() const;
    glm::vec3 animateDirection() const;

    void WakeUp(const ForceAction& action);
    // Minus the dot product of the hips' up axis and world up: 1 lying face down, -1 face up.
    float Sleep();
    void PermaFreeze();
    void UpdateBlend(float deltaTime);
    void SetPause(bool pause);
    void Pause();
    void UnPause();

    // Fills the ragdoll from the character's humanoid bones: hips, left upper and lower leg,
    // right upper and lower leg, chest, left upper and lower arm, right upper and lower arm,
    // head, with the body and the joint on each bone in the same order. A null ragdoll is
    // logged and left alone.
    static void Prepare(Ragdoll* ragdoll, const Anim::Animator& animator);

private:
    glm::vec3 Direction(glm::vec3 legs, glm::vec3 headPoint) const;
};
