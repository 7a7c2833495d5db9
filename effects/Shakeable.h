#pragma once
// Telling a shake of the device from its steady tilt: an object keeps a smoothed acceleration
// that follows the sensor slowly, and a reading far from it is a shake.

#include <glm/glm.hpp>

class Shakeable
{
public:
    virtual ~Shakeable() = default;
    virtual glm::vec3 shakeAcceleration() const = 0;
    virtual void SetShakeAcceleration(glm::vec3 acceleration) = 0;
};

namespace ShakeableAux
{
// Moves the object's smoothed acceleration towards the device's present one by `dt` of the
// way; the device shakes when the present reading is 2 g or more away from the smoothed one.
bool UpdateShake(Shakeable& s, float dt);
}  // namespace ShakeableAux
