/*
 * Samples the hip position at intervals to count how often a body is found lying still, stopping
 * once it has fallen through.
 */
#include "enemies/GroundRestCheck.h"

void GroundRestCheck::Step(float deltaTime, glm::vec3 hipPosition, Physics::LayerMask floorLayers)
{
    if (underGround || groundRestCount > 4)
    {
        return;
    }
    groundCheckTimer += deltaTime;
    if (groundCheckTimer < kInterval)
    {
        return;
    }
    // Subtracting keeps the remainder: 0.6 seconds leaves 0.1 for the next check.
    groundCheckTimer -= kInterval;
    const glm::vec3 o = hipPosition + glm::vec3(0, 1, 0);
    Physics::RaycastHit hit;
    if (!Physics::Raycast(o, glm::vec3(0, -1, 0), hit, 100.0f, floorLayers))
    {
        underGround = true;
        return;
    }
    const glm::vec3 toHit = hit.point - o;
    if (glm::dot(toHit, toHit) >= 100.0f)
    {
        return;  // too high above the floor to be lying on it
    }
    const glm::vec3 moved = o - groundCheckPos;
    // The limit is squared, so rest means within about 0.32 units.
    if (glm::dot(moved, moved) < 0.1f)
    {
        ++groundRestCount;
    }
    else
    {
        groundCheckPos = o;
    }
}
