#pragma once
// The crew's routes away from the van: each route starts next to a door and ends at one of
// several points. The van hands them to the crew manager by door.

#include <string>
#include <string_view>
#include <vector>

#include "enemies/GetawayVanAnimation.h"
#include "enemies/ScenePoint.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

// A route's start next to a door, with the points it may end at (its children by default).
class ScavengerMultiPath final : public Engine::Component
{
public:
    GetawayVanAnimation::DoorType doorType = GetawayVanAnimation::DoorType::None;
    std::vector<ScenePoint> endPoints;
    bool playWave = false;

    struct ScavengerPath
    {
        ScenePoint start;
        ScenePoint end;
        GetawayVanAnimation::DoorType doorType = GetawayVanAnimation::DoorType::None;
        bool wave = false;

        bool Valid() const { return start && end; }
        glm::vec3 StartPos() const { return start ? start->position() : glm::vec3(0.0f); }
        glm::vec3 EndPos() const { return end ? end->position() : glm::vec3(0.0f); }
    };

    bool Valid() const { return !endPoints.empty(); }
    // This route with one of its end points drawn uniformly.
    ScavengerPath GetPath() const;

    // Scene properties: "doorType" (Left, Right, None), "playWave".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
};
using ScavengerPath = ScavengerMultiPath::ScavengerPath;

class ScavengerWaypoints final : public Engine::Component
{
public:
    std::vector<Engine::Handle<ScavengerMultiPath>> scavengerRoutes;

    // The first route of that door, else (logged) the first route; an invalid path without
    // routes.
    ScavengerPath GetRandomPath(GetawayVanAnimation::DoorType door) const;
    // The start of the first route of that door; null (logged) when there is none.
    Engine::Transform* GetStartPoint(GetawayVanAnimation::DoorType door) const;

    // Scene property "routes": paths of route objects below this one, separated by ';'.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::string routesText_;
};

// A door by its name (Left, Right, None); false for another text.
bool ReadDoorType(std::string_view text, GetawayVanAnimation::DoorType& out);
