/*
 * Follows the accelerometer with a smoothed value kept in the caller's object and reports a shake
 * when the two lie far apart.
 */
#include "effects/Shakeable.h"

#include <algorithm>

#include "platform/input/Input.h"

namespace ShakeableAux
{
bool UpdateShake(Shakeable& s, float dt)
{
    const glm::vec3 now = Input::System::acceleration();
    const glm::vec3 smoothed = glm::mix(s.shakeAcceleration(), now, std::clamp(dt, 0.0f, 1.0f));
    s.SetShakeAcceleration(smoothed);
    const glm::vec3 off = now - smoothed;
    // Comparing the squared length with 4 tests for a distance of 2 without a square root.
    return glm::dot(off, off) >= 4.0f;
}
}  // namespace ShakeableAux
