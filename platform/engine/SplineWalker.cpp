/*
 * Advances a distance along a chain of straight legs each frame and puts the object at the
 * matching point. Update measures the path afresh, so control points may change between frames,
 * while the distance reached is kept.
 */
#include "platform/engine/SplineWalker.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace Engine
{
float SplineWalker::length() const
{
    float total = 0;
    for (std::size_t i = 1; i < controlPoints.size(); ++i)
    {
        total += glm::distance(controlPoints[i - 1], controlPoints[i]);
    }
    return total;
}

glm::vec3 SplineWalker::PointAt(float along) const
{
    if (controlPoints.empty())
    {
        return transform()->position();
    }
    for (std::size_t i = 1; i < controlPoints.size(); ++i)
    {
        const float leg = glm::distance(controlPoints[i - 1], controlPoints[i]);
        // Skipping legs of zero length avoids a division by zero where points repeat. With points
        // at x = 0, 3 and 7, along 5 leaves 2 after the first leg, half of the second: x = 5.
        if (along <= leg && leg > 0)
        {
            return controlPoints[i - 1] + (controlPoints[i] - controlPoints[i - 1]) * (along / leg);
        }
        along -= leg;
    }
    return controlPoints.back();
}

void SplineWalker::Update()
{
    const float total = length();
    if (total <= 0)
    {
        return;
    }
    distance += speed * Time::deltaTime();
    // A distance below 0 is held at 0 in both modes. On a path of length 10, 12 becomes 2 when
    // looping and 10 otherwise.
    distance =
        loop ? std::fmod(std::max(distance, 0.0f), total) : std::clamp(distance, 0.0f, total);
    transform()->SetPosition(PointAt(distance));
}

bool SplineWalker::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "speed")
    {
        return PropertyText::ReadFinite(value, speed);
    }
    if (key == "loop")
    {
        return PropertyText::ReadFlag(value, loop);
    }
    if (key != "points")
    {
        return false;
    }
    // Collected apart, so one bad item leaves the current path whole.
    std::vector<glm::vec3> points;
    for (std::string_view item : Invariant::Split(value, ';'))
    {
        glm::vec3 p;
        if (!PropertyText::ReadVector3(item, p))
        {
            return false;
        }
        points.push_back(p);
    }
    controlPoints = std::move(points);
    return true;
}
}  // namespace Engine
