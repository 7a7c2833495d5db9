/*
 * Switches a character's bones between physics and animation, and measures the pose the body fell
 * in. Prepare fills the parallel lists that the other methods walk. WakeUp hands the bones to
 * physics, Sleep takes them back and records the pose, and UpdateBlend then fades that pose out
 * step by step until it clears `blending`. Pausing is separate from sleeping: it keeps velocities
 * so that a fall can go on where it stopped.
 */
#include "enemies/Ragdoll.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Rigidbody.h"

// The vector from where the hips are now to where they came to rest, or zero without a hips bone.
glm::vec3 Ragdoll::hipsSleepOffset() const
{
    if (bones.empty() || !bones[0].transform)
    {
        return glm::vec3(0.0f);
    }
    return bones[0].sleepPosition - bones[0].transform->position();
}

glm::vec3 Ragdoll::Direction(glm::vec3 legs, glm::vec3 headPoint) const
{
    // Only the ground plane counts: legs at the origin and a head at (3, 1, 4) give (0.6, 0, 0.8).
    // A head straight above the legs has no heading, and the length test returns zero instead of
    // dividing by nothing.
    glm::vec3 d = headPoint - legs;
    d.y = 0;
    const float len = glm::length(d);
    return len > 1e-6f ? d / len : glm::vec3(0.0f);
}

glm::vec3 Ragdoll::sleepDirection() const
{
    const int n = static_cast<int>(bones.size());
    if (leftLeg < 0 || rightLeg < 0 || head < 0 || leftLeg >= n || rightLeg >= n || head >= n)
    {
        return glm::vec3(0.0f);
    }
    const glm::vec3 legs = (bones[leftLeg].sleepPosition + bones[rightLeg].sleepPosition) * 0.5f;
    return Direction(legs, bones[head].sleepPosition);
}

// Takes the same measure as sleepDirection from the live bones, so the two headings can be
// compared. Unset indices or missing bones give zero.
glm::vec3 Ragdoll::animateDirection() const
{
    const int n = static_cast<int>(bones.size());
    if (leftLeg < 0 || rightLeg < 0 || head < 0 || leftLeg >= n || rightLeg >= n || head >= n ||
        !bones[leftLeg].transform || !bones[rightLeg].transform || !bones[head].transform)
    {
        return glm::vec3(0.0f);
    }
    const glm::vec3 legs =
        (bones[leftLeg].transform->position() + bones[rightLeg].transform->position()) * 0.5f;
    return Direction(legs, bones[head].transform->position());
}

void Ragdoll::WakeUp(const ForceAction& action)
{
    if (permaFreeze)
    {
        return;
    }
    // Every body is freed before the action runs on any of them, because a kinematic body does not
    // respond to forces.
    for (auto& body : rigidbodies)
    {
        if (body)
        {
            body->SetIsKinematic(false);
        }
    }
    if (action)
    {
        for (auto& body : rigidbodies)
        {
            if (body)
            {
                action(*body);
            }
        }
    }
    blendTime = 0;
    blending = false;
    awake = true;
}

float Ragdoll::Sleep()
{
    if (!permaFreeze)
    {
        for (auto& body : rigidbodies)
        {
            if (body)
            {
                body->SetIsKinematic(true);
            }
        }
        for (auto& bone : bones)
        {
            if (bone.transform)
            {
                bone.sleepPosition = bone.transform->position();
                bone.sleepRotation = bone.transform->rotation();
            }
        }
        // Only a ragdoll that was awake has a fall to blend from, so this must read `awake` before
        // the next line clears it.
        blending = awake;
        awake = false;
        blendTime = 0;
        if (!bones.empty() && bones[0].transform)
        {
            bones[0].transform->SetPosition(bones[0].sleepPosition);
        }
    }
    if (bones.empty() || !bones[0].transform)
    {
        return 0;
    }
    return -glm::dot(bones[0].transform->up(), glm::vec3(0, 1, 0));
}

void Ragdoll::PermaFreeze()
{
    // Sleep has to run before the flag is set, since it skips recording the pose on a frozen
    // ragdoll. Joints are destroyed ahead of the bodies they connect.
    Sleep();
    for (auto& joint : joints)
    {
        if (joint)
        {
            Engine::Destroy(joint.get());
        }
    }
    for (auto& body : rigidbodies)
    {
        if (body)
        {
            Engine::Destroy(body.get());
        }
    }
    permaFreeze = true;
}

