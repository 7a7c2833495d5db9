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

class GameAgent;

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

enum class CoverHeight : std::int32_t
{
    None = 0,
    Medium = 1,
    High = 2,
};

enum class CoverExitSide : std::int32_t
{
    Left = 0,
    Right = 1,
};

// What a cover point does to a zombie that reaches it (the enemies' zombie character).
class CoverVisitor
{
public:
    virtual void SetPickup(bool pickup) = 0;

protected:
    ~CoverVisitor() = default;
};

// A waypoint of the zombies' routes. Enabled points are listed in class registries (in the
// order they were enabled) so controllers can find the closest one or a random one.
class CoverPoint final : public Engine::Component
{
public:
    CoverType type = CoverType::Normal;
    // The points a zombie may go to from here.
    std::vector<Engine::Handle<CoverPoint>> destinations;
    std::int32_t coverID = 0;
    std::int32_t escapesRemaining = 999;
    CoverHeight height = CoverHeight::High;
    CoverExitSide exitSide = CoverExitSide::Left;
    float tauntDistance = 2.0f;
    enum BlockingFlags : std::uint8_t
    {
        NONE = 0,
        HUMAN = 1,
        BOTS = 2,
        ALL = 3,
    };
    bool destructible = false;
    bool dropPoint = true;
    bool noTutorialBots = false;
    // The preparation state a zombie gets here (the enemies' ThiefPrepState value).
    std::int32_t applyEffect = 0;
    BlockingFlags blocked = NONE;
    // In the point's own space.
    glm::vec3 localCoverMarkerPosition{0.0f};
    glm::vec3 localBacktrackingMarkerPosition{0.0f};
    bool backtrackingMarkerEnabled = false;
    glm::vec3 GroundPosition{0.0f};

    bool IsExit() const { return type == CoverType::FinalDestination; }
    bool IsNormal() const { return type == CoverType::Normal || type == CoverType::Pickup; }
    bool IsStart() const { return type == CoverType::Start || type == CoverType::BigStart; }
    bool IsBig() const { return type == CoverType::BigNormal || type == CoverType::BigStart; }
    bool OnBigPath() const
    {
        return type == CoverType::BigNormal || type == CoverType::FinalDestination;
    }

    // The destinations, or only those on big zombies' paths.
    std::vector<CoverPoint*> GetDestinations(bool bigPathsOnly) const;

    // `time` of the way from the ground below the point to the ground below the point moved
    // `tauntDistance` to its exit side (rays of 2 m down from 1 m above against `floorLayers`;
    // the point itself where nothing is hit).
    glm::vec3 GetTauntPosition(std::uint32_t floorLayers, float time) const;
    // The cover marker in world space, or the backtracking one off the forward path when it is
    // enabled.
    glm::vec3 GetCoverMarkerLocation(bool forwardPath) const;
    // Deactivates the point of that id once it has no escapes left.
    static void CheckDisable(std::int32_t coverID);
    // "none", "medium" and "high" set the height; anything else is ignored.
    void OnCoverChange(std::string_view desc);
    // A zombie reaching a Pickup point picks up what lies there.
    void Arrived(CoverVisitor& thief) const;
    void Leaving(CoverVisitor& /*thief*/) const {}
    // Closed to the actor: BOTS blocks a computer-controlled participant, HUMAN any other.
    bool Blocked(const GameAgent& thief) const;

    // The point of `big` (with bigOnly) or of `all` nearest `pos` in a straight line; the first
    // listed wins a tie; null for an empty registry.
    static CoverPoint* FindClosest(glm::vec3 pos, bool bigOnly);
    static CoverPoint* FindClosestInList(glm::vec3 pos, const std::vector<CoverPoint*>& points);
    // A uniformly random point of `normal`, or null when there is none.
    static CoverPoint* GetRandom();
    // The first enabled point with that id, or null.
    static CoverPoint* Find(std::int32_t id);

    // Every enabled point, in the order they were enabled; and of those, the BigNormal and
    // BigStart points, the Normal and BigNormal points and the FinalDestination points (read
    // at the call, so a kind set after enabling counts).
    static const std::vector<CoverPoint*>& All() { return all_; }
    static std::vector<CoverPoint*> Big();
    static std::vector<CoverPoint*> Normal();
    static std::vector<CoverPoint*> Exits();

    // Scene properties: type (a kind's name), destinations (object names of the level,
    // separated by ';', found when the level starts), coverID, tauntDistance (metres),
    // exitSide (Left or Right).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::string destinationNames_;
    static inline std::vector<CoverPoint*> all_;
};

}  // namespace GameFlow
