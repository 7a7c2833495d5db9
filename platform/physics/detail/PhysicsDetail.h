#pragma once
// Physics-private: what the components call on the world (BulletPhysics.cpp).

#include <glm/glm.hpp>

#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"

namespace Engine
{
class GameObject;
class Component;
}  // namespace Engine

namespace Physics
{
bool IsFinite(glm::vec3 v);

// Puts the object's colliders and body back into the world; `changing` is about to be in the
// world (`wanted`) or out of it, every other component keeps its state.
void RebuildObject(Engine::GameObject& go, const Engine::Component* changing, bool wanted);
void ForgetCollider(Collider& c);
void ForgetBody(Rigidbody& rb);
void AddJoint(CharacterJoint& j);
void ForgetJoint(CharacterJoint& j);

Bounds ColliderBounds(const Collider& c);
bool ColliderRaycast(const Collider& c, glm::vec3 origin, glm::vec3 direction, RaycastHit& hit,
                     float maxDistance);

glm::vec3 BodyVelocity(const Rigidbody& rb, bool angular);
void SetBodyVelocity(Rigidbody& rb, glm::vec3 v, bool angular);
void PushBody(Rigidbody& rb, glm::vec3 force, const glm::vec3* at, ForceMode mode);
void TwistBody(Rigidbody& rb, glm::vec3 torque, ForceMode mode);
glm::vec3 BodyCentre(const Rigidbody& rb);
void SetBodySleeping(Rigidbody& rb, bool sleeping);
bool BodySleeping(const Rigidbody& rb);

void ResetLayerNames();

}  // namespace Physics