void Ragdoll::UpdateBlend(float deltaTime)
{
    // Doubling the time makes the blend last half a second: after 0.125 s, t is 0.25 and the pose
    // is still three quarters the recorded one.
    blendTime += deltaTime * 2.0f;
    const float t = std::clamp(blendTime, 0.0f, 1.0f);
    if (!bones.empty() && bones[0].transform)
    {
        Engine::Transform* hips = bones[0].transform;
        hips->SetPosition(glm::mix(bones[0].sleepPosition, hips->position(), t));
    }
    for (auto& bone : bones)
    {
        if (!bone.transform)
        {
            continue;
        }
        // The bone's current rotation is the blend's goal, so the animation must have posed the
        // bones before this runs.
        glm::quat from = bone.sleepRotation;
        const glm::quat to = bone.transform->rotation();
        if (glm::dot(from, to) < 0)
        {
            from = -from;  // the short way round
        }
        bone.transform->SetRotation(glm::normalize(from * (1.0f - t) + to * t));
    }
    blending = t < 1.0f;
}

void Ragdoll::SetPause(bool pause)
{
    if (pause)
    {
        Pause();
    }
    else
    {
        UnPause();
    }
}

void Ragdoll::Pause()
{
    for (auto& body : rigidbodies)
    {
        // Bodies that are already kinematic are left out, so a second Pause keeps the stored
        // velocities and a sleeping ragdoll is not woken by UnPause.
        if (body && !body->isKinematic())
        {
            pausedVelocities[body] = StoredVelocity{body->velocity(), body->angularVelocity()};
            body->SetIsKinematic(true);
        }
    }
}

void Ragdoll::UnPause()
{
    for (auto& body : rigidbodies)
    {
        if (!body)
        {
            continue;
        }
        auto it = pausedVelocities.find(body);
        if (it == pausedVelocities.end())
        {
            continue;
        }
        // The body must be dynamic again before it is given its velocities, as a kinematic one
        // would not keep them.
        body->SetIsKinematic(false);
        body->SetVelocity(it->second.velocity);
        body->SetAngularVelocity(it->second.angularVelocity);
        pausedVelocities.erase(it);
    }
}

void Ragdoll::Prepare(Ragdoll* ragdoll, const Anim::Animator& animator)
{
    if (ragdoll == nullptr)
    {
        Kv4::Debug::LogError("Thief->PrepareRagdoll - Ragdoll is null");
        return;
    }
    using Anim::HumanBodyBones;
    static constexpr HumanBodyBones kOrder[] = {
        HumanBodyBones::Hips,          HumanBodyBones::LeftUpperLeg,  HumanBodyBones::LeftLowerLeg,
        HumanBodyBones::RightUpperLeg, HumanBodyBones::RightLowerLeg, HumanBodyBones::Chest,
        HumanBodyBones::LeftUpperArm,  HumanBodyBones::LeftLowerArm,  HumanBodyBones::RightUpperArm,
        HumanBodyBones::RightLowerArm, HumanBodyBones::Head,
    };
    ragdoll->bones.clear();
    ragdoll->rigidbodies.clear();
    ragdoll->joints.clear();
    for (HumanBodyBones bone : kOrder)
    {
        // A missing bone still adds an entry to each list, which keeps the three lists aligned and
        // the fixed indices below valid.
        Engine::Transform* t = animator.GetBoneTransform(bone);
        ragdoll->bones.push_back(RagdollBone{t});
        Engine::GameObject* go = t != nullptr ? t->gameObject() : nullptr;
        ragdoll->rigidbodies.emplace_back(go ? go->GetComponent<Physics::Rigidbody>() : nullptr);
        ragdoll->joints.emplace_back(go ? go->GetComponent<Physics::CharacterJoint>() : nullptr);
    }
    // Positions in kOrder: 2 and 4 are the lower legs, 10 is the head. Reordering that list means
    // changing these too.
    ragdoll->leftLeg = 2;
    ragdoll->rightLeg = 4;
    ragdoll->head = 10;
}
