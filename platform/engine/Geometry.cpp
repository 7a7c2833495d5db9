/*
 * Converts between angles in degrees and GLM quaternions, which work in radians. EulerAngles
 * undoes exactly the factor order that Euler multiplies in, so the two must change together.
 */
#include "platform/engine/Geometry.h"

#include <cmath>

namespace Engine
{
namespace
{
float Wrap360(float degrees)
{
    // fmod keeps the sign of its input, so -90 stays -90 and then becomes 270; a tiny negative
    // plus 360 can round to 360 itself, hence the last check.
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f)
    {
        d += 360.0f;
    }
    return d >= 360.0f ? 0.0f : d;
}
}  // namespace

glm::quat Euler(glm::vec3 degrees)
{
    const glm::quat yaw = glm::angleAxis(glm::radians(degrees.y), kUp);
    const glm::quat pitch = glm::angleAxis(glm::radians(degrees.x), kRight);
    const glm::quat roll = glm::angleAxis(glm::radians(degrees.z), kForward);
    return yaw * pitch * roll;
}

glm::vec3 EulerAngles(const glm::quat& rotation)
{
    // Rotation matrix of Y * X * Z; m[c][r] in GLM's column-major layout.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    // Rounding can push the sine just past 1, where asin gives NaN.
    const float sinPitch = glm::clamp(-m[2][1], -1.0f, 1.0f);
    const float pitch = std::asin(sinPitch);
    float yaw = 0.0f;
    float roll = 0.0f;
    if (std::abs(sinPitch) < 0.9999f)
    {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    }
    else
    {
        // Gimbal lock: put the whole turn into yaw.
        yaw = std::atan2(-m[0][2], m[0][0]);
    }
    return {Wrap360(glm::degrees(pitch)), Wrap360(glm::degrees(yaw)), Wrap360(glm::degrees(roll))};
}

glm::quat AngleAxis(float degrees, glm::vec3 axis)
{
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

glm::quat LookRotation(glm::vec3 direction, glm::quat fallback)
{
    // Compares the squared length, so a vector shorter than 1e-6 counts as zero.
    if (glm::dot(direction, direction) < 1e-12f)
    {
        return fallback;
    }
    return glm::quatLookAtLH(glm::normalize(direction), kUp);
}

}  // namespace Engine
