#pragma once
// Throws a freshly spawned small zombie into the air once, on its first frame, so it falls
// and stands up again.

#include "platform/engine/Component.h"

namespace Physics
{
class Rigidbody;
}

class LaunchThief final : public Engine::Component
{
public:
    static constexpr float kUpSpeed = 8.0f;
    static constexpr float kMaxSideSpeed = 5.0f;

    bool launched() const { return _launched; }
    // Throws again on the next frame (a pooled object spawned as a small zombie once more).
    void Rearm() { _launched = false; }

    // An immediate change of velocity, mass ignored: straight up with a random sideways part.
    static void LaunchZombie(Physics::Rigidbody& body);

protected:
    void Update() override;

private:
    bool _launched = false;
};
