#pragma once
// Moves its object along a path through control points (world positions) at a settable speed,
// evenly paced along the path's length, straight between the points; at the end it stops or,
// looping, starts over.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"

namespace Engine
{
class SplineWalker : public Component
{
public:
    std::vector<glm::vec3> controlPoints;
    // Units per second.
    float speed = 1.0f;
    bool loop = false;
    // How far along the path the object stands.
    float distance = 0;

    float length() const;
    glm::vec3 PointAt(float along) const;

    // Scene properties: points=x,y,z;x,y,z;... speed=<units/s> loop=<bool>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Update() override;
};
}  // namespace Engine
