#pragma once
// Whether a knocked-down body has come to rest: every half second of frame time a ray from
// a metre above the hips looks for the floor below; a body found at nearly the same place
// again counts one more rest, and one with no floor below it has fallen through.

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/physics/Physics.h"

struct GroundRestCheck
{
    static constexpr float kInterval = 0.5f;
    static constexpr int kRestsToRecover = 3;

    glm::vec3 groundCheckPos{0.0f};
    float groundCheckTimer = 0;
    std::int32_t groundRestCount = 0;
    bool underGround = false;

    // The late step's check while the ragdoll is awake, with the hip bone's position.
    void Step(float deltaTime, glm::vec3 hipPosition, Physics::LayerMask floorLayers);
    // Rested often enough, or fell through: the knock-down may move on.
    bool canRecover() const { return groundRestCount >= kRestsToRecover || underGround; }
    // After the revive.
    void Reset()
    {
        underGround = false;
        groundCheckTimer = 0;
        groundRestCount = 0;
    }
};
