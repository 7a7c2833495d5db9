/*
 * Resets or sets transform poses; the rotation helpers hand back the transform they were given,
 * null included, so calls can be chained.
 */
#include "foundation/TransformAux.h"

#include "platform/engine/Geometry.h"

void TransformAux::SnapToParent(Engine::Transform* self, Engine::Transform* parent)
{
    if (self == nullptr)
    {
        return;
    }
    // Parent first, so that the pose set below is relative to the new parent.
    self->SetParent(parent, false);
    self->SetLocalPosition(glm::vec3(0.0f));
    // glm::quat takes w first, so this is the identity rotation.
    self->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    self->SetLocalScale(glm::vec3(1.0f));
}

Engine::Transform* TransformRotationExtension::SetLocalRotation(Engine::Transform* t, float angle)
{
    if (t != nullptr)
    {
        t->SetLocalRotation(Engine::Euler(0.0f, 0.0f, angle));
    }
    return t;
}

Engine::Transform* TransformRotationExtension::SetRotation(Engine::Transform* t, float angle)
{
    if (t != nullptr)
    {
        t->SetRotation(Engine::Euler(0.0f, 0.0f, angle));
    }
    return t;
}
