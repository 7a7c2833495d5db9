#pragma once
// The small data-holding scene components a level is marked out with: the ellipses where the
// dormant first zombies stand, and the cover points zombies run between (a spawn point carries
// one too, whose kind says whether big zombies spawn there).

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

// A place to spawn: a scene object's name, world position and rotation.
struct SpawnPoint
{
    std::string name;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

    static SpawnPoint Of(const Engine::Transform& t);
};

namespace GameFlow
{
class SpawnArea final : public Engine::Component
{
public:
    // Half-widths in metres of an ellipse around the object, along the world x and z axes.
    float xSize = 1;
    float zSize = 1;

    // A uniformly random point inside the ellipse with a random heading, named after the area.
    SpawnPoint GetRandomPositionInArea() const;

    // Scene properties: xSize, zSize (positive numbers).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

enum class CoverType : std::int32_t
{
    Normal = 0,
    Start = 1,
    Gate = 2,
    FinalDestination = 3,
    Pickup = 4,
    BigNormal = 5,
    BigStart = 6,
};

// The kind by its name ("Normal" ... "BigStart"); false for any other text.
bool ParseCoverType(std::string_view text, CoverType& out);

class CoverPoint final : public Engine::Component
{
public:
    CoverType type = CoverType::Normal;
    // The points a zombie may go to from here.
    std::vector<Engine::Handle<CoverPoint>> destinations;

    bool IsBig() const { return type == CoverType::BigNormal || type == CoverType::BigStart; }

    // Scene properties: type (a kind's name), destinations (object names of the level,
    // separated by ';', found when the level starts).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;

private:
    std::string destinationNames_;
};

}  // namespace GameFlow
