/*
 * Moves a target transform along scene points, in or out, turning it to face its way and playing a
 * sound as it goes. Scene properties come first and store paths as text; Awake resolves them into
 * the target and the two point lists. PrepareRunIn can then place the target at the start, and
 * RunIn and RunOut share Run, which differs only in points, ease, sound and completion callback.
 */
#include "enemies/PathRunner.h"

#include <array>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "foundation/Debug.h"
#include "platform/engine/Geometry.h"
#include "platform/tween/TransformTweens.h"

namespace
{
// ReadEaseName casts the index to Tween::Ease, so the order must match that enum exactly.
constexpr std::array<std::string_view, 31> kEaseNames = {
    "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",     "OutExpo",      "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InElastic",  "OutElastic", "InOutElastic", "InBack",    "OutBack",    "InOutBack",
    "InBounce",  "OutBounce",  "InOutBounce"};

// A null list gives no points, since the loop tests it before reading the child count. Points
// follow child order, which thus sets the route.
std::vector<ScenePoint> ChildrenOf(Engine::Transform* list)
{
    std::vector<ScenePoint> points;
    for (std::size_t i = 0; list != nullptr && i < list->childCount(); ++i)
    {
        points.emplace_back(list->GetChild(i));
    }
    return points;
}
}  // namespace

bool ReadEaseName(std::string_view name, Tween::Ease& out)
{
    for (std::size_t i = 0; i < kEaseNames.size(); ++i)
    {
        if (kEaseNames[i] == name)
        {
            out = static_cast<Tween::Ease>(i);
            return true;
        }
    }
    return false;
}

// Paths are only stored here and looked up in Awake. An unknown ease name returns false and keeps
// the current ease, while a sound that cannot be made returns false and leaves its field null.
bool PathRunner::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "target")
    {
        targetPath_ = std::string(value);
        return true;
    }
    if (key == "inPoints")
    {
        inPath_ = std::string(value);
        return true;
    }
    if (key == "outPoints")
    {
        outPath_ = std::string(value);
        return true;
    }
    if (key == "runInEase")
    {
        return ReadEaseName(value, runInEase);
    }
    if (key == "runOutEase")
    {
        return ReadEaseName(value, runOutEase);
    }
    if (key == "driveInFoley")
    {
        driveInFoley = FoleySound::FromClipNames(value);
        return driveInFoley != nullptr;
    }
    if (key == "driveOutFoley")
    {
        driveOutFoley = FoleySound::FromClipNames(value);
        return driveOutFoley != nullptr;
    }
    return false;
}

void PathRunner::Awake()
{
    auto find = [this](const std::string& path) -> Engine::Transform*
    {
        // An unset path is allowed and stays silent; only a path that leads nowhere is logged. In
        // both cases the fields keep what they held.
        if (path.empty())
        {
            return nullptr;
        }
        Engine::Transform* t = transform()->Find(path);
        if (t == nullptr)
        {
            Kv4::Debug::LogErrorf("PathRunner {0}: nothing at '{1}'", name(), path);
        }
        return t;
    };
    if (Engine::Transform* t = find(targetPath_))
    {
        target = t;
    }
    if (Engine::Transform* t = find(inPath_))
    {
        inPoints = ChildrenOf(t);
    }
    if (Engine::Transform* t = find(outPath_))
    {
        outPoints = ChildrenOf(t);
    }
}

// Positions are read at the moment of the call, so a run follows the points as they stood when it
// began. Unset points are left out.
std::vector<glm::vec3> PathRunner::GetPath(const std::vector<ScenePoint>& points)
{
    std::vector<glm::vec3> path;
    for (const auto& p : points)
    {
        if (p)
        {
            path.push_back(p->position());
        }
    }
    return path;
}

// Also takes over the first point's rotation. A RunIn straight after this finds the target on that
// point and heads for the second.
void PathRunner::PrepareRunIn()
{
    if (target && !inPoints.empty() && inPoints.front())
    {
        target->SetPositionAndRotation(inPoints.front()->position(), inPoints.front()->rotation());
    }
}

glm::vec3 PathRunner::StoppingPosition() const
{
    return !outPoints.empty() && outPoints.front() ? outPoints.front()->position()
                                                   : glm::vec3(0.0f);
}

void PathRunner::RunIn(float time, std::function<void()> onDone)
{
    Run(inPoints, time, runInEase, driveInFoley.get(), std::move(onDone));
}

void PathRunner::RunOut(float time)
{
    Run(outPoints, time, runOutEase, driveOutFoley.get(), {});
}

void PathRunner::Run(const std::vector<ScenePoint>& points, float time, Tween::Ease ease,
                     const FoleyAsset* foley, std::function<void()> onDone)
{
    if (!target)
    {
        return;
    }
    std::vector<glm::vec3> path = GetPath(points);
    // The tween starts where the target stands; a first point already there adds nothing.
    if (!path.empty() && glm::distance(path.front(), target->position()) < 1e-4f)
    {
        path.erase(path.begin());
    }
    // Comes before the empty-path check, so the sound plays even when there is nowhere to go.
    if (AudioController* audio = AudioController::Find(); audio != nullptr && foley != nullptr)
    {
        audio->PlayFoleyOn(foley, target.get(), 128, 1, false);
    }
    // With nothing to travel, onDone runs at once, inside this call, so a caller must be ready for
    // it before RunIn returns.
    if (path.empty())
    {
        if (onDone)
        {
            onDone();
        }
        return;
    }
    Tween::PathTween& tween =
        Tween::DoPath(*target, std::move(path), time, Tween::PathType::CatmullRom);
    tween.SetEase(ease);
    Engine::Transform* moved = target.get();
    // The callback holds a reference to the tween that owns it and a plain pointer to the target,
    // so both must stay in place while the tween runs.
    tween.OnUpdate(
        [&tween, moved]
        {
            const float at = tween.EasedFractionAt(tween.elapsed());
            // Looks from the current place to a point slightly further along, using the eased
            // fraction so the facing matches the motion. The clamp to 1 keeps the look-ahead from
            // passing the path's end.
            const glm::vec3 ahead =
                tween.PointAt(std::min(1.0f, at + kLookAhead)) - moved->position();
            // Near the end the point ahead meets the target and the direction shrinks to nothing.
            // Below a length of 0.001 the last rotation is kept, as normalizing a zero vector
            // would give no usable direction.
            if (glm::dot(ahead, ahead) > 1e-6f)
            {
                moved->SetRotation(glm::quatLookAtLH(glm::normalize(ahead), Engine::kUp));
            }
        });
    if (onDone)
    {
        tween.OnComplete(std::move(onDone));
    }
}
