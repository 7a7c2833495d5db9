#pragma once
// The one geometry convention of the system: Y up, Z forward, X right, left-handed, angles
// in degrees. Euler angles apply Z (roll) first, then X (pitch), then Y (yaw).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Engine
{
inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};

// The rotation of Euler angles in degrees (x pitch, y yaw, z roll).
glm::quat Euler(glm::vec3 degrees);
inline glm::quat Euler(float x, float y, float z)
{
    return Euler(glm::vec3(x, y, z));
}
// Euler angles in degrees, each in [0, 360), of a rotation.
glm::vec3 EulerAngles(const glm::quat& rotation);
// A rotation of `degrees` about `axis`.
glm::quat AngleAxis(float degrees, glm::vec3 axis);
// The rotation that looks along `direction` with Y up; `fallback` for a zero direction.
glm::quat LookRotation(glm::vec3 direction, glm::quat fallback);

}  // namespace Engine
