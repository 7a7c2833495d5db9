/*
 * Pushes the Thief on its own object upwards on the first Update after creation or Rearm, then
 * acknowledges its knock-out.
 */
#include "enemies/LaunchThief.h"

#include "enemies/Thief.h"
#include "platform/engine/Random.h"
#include "platform/physics/Rigidbody.h"

void LaunchThief::LaunchZombie(Physics::Rigidbody& body)
{
    const float x = Engine::Random::Range(-kMaxSideSpeed, kMaxSideSpeed);
    const float z = Engine::Random::Range(-kMaxSideSpeed, kMaxSideSpeed);
    body.AddForce({x, kUpSpeed, z}, Physics::ForceMode::VelocityChange);
}

void LaunchThief::Update()
{
    if (_launched)
    {
        return;
    }
    // Set before the lookup, so an object without a Thief does not search again each frame.
    _launched = true;
    if (Thief* zombie = GetComponent<Thief>())
    {
        zombie->ApplyForce(&LaunchThief::LaunchZombie);
        zombie->AckKnockedOut();
    }
}
