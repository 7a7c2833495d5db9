#pragma once
// Drives the van of a level's rig in along one list of points and out along another, on a
// smooth curve through them, with a drive sound that follows it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "effects/FoleyAsset.h"
#include "enemies/ScenePoint.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Tween.h"

class PathRunner final : public Engine::Component
{
public:
    // How far ahead along the path, as a fraction of it, the target looks while it runs.
    static constexpr float kLookAhead = 0.2f;

    ScenePoint target;
    std::vector<ScenePoint> inPoints;
    std::vector<ScenePoint> outPoints;
    Tween::Ease runInEase = Tween::Ease::Linear;
    Tween::Ease runOutEase = Tween::Ease::InCubic;
    std::shared_ptr<const FoleyAsset> driveInFoley;
    std::shared_ptr<const FoleyAsset> driveOutFoley;

    // Places the target at the first in-point, position and rotation.
    void PrepareRunIn();
    // Runs the target along the in-points over `time`; `onDone` when it gets there.
    void RunIn(float time, std::function<void()> onDone);
    void RunOut(float time);
    // Where the van stands between the drives: the first out-point (the origin without one).
    glm::vec3 StoppingPosition() const;
    // The points' current world positions, in order.
    static std::vector<glm::vec3> GetPath(const std::vector<ScenePoint>& points);

    // Scene properties, paths below this object: "target"; "inPoints" and "outPoints" (an
    // object whose children are the points, in order); "runInEase" and "runOutEase" (ease
    // names such as Linear or InCubic); "driveInFoley" and "driveOutFoley" (clip names).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void Run(const std::vector<ScenePoint>& points, float time, Tween::Ease ease,
             const FoleyAsset* foley, std::function<void()> onDone);

    std::string targetPath_;
    std::string inPath_;
    std::string outPath_;
};

// An ease by its name ("Linear", "InCubic", ...); false for an unknown name.
bool ReadEaseName(std::string_view name, Tween::Ease& out);
