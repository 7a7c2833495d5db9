#pragma once
// Tweens of a scene object's transform: moves, rotations, scales, look-ats, paths, shakes and
// punches. Each takes the object as its target, so it dies quietly with the object.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Transform.h"
#include "platform/tween/Tweener.h"

namespace Tween
{
enum class RotateMode : std::uint8_t
{
    Fast,           // the shortest way to the end rotation
    FastBeyond360,  // through the Euler angles as given, whole turns included
};

enum class PathType : std::uint8_t
{
    Linear,
    CatmullRom,
};

Tweener<glm::vec3>& DoMove(Engine::Transform& transform, glm::vec3 end, float duration);
Tweener<glm::vec3>& DoLocalMove(Engine::Transform& transform, glm::vec3 end, float duration);
Tweener<glm::vec3>& DoScale(Engine::Transform& transform, glm::vec3 end, float duration);
Tweener<glm::vec3>& DoScale(Engine::Transform& transform, float end, float duration);
// Euler angles in degrees.
Tween& DoRotate(Engine::Transform& transform, glm::vec3 end, float duration,
                RotateMode mode = RotateMode::Fast);
Tween& DoLocalRotate(Engine::Transform& transform, glm::vec3 end, float duration,
                     RotateMode mode = RotateMode::Fast);
Tweener<glm::quat>& DoRotateQuaternion(Engine::Transform& transform, glm::quat end, float duration);
Tweener<glm::quat>& DoLocalRotateQuaternion(Engine::Transform& transform, glm::quat end,
                                            float duration);
// Turns the transform to look at `towards` (world space), read when the tween starts.
Tween& DoLookAt(Engine::Transform& transform, glm::vec3 towards, float duration,
                glm::vec3 up = glm::vec3(0, 1, 0));

// A path through points, evenly paced along its length: straight between the points, or a
// Catmull-Rom curve whose ends are mirrored so it leaves and reaches them straight. A curve's
// length is measured over `resolution` straight pieces per segment.
class Path
{
public:
    static constexpr int kDefaultResolution = 16;

    Path() = default;
    Path(std::vector<glm::vec3> points, PathType type, int resolution = kDefaultResolution);

    // The point at fraction `t` of the length; the last point of a path without length.
    glm::vec3 PointAt(float t) const;
    float length() const { return length_; }
    const std::vector<glm::vec3>& points() const { return points_; }

private:
    glm::vec3 SegmentPoint(std::size_t segment, float u) const;

    std::vector<glm::vec3> points_;
    std::vector<float> cumulative_;  // path length up to the end of each segment
    PathType type_ = PathType::Linear;
    float length_ = 0;
};

// A move through points (world space, or local with `local`), starting from where the
// transform stands when the tween starts.
class PathTween final : public Tween
{
public:
    PathTween(Engine::Transform& transform, std::vector<glm::vec3> points, float duration,
              PathType type, bool local);

    // Turns the transform along the path as it moves.
    PathTween& SetOrientToPath(bool orient = true);
    // Straight pieces per segment that measure a curve (finer paces it more evenly).
    PathTween& SetResolution(int resolution);
    // The path's point at fraction `t` of its length, once started.
    glm::vec3 PointAt(float t) const { return path_.PointAt(t); }
    float length() const { return path_.length(); }

protected:
    void Startup() override;
    void ApplyFraction(float eased) override;
    float Distance() const override { return path_.length(); }

private:
    Engine::Transform* transform_;
    std::vector<glm::vec3> given_;
    Path path_;  // from the start point through the given points
    PathType type_;
    int resolution_ = Path::kDefaultResolution;
    bool local_;
    bool orient_ = false;
};

PathTween& DoPath(Engine::Transform& transform, std::vector<glm::vec3> points, float duration,
                  PathType type = PathType::Linear);
PathTween& DoLocalPath(Engine::Transform& transform, std::vector<glm::vec3> points, float duration,
                       PathType type = PathType::Linear);

enum class OffsetChannel : std::uint8_t
{
    LocalPosition,
    LocalRotation,  // the offset is in Euler degrees
    LocalScale,
};

// A shake or punch: an offset that swings about the value the channel held at the start and
// comes back to it at the end.
class OffsetTween final : public Tween
{
public:
    enum class Kind : std::uint8_t
    {
        Shake,
        Punch,
    };
    OffsetTween(Engine::Transform& transform, OffsetChannel channel, Kind kind, glm::vec3 amount,
                float duration, int vibrato, float randomnessOrElasticity, bool fadeOut);

    // The offset at eased fraction `t`, once started.
    glm::vec3 OffsetAt(float t) const;

protected:
    void Startup() override;
    void ApplyFraction(float eased) override;

private:
    Engine::Transform* transform_;
    OffsetChannel channel_;
    Kind kind_;
    glm::vec3 amount_;
    int vibrato_;
    float shape_;  // shake: randomness in degrees; punch: elasticity 0..1
    bool fadeOut_;
    glm::vec3 base_{0.0f};
    glm::quat baseRotation_{1, 0, 0, 0};
    std::vector<glm::vec3> shakePoints_;
};

// Random offsets up to `strength`, `vibrato` per second, each turned at most `randomness`
// degrees away from the reverse of the one before; shrinking to nothing with `fadeOut`.
OffsetTween& DoShakePosition(Engine::Transform& transform, float duration, glm::vec3 strength,
                             int vibrato = 10, float randomness = 90, bool fadeOut = true);
OffsetTween& DoShakeRotation(Engine::Transform& transform, float duration, glm::vec3 strength,
                             int vibrato = 10, float randomness = 90, bool fadeOut = true);
OffsetTween& DoShakeScale(Engine::Transform& transform, float duration, glm::vec3 strength,
                          int vibrato = 10, float randomness = 90, bool fadeOut = true);
// A push by `punch` that springs back `vibrato` times, overshooting the start by
// `elasticity` (0 to 1) of each swing.
OffsetTween& DoPunchPosition(Engine::Transform& transform, glm::vec3 punch, float duration,
                             int vibrato = 10, float elasticity = 1);
OffsetTween& DoPunchRotation(Engine::Transform& transform, glm::vec3 punch, float duration,
                             int vibrato = 10, float elasticity = 1);
OffsetTween& DoPunchScale(Engine::Transform& transform, glm::vec3 punch, float duration,
                          int vibrato = 10, float elasticity = 1);

}  // namespace Tween
