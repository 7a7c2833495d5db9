#pragma once
// Transform and layer-mask helpers.

#include "platform/engine/Transform.h"

class TransformAux
{
public:
    // Makes `parent` the parent of `self` and resets the local pose: no offset, no rotation,
    // unit scale.
    static void SnapToParent(Engine::Transform* self, Engine::Transform* parent);
};

class TransformRotationExtension
{
public:
    // The local (or world) rotation becomes `angle` degrees about the Z axis.
    static Engine::Transform* SetLocalRotation(Engine::Transform* t, float angle);
    static Engine::Transform* SetRotation(Engine::Transform* t, float angle);
};

class LayerMaskHelper
{
public:
    // Whether bit (layer modulo 32) of the mask is set.
    static bool MaskContainsLayer(int mask, int layer)
    {
        return (static_cast<unsigned>(mask) >> (static_cast<unsigned>(layer) & 31u) & 1u) != 0;
    }
};
